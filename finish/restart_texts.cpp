/*
 * Composes two texts in memory without touching a file: a WININIT.INI with one more rename line,
 * and a batch that deletes an executable and then itself. The first works line by line on text
 * that needs no NUL, guided by its length.
 */
#include "finish/restart_texts.h"

#include <cstring>

#include "base/text_case.h"
#include "base/text_format.h"

namespace {

constexpr char rename_section[] = "[rename]";
constexpr size_t rename_section_length = sizeof rename_section - 1;

}  // namespace

int wininit_with_rename_line(const char* old_text, size_t old_length, const char* line, ByteBuffer* out) {
  size_t at = 0;
  size_t rest = old_length;
  int found = 0;
  if (old_text != nullptr) {
    while (at < old_length) {
      size_t end = at;
      while (end < old_length && old_text[end] != '\n') ++end;
      // The last line may lack a line break; then `next` is the end of the text, which also ends
      // the loop.
      const size_t next = end < old_length ? end + 1 : end;
      if (old_length - at >= rename_section_length &&
          same_span_ignoring_case(old_text + at, rename_section_length, rename_section, rename_section_length)) {
        found = 1;
        // The rest starts after the old section line, since a fresh one is written below.
        rest = next;
        break;
      }
      at = next;
    }
    byte_buffer_append(out, old_text, at);
    if (!found && at > 0 && old_text[at - 1] != '\n') byte_buffer_append(out, "\r\n", 2);
  }
  byte_buffer_append_text(out, rename_section);
  byte_buffer_append(out, "\r\n", 2);
  if (line != nullptr) {
    byte_buffer_append_text(out, line);
    byte_buffer_append(out, "\r\n", 2);
  }
  if (found) byte_buffer_append(out, old_text + rest, old_length - rest);
  return !out->failed;
}

int self_delete_batch_text(const char* exe_path, const char* batch_path, char* out, size_t capacity) {
  // Deleting fails while the executable still runs, hence the loop. The batch removes itself last
  // because nothing can follow that line.
  const size_t length = format_text(out, capacity, ":Repeat\r\ndel \"%s\"\r\nif exist \"%s\" goto Repeat\r\ndel \"%s\"",
                                    exe_path, exe_path, batch_path);
  return length < capacity;
}
