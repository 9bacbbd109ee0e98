/*
 * Cuts a block of registry rows into fields and converts each value's text to the bytes to store.
 * next_registry_list_row yields a row, split_registry_row cuts it into key, name, data, type and
 * 64-bit mark, and split_registry_key parts the key. These cut in place, so the fields point into
 * the block. convert_registry_value then picks the conversion by type name, and
 * free_registry_value releases what it allocated.
 */
#include "actions/registry_rows.h"

#include <cstdlib>
#include <cstring>

#include "base/text_case.h"

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

struct NamedCode {
  const char* name;
  uint32_t code;
};

const NamedCode value_types[] = {
    {"String", registry_sz},        {"Unexpanded String", registry_expand_sz},
    {"Multiple Strings", registry_multi_sz}, {"DWORD", registry_dword},
    {"Binary/Hex", registry_binary},
};

// Cuts `text` at its first ';': returns the rest, or null when there is none.
char* cut_field(char* text) {
  char* semicolon = std::strchr(text, ';');
  if (semicolon == nullptr) return nullptr;
  *semicolon = '\0';
  return semicolon + 1;
}

// Letters must be upper case: 'A' is 65 and gives 10.
int hex_digit(char c) { return (c >= '0' && c <= '9') ? c - 48 : c - 55; }

}  // namespace

char* next_registry_list_row(char** cursor, const char* end) {
  char* p = *cursor;
  while (p < end && *p == '|') ++p;  // empty rows
  // A NUL ends the list even before `end`, and the cursor stays there, so later calls return null
  // too.
  if (p >= end || *p == '\0') {
    *cursor = p;
    return nullptr;
  }
  char* row = p;
  while (p < end && *p != '\0' && *p != '|') ++p;
  if (p < end && *p == '|') {
    *p = '\0';
    *cursor = p + 1;
  } else {
    // The block always ends with a NUL; a row reaching `end` without one
    // is not read (nothing past the block is touched).
    *cursor = p;
    if (p >= end) return nullptr;
  }
  return row;
}

// "A\B;N;5;DWORD;Y" gives the key "A\B", name "N", data "5", type "DWORD" and view64 1. The first
// four fields are required, the mark is optional. On 0 the row may already be partly cut.
int split_registry_row(char* row, RegistryRow* out) {
  out->key = row;
  out->name = cut_field(out->key);
  if (out->name == nullptr) return 0;
  out->data = cut_field(out->name);
  if (out->data == nullptr) return 0;
  out->type = cut_field(out->data);
  if (out->type == nullptr) return 0;
  char* flag = cut_field(out->type);
  out->view64 = flag != nullptr && flag[0] == 'Y';
  return 1;
}

int split_registry_key(char* key, char** subkey) {
  // Only the first '\' cuts: "A\B\C" becomes "A" and "B\C". Without one, the key stays whole and
  // *subkey is not set.
  char* slash = std::strchr(key, '\\');
  if (slash == nullptr) return 0;
  *slash = '\0';
  *subkey = slash + 1;
  return 1;
}

uint32_t registry_type_from_name(const char* name) {
  for (const NamedCode& t : value_types)
    if (same_text_ignoring_case(name, t.name)) return t.code;
  // An unknown type name is stored as a plain string instead of failing the row.
  return registry_sz;
}

// The registry addresses a key's default value by an empty name.
const char* registry_value_name(const char* name) { return same_text_ignoring_case(name, "(Default)") ? "" : name; }

uint32_t parse_registry_dword(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  int negative = 0;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  // Unsigned arithmetic wraps modulo 2^32, so "-1" gives 0xFFFFFFFF and "4294967295" gives the
  // same. Reading stops at the first non-digit.
  uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + static_cast<uint32_t>(*text - '0');
  return negative ? 0u - value : value;
}

// Each CR becomes the NUL that ends a string and each LF is dropped: "a\r\nb\r\n" gives 'a', 0,
// 'b', 0 and returns 4. The output is never longer than the text, which is what the caller sizes
// its buffer by.
size_t convert_multi_string(const char* text, char* out) {
  size_t n = 0;
  for (; *text != '\0'; ++text) {
    if (*text == '\n') continue;
    out[n++] = *text == '\r' ? '\0' : *text;
  }
  return n;
}

