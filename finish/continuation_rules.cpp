#include "finish/continuation_rules.h"

#include <cstring>

#include "base/text_case.h"

namespace {

// Each '|'-ended item of the replacement list holds its ';'.
int replacement_items_whole(const PendingBlock& block) {
  if (block.length == 0) return 1;
  const char* at = reinterpret_cast<const char*>(block.data);
  const char* end = at + std::strlen(at);  // the block holds its NUL
  for (const char* bar = static_cast<const char*>(std::memchr(at, '|', static_cast<size_t>(end - at)));
       bar != nullptr; at = bar + 1, bar = static_cast<const char*>(std::memchr(at, '|', static_cast<size_t>(end - at)))) {
    if (std::memchr(at, ';', static_cast<size_t>(bar - at)) == nullptr) return 0;
  }
  return 1;
}


size_t without_final_backslash(const char* text) {
  const size_t length = std::strlen(text);
  return length != 0 && text[length - 1] == '\\' ? length - 1 : length;
}

// `name` without a final ".tmp" (any case): its length.
size_t without_tmp_extension(const char* name) {
  const size_t length = std::strlen(name);
  return length >= 4 && same_text_ignoring_case(name + length - 4, ".tmp") ? length - 4 : length;
}

// Appends `length` bytes of `text` at *used, cut to `capacity` (the NUL
// included); *used counts what the whole text needs.
void put(char* out, size_t capacity, size_t* used, const char* text, size_t length) {
  for (size_t k = 0; k < length; ++k, ++*used)
    if (*used + 1 < capacity) out[*used] = text[k];
  if (capacity != 0) out[*used + 1 < capacity ? *used : capacity - 1] = '\0';
}

}  // namespace

size_t run_once_value_name(const char* pending_name, char* out, size_t capacity) {
  size_t used = 0;
  put(out, capacity, &used, run_once_value_prefix, sizeof run_once_value_prefix - 1);
  put(out, capacity, &used, "-", 1);
  put(out, capacity, &used, pending_name, without_tmp_extension(pending_name));
  return used;
}

size_t continuation_copy_name(const char* program_name, const char* pending_name, char* out, size_t capacity) {
  const char* dot = std::strrchr(program_name, '.');
  const size_t stem = dot != nullptr && dot != program_name ? static_cast<size_t>(dot - program_name) : std::strlen(program_name);
  size_t used = 0;
  put(out, capacity, &used, program_name, stem);
  put(out, capacity, &used, "-", 1);
  put(out, capacity, &used, pending_name, without_tmp_extension(pending_name));
  put(out, capacity, &used, program_name + stem, std::strlen(program_name + stem));
  return used;
}

PendingFileVerdict pending_file_verdict(const uint8_t* data, size_t length, PendingOperations* out) {
  size_t used = 0;
  int ran_out = 0;
  if (!parse_pending_operations_prefix(data, length, out, &used, &ran_out))
    return ran_out ? pending_file_damaged : pending_file_foreign;
  if (used != length || !replacement_items_whole(out->replacements)) return pending_file_damaged;
  return pending_file_whole;
}

int is_pending_file_name(const char* name) { return is_temporary_file_name(name, "sfx"); }

int same_folder(const char* a, const char* b) {
  const size_t a_length = without_final_backslash(a);
  return a_length != 0 && same_span_ignoring_case(a, a_length, b, without_final_backslash(b));
}

ContinuationAction continuation_action(const ContinuationFacts& facts, const char** reason) {
  *reason = nullptr;
  if (!facts.program_is_copy) {
    *reason = "the program is not the finish step's copy beside its file: nothing is deleted";
    return continuation_leave;
  }
  if (!facts.file_named_as_ours) {
    *reason = "the file is not the finish step's pending-operations file: nothing is deleted";
    return continuation_leave;
  }
  if (!facts.file_read) {
    *reason = "the file cannot be read: nothing is deleted";
    return continuation_leave;
  }
  if (facts.verdict == pending_file_foreign) {
    *reason = "the file is no pending-operations file: nothing is deleted";
    return continuation_leave;
  }
  if (facts.verdict == pending_file_damaged) {
    *reason = "the pending-operations file is damaged: nothing is replayed, the file and the program are deleted";
    return continuation_discard;
  }
  return continuation_replay;
}
