/*
 * Parses the SOURCE_DATE_EPOCH variable and uses it as an upper bound on times. The clamping
 * functions fetch the bound through latest_time on every call, so nothing is cached. Without a
 * valid value they leave times as they are; with one, they lower a later time to the bound and
 * never raise an earlier one.
 */
#include "builder/source_date.h"

#include <cstdlib>

#include "builder/cabinet_files.h"
#include "builder/pe_format.h"
#include "cabinet/byte_order.h"

int source_date_epoch(int64_t* epoch, std::string* error) {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  if (text == nullptr || *text == '\0') return 0;
  int64_t value = 0;
  for (const char* p = text; *p; ++p) {
    // Tested before the multiplication, so that value * 10 plus a digit of up to 9 still fits in
    // int64_t. A sign or a space is refused here too.
    if (*p < '0' || *p > '9' || value > (INT64_MAX - 9) / 10) {
      *error = std::string("SOURCE_DATE_EPOCH: \"") + text + "\" is not a number of seconds since 1970";
      return -1;
    }
    value = value * 10 + (*p - '0');
  }
  *epoch = value;
  return 1;
}

namespace {

// The epoch, or -1 when there is none (a malformed value is refused by the
// command before anything is built).
int64_t latest_time() {
  int64_t epoch = -1;
  std::string error;
  return source_date_epoch(&epoch, &error) == 1 ? epoch : -1;
}

}  // namespace

int64_t package_file_time(int64_t mtime) {
  const int64_t latest = latest_time();
  return latest >= 0 && mtime > latest ? latest : mtime;
}

void clamp_dos_date_time(uint16_t* date, uint16_t* time) {
  const int64_t latest = latest_time();
  if (latest < 0) return;
  uint16_t latest_date, latest_time_of_day;
  dos_date_time(latest, &latest_date, &latest_time_of_day);
  // The time of day decides only when the dates are equal.
  if (*date > latest_date || (*date == latest_date && *time > latest_time_of_day))
    *date = latest_date, *time = latest_time_of_day;
}

void clamp_pe_time_stamp(std::vector<uint8_t>* image) {
  const int64_t latest = latest_time();
  if (latest < 0 || image->size() < dos_header_size) return;
  const uint32_t pe = read_le32(image->data() + dos_pe_offset_field);
  // Summed in 64 bits so that a huge header offset cannot wrap around and pass the size check.
  const uint64_t field = uint64_t{pe} + pe_signature_size + coff_time_stamp;
  if (field + 4 > image->size()) return;
  if (read_le32(image->data() + field) > latest)
    write_le32(image->data() + field, static_cast<uint32_t>(latest > UINT32_MAX ? UINT32_MAX : latest));
}
