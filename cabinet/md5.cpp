#include "cabinet/md5.h"

#include <bit>
#include <cstring>
#include <utility>

namespace {

constexpr uint32_t sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
constexpr int shifts[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};

// Step i of the 64, with its round's function, word and constants fixed at
// compile time: the test mode hashes every byte it decodes, so the whole
// block is one straight run of code. The round functions are the RFC's in
// forms with one operation fewer (the second round's two halves never share
// a bit, so they can be added one at a time), and what does not wait for
// the step before (b) is added first, off the chain from step to step.
template <int i>
[[gnu::always_inline]] inline void step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, const uint32_t* w) {
  constexpr int round = i / 16;
  constexpr int g = round == 0 ? i : round == 1 ? (5 * i + 1) % 16 : round == 2 ? (3 * i + 5) % 16 : (7 * i) % 16;
  const uint32_t early = a + sines[i] + w[g];
  uint32_t sum;
  if constexpr (round == 0) {
    sum = early + (d ^ (b & (c ^ d)));
  } else if constexpr (round == 1) {
    sum = (early + (c & ~d)) + (b & d);
  } else if constexpr (round == 2) {
    sum = early + (b ^ (c ^ d));
  } else {
    sum = early + (c ^ (b | ~d));
  }
  a = b + std::rotl(sum, shifts[i]);
}

// Steps 4k .. 4k+3 for each k given, the registers turning as the RFC turns them.
template <int... k>
[[gnu::always_inline]] inline void steps(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, const uint32_t* w,
                                         std::integer_sequence<int, k...>) {
  ((step<4 * k>(a, b, c, d, w), step<4 * k + 1>(d, a, b, c, w), step<4 * k + 2>(c, d, a, b, w),
    step<4 * k + 3>(b, c, d, a, w)),
   ...);
}

void md5_block(Md5* md5, const uint8_t* block) {
  uint32_t w[16];
  for (int i = 0; i < 16; ++i) {
    w[i] = static_cast<uint32_t>(block[i * 4]) | static_cast<uint32_t>(block[i * 4 + 1]) << 8 |
           static_cast<uint32_t>(block[i * 4 + 2]) << 16 | static_cast<uint32_t>(block[i * 4 + 3]) << 24;
  }
  uint32_t a = md5->state[0], b = md5->state[1], c = md5->state[2], d = md5->state[3];
  steps(a, b, c, d, w, std::make_integer_sequence<int, 16>{});
  md5->state[0] += a;
  md5->state[1] += b;
  md5->state[2] += c;
  md5->state[3] += d;
}

}  // namespace

void md5_start(Md5* md5) {
  md5->state[0] = 0x67452301;
  md5->state[1] = 0xefcdab89;
  md5->state[2] = 0x98badcfe;
  md5->state[3] = 0x10325476;
  md5->length = 0;
}

void md5_update(Md5* md5, const void* data, uint64_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Taken before length grows, or it would count the new bytes too.
  uint32_t used = static_cast<uint32_t>(md5->length % 64);
  md5->length += size;
  if (used > 0) {
    uint32_t room = 64 - used;
    if (size < room) {
      std::memcpy(md5->buffer + used, p, static_cast<size_t>(size));
      return;
    }
    std::memcpy(md5->buffer + used, p, room);
    md5_block(md5, md5->buffer);
    p += room;
    size -= room;
  }
  for (; size >= 64; p += 64, size -= 64) md5_block(md5, p);
  if (size > 0) std::memcpy(md5->buffer, p, static_cast<size_t>(size));
}

void md5_finish(Md5* md5, uint8_t digest[16]) {
  // Saved first, because padding through md5_update also adds to length.
  uint64_t bits = md5->length * 8;
  static const uint8_t pad[64] = {0x80};
  uint32_t used = static_cast<uint32_t>(md5->length % 64);
  // Pads to 56 mod 64, with at least one byte: used = 55 adds 1, used = 56 adds all 64.
  md5_update(md5, pad, used < 56 ? 56 - used : 120 - used);
  uint8_t tail[8];
  for (int i = 0; i < 8; ++i) tail[i] = static_cast<uint8_t>(bits >> (8 * i));
  // These 8 bytes complete the last block, so the state is final afterwards.
  md5_update(md5, tail, 8);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) digest[i * 4 + j] = static_cast<uint8_t>(md5->state[i] >> (8 * j));
  }
}

void md5_hex(const uint8_t digest[16], char text[33]) {
  static const char hex[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    text[i * 2] = hex[digest[i] >> 4];
    text[i * 2 + 1] = hex[digest[i] & 15];
  }
  text[32] = '\0';
}
