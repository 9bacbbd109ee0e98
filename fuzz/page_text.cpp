// Fuzzes the page body texts with package-like input: a page document
// block walked under settings taken from the input (every item found lies
// inside the block), and the carried templates filled with strings from
// the input (the result ends inside its buffer, NUL-terminated, with the
// length reported).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "art/page_templates.inc"
#include "ui/page_text.h"

namespace {

void check_inside(const PageDocument& d, const uint8_t* block, size_t size) {
  if (d.data == nullptr) return;
  if (d.data < block || d.data + d.size > block + size) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  // Header: page count, per-page generated bits, picture flags, wizard
  // style and buffer size; the rest is the block, and also the strings.
  SettingsRecord settings{};
  settings.page_count = static_cast<int8_t>(data[0]);
  const uint32_t generated = data[1] | data[2] << 8 | data[3] << 16;
  for (int i = 0; i < page_capacity; ++i) {
    settings.page_type[i] = (data[4] + i * 5) % 14;
    settings.page_text_generated[i] = (generated >> i) & 1;
  }
  settings.has_page_picture = data[5] & 1;
  settings.has_header_image = data[5] & 2;
  const int32_t style = (data[5] >> 2) & 3;
  const size_t capacity = data[6] & 1 ? page_text_capacity : 1 + data[7] % 200;

  const std::vector<uint8_t> block(data + 8, data + size);
  PageDocuments documents;
  read_page_documents(block.data(), block.size(), settings, &documents);
  for (const PageDocument& d : documents.page) check_inside(d, block.data(), block.size());
  check_inside(documents.page_picture, block.data(), block.size());
  check_inside(documents.header_image, block.data(), block.size());

  // The same bytes as the package's strings, split at NULs.
  std::vector<std::string> strings;
  std::string rest(reinterpret_cast<const char*>(block.data()), block.size());
  for (int k = 0; k < 8; ++k) {
    const size_t end = rest.find('\0');
    strings.push_back(rest.substr(0, end));
    rest = end == std::string::npos ? "" : rest.substr(end + 1);
  }
  const PageTextStrings s{strings[0].c_str(), strings[1].c_str(), strings[2].c_str(), strings[3].c_str(),
                          strings[4].c_str(), strings[5].c_str(), strings[6].c_str(), strings[7].c_str()};
  std::vector<char> out(capacity);
  for (int i = 0; i < page_capacity; ++i) {
    const PageTemplate kind = page_template_for(settings.page_type[i], style);
    const CarriedPageTemplate& t = carried_page_templates[kind < 0 ? 0 : kind];
    const size_t length = generate_page_text(out.data(), out.size(), kind, t.text, t.size, s);
    if (length >= capacity || out[length] != '\0' || std::strlen(out.data()) != length) std::abort();
  }
  return 0;
}
