// Canonical Huffman codes for a set of code lengths, as the test writers and
// the table tests build them (0 = the symbol has no code; lengths up to 32).
#pragma once

#include <cstdint>
#include <vector>

namespace test_codes {

struct Code {
  uint32_t bits;
  uint32_t length;
};

inline std::vector<Code> canonical(const std::vector<uint8_t>& lengths) {
  uint32_t counts[33] = {};
  for (uint8_t l : lengths) ++counts[l];
  counts[0] = 0;
  uint32_t next[33] = {};
  uint32_t code = 0;
  for (int bits = 1; bits <= 32; ++bits) {
    code = (code + counts[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<Code> codes(lengths.size());
  for (size_t i = 0; i < lengths.size(); ++i)
    if (lengths[i]) codes[i] = {next[lengths[i]]++, lengths[i]};
  return codes;
}

}  // namespace test_codes
