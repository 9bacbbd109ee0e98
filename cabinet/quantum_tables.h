// The Quantum format's fixed tables, shared by the decoder and the writer's
// encoder so that both code match offsets and lengths the same way.
#pragma once

#include <cstdint>

namespace quantum_tables {

// Position slots: base of the match offset minus one, and its extra bits.
inline constexpr uint32_t position_base[42] = {
    0,      1,      2,      3,      4,      6,       8,       12,      16,     24,     32,
    48,     64,     96,     128,    192,    256,     384,     512,     768,    1024,   1536,
    2048,   3072,   4096,   6144,   8192,   12288,   16384,   24576,   32768,  49152,  65536,
    98304,  131072, 196608, 262144, 393216, 524288,  786432,  1048576, 1572864};
inline constexpr uint8_t position_extra[42] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,
                                               6,  6,  7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12,
                                               13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 18, 19, 19};
// Lengths of selector-6 matches, before the fixed 5 is added.
inline constexpr uint8_t length_base[27] = {0,  1,  2,  3,  4,  5,  6,  8,   10,  12,  14,  18,  22, 26,
                                            30, 38, 46, 54, 62, 78, 94, 110, 126, 158, 190, 222, 254};
inline constexpr uint8_t length_extra[27] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                             3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

}  // namespace quantum_tables
