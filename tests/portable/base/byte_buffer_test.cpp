/*
 * Exercises a growable byte buffer that starts from zeroed memory, keeps a NUL behind its contents
 * and remembers a failed growth. take_byte_buffer ends most tests by moving the bytes into a
 * std::string, which leaves the buffer's data pointer null.
 */
#include "base/byte_buffer.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/portable/byte_buffer_string.h"

namespace {

using namespace std::string_literals;

TEST(ByteBuffer, EmptyReadsAsEmptyText) {
  ByteBuffer b{};
  EXPECT_STREQ(byte_buffer_text(&b), "");
  EXPECT_EQ(b.size, 0u);
  byte_buffer_release(&b);
  byte_buffer_release(&b);  // twice is harmless
}

TEST(ByteBuffer, AppendsKeepANulAfterTheBytes) {
  ByteBuffer b{};
  EXPECT_EQ(byte_buffer_append_text(&b, "ab"), 1);
  EXPECT_EQ(byte_buffer_append(&b, "c\0d", 3), 1);
  EXPECT_EQ(byte_buffer_append_byte(&b, 'e'), 1);
  EXPECT_EQ(byte_buffer_append_repeated(&b, 'z', 3), 1);
  // A null source is accepted when the length is 0; the size stays 2 + 3 + 1 + 3 = 9, the closing
  // NUL not counted.
  EXPECT_EQ(byte_buffer_append(&b, nullptr, 0), 1);
  EXPECT_EQ(b.size, 9u);
  EXPECT_EQ(b.data[b.size], '\0');
  EXPECT_EQ(take_byte_buffer(&b), "abc\0dezzz"s);
  EXPECT_EQ(b.data, nullptr);
}

TEST(ByteBuffer, GrowsPastManyDoublings) {
  ByteBuffer b{};
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    char c = static_cast<char>('a' + i % 26);
    byte_buffer_append_byte(&b, c);
    expected += c;
  }
  // The single results need no check in the loop, because a failure would still show here.
  EXPECT_EQ(b.failed, 0);
  EXPECT_EQ(take_byte_buffer(&b), expected);
}

TEST(ByteBuffer, ClearKeepsTheMemory) {
  ByteBuffer b{};
  byte_buffer_append_text(&b, "some text");
  char* memory = b.data;
  byte_buffer_clear(&b);
  EXPECT_STREQ(byte_buffer_text(&b), "");
  byte_buffer_append_text(&b, "x");
  EXPECT_EQ(b.data, memory);
  EXPECT_EQ(take_byte_buffer(&b), "x");
}

TEST(ByteBuffer, AFailedGrowthSticks) {
  ByteBuffer b{};
  byte_buffer_append_text(&b, "kept");
  // Half the address range cannot be allocated, so growth fails while the earlier bytes stay;
  // afterwards even a small append is refused.
  EXPECT_EQ(byte_buffer_append_repeated(&b, 'x', static_cast<size_t>(-1) / 2), 0);
  EXPECT_EQ(b.failed, 1);
  EXPECT_EQ(byte_buffer_append_text(&b, "more"), 0);
  EXPECT_EQ(take_byte_buffer(&b), "kept");
}

}  // namespace