// Reads two-character pairs parted by single spaces: "0A ff" gives the bytes 10 and 255. Empty
// text succeeds with length 0; *length is set only on success.
int convert_binary_data(const char* text, uint8_t* out, size_t* length) {
  size_t n = 0;
  const char* p = text;
  while (*p != '\0') {
    // A pair cut short by the end of the text is malformed.
    if (p[1] == '\0') return 0;
    int high = hex_digit(upper(p[0]));
    int low = hex_digit(upper(p[1]));
    // Reading p[2] stays inside the text because p[1] was not the NUL.
    if (p[2] != ' ' && p[2] != '\0') return 0;
    out[n++] = static_cast<uint8_t>(static_cast<unsigned>(16 * high + low) & 0xFFu);
    p += p[2] == ' ' ? 3 : 2;
  }
  *length = n;
  return 1;
}

// Replaces each token from '<' to the next '>' by its folder and adds no '\': with the folder
// "C:\X", "<T>\b" becomes "C:\X\b". `capacity` must be at least 1. On 0, `out` has no ending NUL.
int expand_registry_text(const char* text, char* out, size_t capacity, ExpandTokenFn expand,
                         void* context) {
  size_t n = 0;
  auto put = [&](const char* s, size_t len) {
    // Keeps n below `capacity`, so the subtraction cannot wrap and the final NUL always has room.
    if (len >= capacity - n) return 0;
    std::memcpy(out + n, s, len);
    n += len;
    return 1;
  };
  int both = std::strchr(text, '<') != nullptr && std::strchr(text, '>') != nullptr;
  for (const char* p = text; *p != '\0';) {
    // A '<' with no '>' after it is copied as an ordinary character.
    const char* close = (both && *p == '<') ? std::strchr(p, '>') : nullptr;
    if (close == nullptr) {
      if (!put(p, 1)) return 0;
      ++p;
      continue;
    }
    const char* folder = expand(p, nullptr, context);
    if (folder == nullptr) folder = "";
    if (!put(folder, std::strlen(folder))) return 0;
    p = close + 1;
  }
  out[n] = '\0';
  return 1;
}

// On success `bytes` points to the heap block, into `out` itself, or at the caller's `data`. So
// `data` must outlive the value, and a plain copy of the struct would still point into the first
// one.
int convert_registry_value(const char* type_name, const char* data, ExpandTokenFn expand,
                           void* context, RegistryValue* out) {
  out->type = registry_type_from_name(type_name);
  out->heap = nullptr;
  out->bytes = nullptr;
  out->length = 0;
  size_t data_length = std::strlen(data);
  switch (out->type) {
    case registry_multi_sz: {
      // Zeroed: the system's ANSI string functions may look at the byte
      // after the stored ones.
      out->heap = static_cast<uint8_t*>(std::calloc(data_length + 1, 1));
      if (out->heap == nullptr) return 0;
      out->length = static_cast<uint32_t>(convert_multi_string(data, reinterpret_cast<char*>(out->heap)));
      out->bytes = out->heap;
      return 1;
    }
    case registry_dword: {
      uint32_t v = parse_registry_dword(data);
      // Lowest byte first, whatever the host's byte order: 258 is stored as 2, 1, 0, 0.
      for (int i = 0; i < 4; ++i) out->dword[i] = static_cast<uint8_t>(v >> (8 * i));
      out->bytes = out->dword;
      out->length = 4;
      return 1;
    }
    case registry_binary: {
      // The extra 2 keeps the request above zero for empty data, so null can only mean that memory
      // ran out.
      out->heap = static_cast<uint8_t*>(std::malloc(2 * data_length + 2));
      if (out->heap == nullptr) return 0;
      size_t length = 0;
      if (!convert_binary_data(data, out->heap, &length)) {
        // Also nulls `heap`, so a caller that frees the value after a failure does no harm.
        free_registry_value(out);
        return 0;
      }
      out->bytes = out->heap;
      out->length = static_cast<uint32_t>(length);
      return 1;
    }
    default: {
      // Only a text with both '<' and '>' goes through the expansion buffer;
      // any other text is stored as it is, whatever its length.
      const char* text = data;
      if (std::strchr(data, '<') != nullptr && std::strchr(data, '>') != nullptr) {
        if (!expand_registry_text(data, out->inline_text, sizeof out->inline_text, expand, context)) return 0;
        text = out->inline_text;
      }
      out->bytes = reinterpret_cast<const uint8_t*>(text);
      // The stored length counts the ending NUL: "ab" has length 3.
      out->length = static_cast<uint32_t>(std::strlen(text) + 1);
      return 1;
    }
  }
}

void free_registry_value(RegistryValue* value) {
  // Freeing null does nothing, so this also suits types that never allocate. `bytes` keeps its old
  // address and must not be read afterwards if it pointed to the heap.
  std::free(value->heap);
  value->heap = nullptr;
}
