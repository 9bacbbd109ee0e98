// A growable run of bytes for portable stub code that builds texts of any
// length (INI files, registry values, data files): no exceptions, a
// failure to grow is kept in `failed` and every later append does
// nothing, so a caller checks once at the end. The bytes are always
// followed by a NUL (not counted in `size`), so a text built in one reads
// as a C string. Portable.
#pragma once

#include <cstddef>

struct ByteBuffer {
  char* data;       // null until the first append
  size_t size;      // bytes held, the NUL after them not counted
  size_t capacity;  // bytes allocated
  int failed;       // an append could not grow the buffer: the content is incomplete
};

// 1 when the bytes were appended, 0 (and `failed` set) when the buffer
// could not grow.
int byte_buffer_append(ByteBuffer* buffer, const void* bytes, size_t length);
int byte_buffer_append_text(ByteBuffer* buffer, const char* text);
int byte_buffer_append_byte(ByteBuffer* buffer, char byte);
// `count` copies of `byte`.
int byte_buffer_append_repeated(ByteBuffer* buffer, char byte, size_t count);

// The content as a C string ("" before the first append).
const char* byte_buffer_text(const ByteBuffer* buffer);

// Empties the buffer and keeps its memory.
void byte_buffer_clear(ByteBuffer* buffer);

// Frees the memory; the buffer is empty again and usable.
void byte_buffer_release(ByteBuffer* buffer);
