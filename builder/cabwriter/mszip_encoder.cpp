/*
 * Turns folder blocks into "CK" blocks with a single zlib stream that lives from init to end. Each
 * encode call resets the stream, loads the preceding block as dictionary, deflates into the shared
 * scratch buffer and falls back to a stored block when the result is too long. Scratch is
 * overwritten by each call, so one encoder handles one block at a time.
 */
#include "builder/cabwriter/mszip_encoder.h"

#include <algorithm>
#include <cstring>

namespace {

// A deflate stream of one stored block: used when deflate's own output would
// not fit the reader's input buffer.
void stored_block(const uint8_t* data, uint32_t length, std::vector<uint8_t>* out) {
  // 0x01 is the final-block flag with the stored type; the length and its complement follow, low
  // byte first. 32768 bytes give 00 80 FF 7F and a block of 32775 bytes, within the limit of
  // 32780.
  out->assign({'C', 'K', 0x01});
  out->push_back(uint8_t(length));
  out->push_back(uint8_t(length >> 8));
  out->push_back(uint8_t(~length));
  out->push_back(uint8_t(~length >> 8));
  out->insert(out->end(), data, data + length);
}

}  // namespace

int mszip_encoder_init(MszipEncoder* encoder, int level) {
  std::memset(&encoder->z, 0, sizeof encoder->z);
  // Negative window bits ask zlib for raw deflate, without its header and checksum.
  if (deflateInit2(&encoder->z, std::clamp(level, 1, 9), Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return 0;
  encoder->scratch.resize(deflateBound(&encoder->z, cab_block_size) + 64);
  return 1;
}

void mszip_encoder_end(MszipEncoder* encoder) { deflateEnd(&encoder->z); }

int mszip_encode_block(MszipEncoder* encoder, const uint8_t* dictionary, const uint8_t* data, uint32_t length,
                       CabBlock* block) {
  z_stream& z = encoder->z;
  block->uncompressed = length;
  block->bytes.clear();
  // The reset keeps the level but forgets the history, so the dictionary has to be set after it.
  if (deflateReset(&z) != Z_OK) return 0;
  // The previous block is exactly 32 KiB: all of it is history.
  if (dictionary != nullptr && deflateSetDictionary(&z, dictionary, cab_block_size) != Z_OK) return 0;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = length;
  z.next_out = encoder->scratch.data();
  z.avail_out = uInt(encoder->scratch.size());
  int rc = deflate(&z, Z_FINISH);
  size_t produced = encoder->scratch.size() - z.avail_out;
  if (rc == Z_STREAM_END && produced + 2 <= mszip_max_block) {
    block->bytes.reserve(produced + 2);
    block->bytes.push_back('C');
    block->bytes.push_back('K');
    block->bytes.insert(block->bytes.end(), encoder->scratch.begin(), encoder->scratch.begin() + long(produced));
  } else {
    stored_block(data, length, &block->bytes);
  }
  return 1;
}
