/*
 * Keeps a growing byte run that is NUL-terminated after each successful append. The append
 * functions go through reserve, which alone allocates and which records a failure that blocks
 * later appends until the buffer is cleared or released.
 */
#include "base/byte_buffer.h"

#include <cstdlib>
#include <cstring>

namespace {

// Room for `extra` more bytes and the NUL; doubles, so appends stay linear.
int reserve(ByteBuffer* buffer, size_t extra) {
  if (buffer->failed) return 0;
  // Keeps the sum below and the doubling from wrapping around.
  if (extra >= static_cast<size_t>(-1) / 2 - buffer->size) {
    buffer->failed = 1;
    return 0;
  }
  size_t needed = buffer->size + extra + 1;
  if (needed <= buffer->capacity) return 1;
  // Holding 60 bytes and adding 10 needs 71, so a capacity of 64 becomes 128.
  size_t capacity = buffer->capacity < 64 ? 64 : buffer->capacity;
  while (capacity < needed) capacity *= 2;
  void* grown = std::realloc(buffer->data, capacity);
  // The old block is still owned by `data`, so it stays readable and is freed by
  // byte_buffer_release.
  if (grown == nullptr) {
    buffer->failed = 1;
    return 0;
  }
  buffer->data = static_cast<char*>(grown);
  buffer->capacity = capacity;
  return 1;
}

}  // namespace

// `bytes` must not point into the buffer itself, since reserve may move the block before the copy.
int byte_buffer_append(ByteBuffer* buffer, const void* bytes, size_t length) {
  if (!reserve(buffer, length)) return 0;
  if (length > 0) std::memcpy(buffer->data + buffer->size, bytes, length);
  buffer->size += length;
  buffer->data[buffer->size] = '\0';
  return 1;
}

int byte_buffer_append_text(ByteBuffer* buffer, const char* text) {
  return byte_buffer_append(buffer, text, std::strlen(text));
}

int byte_buffer_append_byte(ByteBuffer* buffer, char byte) { return byte_buffer_append(buffer, &byte, 1); }

int byte_buffer_append_repeated(ByteBuffer* buffer, char byte, size_t count) {
  if (!reserve(buffer, count)) return 0;
  std::memset(buffer->data + buffer->size, byte, count);
  buffer->size += count;
  buffer->data[buffer->size] = '\0';
  return 1;
}

const char* byte_buffer_text(const ByteBuffer* buffer) { return buffer->data != nullptr ? buffer->data : ""; }

void byte_buffer_clear(ByteBuffer* buffer) {
  buffer->size = 0;
  buffer->failed = 0;
  if (buffer->data != nullptr) buffer->data[0] = '\0';
}

void byte_buffer_release(ByteBuffer* buffer) {
  std::free(buffer->data);
  *buffer = ByteBuffer{};
}
