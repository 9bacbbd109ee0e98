#include "actions/ini_rules.h"

#include <cstdlib>
#include <cstring>

#include "base/text_case.h"

namespace {

// A piece of a text: `length` bytes at `text`, not NUL-ended.
struct Span {
  const char* text;
  size_t length;
};

int is_blank(char c) { return c == ' ' || c == '\t'; }

const char* find_byte(Span s, char c) {
  return s.length > 0 ? static_cast<const char*>(std::memchr(s.text, c, s.length)) : nullptr;
}

const char* find_last_byte(Span s, char c) {
  for (size_t i = s.length; i > 0; --i)
    if (s.text[i - 1] == c) return s.text + i - 1;
  return nullptr;
}

Span before(Span s, const char* at) { return {s.text, static_cast<size_t>(at - s.text)}; }
Span after(Span s, const char* at) { return {at + 1, static_cast<size_t>(s.text + s.length - at - 1)}; }

int same_text(Span a, Span b) { return same_span_ignoring_case(a.text, a.length, b.text, b.length); }

Span trim(Span s) {
  while (s.length > 0 && is_blank(s.text[0])) {
    ++s.text;
    --s.length;
  }
  while (s.length > 0 && is_blank(s.text[s.length - 1])) --s.length;
  return s;
}

int only_blanks(Span s) {
  for (size_t i = 0; i < s.length; ++i)
    if (!is_blank(s.text[i])) return 0;
  return 1;
}

// The folder of the token at `from` (up to the end of its text, as the
// expander sees a text of its own), appended to `out`; *ends_with_backslash
// tells whether the folder ends with a '\'. 0 when memory ran out.
int append_folder(Span from, ExpandTokenFn expand, void* context, LeadByteTest is_lead, ByteBuffer* out,
                  int* ends_with_backslash) {
  ByteBuffer token{};
  if (!byte_buffer_append(&token, from.text, from.length)) return 0;
  const char* folder = expand(byte_buffer_text(&token), nullptr, context);
  if (folder == nullptr) folder = "";
  if (ends_with_backslash != nullptr) *ends_with_backslash = path_ends_with_backslash(folder, is_lead);
  int ok = byte_buffer_append_text(out, folder);
  byte_buffer_release(&token);
  return ok;
}

// A key line of the INI text, as the rewrite compares it.
struct KeyLine {
  Span text;  // leading blanks skipped
  Span key;   // before the last '=', trimmed (the whole line without '=')
  bool has_equals;
  bool empty_value;  // only blanks after the last '='
  bool used;
};

struct Section {
  Span header;  // from '[' to ']'
  Span whole;   // from '[' up to the next '[': written when the file lacks it
  KeyLine* keys;
  size_t key_count;
  bool deletion;  // header directly followed by another header or the end
  bool used;
};

KeyLine make_key_line(Span text) {
  KeyLine k{};
  k.text = text;
  const char* eq = find_last_byte(text, '=');
  k.has_equals = eq != nullptr;
  k.key = trim(k.has_equals ? before(text, eq) : text);
  k.empty_value = k.has_equals && only_blanks(after(text, eq));
  return k;
}

size_t count_bytes(Span s, char c) {
  size_t n = 0;
  for (size_t i = 0; i < s.length; ++i) n += s.text[i] == c;
  return n;
}

// The sections of the INI text (CRs taken out) and their key lines, in
// two arrays the caller frees. 0 when memory ran out.
int list_sections(Span ini, Section** sections_out, size_t* count_out, KeyLine** keys_out) {
  size_t section_room = count_bytes(ini, '[');
  size_t key_room = count_bytes(ini, '\n') + section_room;
  Section* sections = static_cast<Section*>(std::calloc(section_room + 1, sizeof(Section)));
  KeyLine* keys = static_cast<KeyLine*>(std::calloc(key_room + 1, sizeof(KeyLine)));
  *sections_out = sections;
  *keys_out = keys;
  *count_out = 0;
  if (sections == nullptr || keys == nullptr) return 0;
  size_t count = 0, key_count = 0;
  const char* at = find_byte(ini, '[');
  while (at != nullptr) {
    Span from_at = {at, static_cast<size_t>(ini.text + ini.length - at)};
    const char* next = find_byte(after(from_at, at), '[');
    Section& s = sections[count++];
    s.whole = next != nullptr ? before(from_at, next) : from_at;
    const char* close = find_byte(s.whole, ']');
    s.header = close != nullptr ? Span{s.whole.text, static_cast<size_t>(close - s.whole.text) + 1} : s.whole;
    Span rest = close != nullptr ? after(s.whole, close) : Span{s.whole.text + s.whole.length, 0};
    size_t breaks = 0;
    bool text = false;
    for (size_t i = 0; i < rest.length; ++i) {
      if (rest.text[i] == '\n') ++breaks;
      else if (!is_blank(rest.text[i])) text = true;
    }
    s.deletion = !text && breaks <= 1;
    s.keys = keys + key_count;
    for (Span line_rest = rest;;) {
      const char* nl = find_byte(line_rest, '\n');
      Span line = nl != nullptr ? before(line_rest, nl) : line_rest;
      while (line.length > 0 && is_blank(line.text[0])) {
        ++line.text;
        --line.length;
      }
      if (line.length > 0) keys[key_count++] = make_key_line(line);
      if (nl == nullptr) break;
      line_rest = after(line_rest, nl);
    }
    s.key_count = static_cast<size_t>(keys + key_count - s.keys);
    at = next;
  }
  *count_out = count;
  return 1;
}

// The state of one rewrite: the output so far and the matched section.
struct Rewrite {
  ByteBuffer* out;
  ExpandTokenFn expand;
  void* context;
  LeadByteTest is_lead;
  Section* current;
  bool header_written;
  bool owes_break;  // the last line written had none; one is due before more text
};

void pay_break(Rewrite* r) {
  if (r->owes_break) byte_buffer_append(r->out, "\r\n", 2);
  r->owes_break = false;
}

// Ends a line in the place of a line read from the file as that one ended.
void end_read_line(Rewrite* r, bool has_break) {
  if (has_break) byte_buffer_append(r->out, "\r\n", 2);
  else r->owes_break = true;
}

void write_read_line(Rewrite* r, Span text, bool has_break) {
  pay_break(r);
  byte_buffer_append(r->out, text.text, text.length);
  end_read_line(r, has_break);
}

void write_line(Rewrite* r, Span text) { write_read_line(r, text, true); }

void write_expanded(Rewrite* r, Span text) {
  pay_break(r);
  expand_ini_rewrite_line(text.text, text.length, r->expand, r->context, r->is_lead, r->out);
}

// The INI text's header of the matched section, once, before its first line.
void write_header(Rewrite* r) {
  if (r->header_written) return;
  write_line(r, r->current->header);
  r->header_written = true;
}

// At the next header and at the end of the file: the section's header if
// not yet written, then its key lines the file lacked.
void close_section(Rewrite* r) {
  if (r->current == nullptr) return;
  if (!r->current->deletion) {
    write_header(r);
    for (size_t i = 0; i < r->current->key_count; ++i) {
      KeyLine& k = r->current->keys[i];
      if (k.used) continue;
      k.used = true;
      write_expanded(r, k.text);
      byte_buffer_append(r->out, "\r\n", 2);
    }
  }
  r->current = nullptr;
}

// One line of the file (its line end taken off; `has_break` when it had one).
void rewrite_line(Rewrite* r, Section* sections, size_t count, Span line, bool has_break) {
  if (only_blanks(line)) return;
  if (line.text[0] == '[') {
    close_section(r);
    const char* close = find_byte(line, ']');
    Span header = close != nullptr ? Span{line.text, static_cast<size_t>(close - line.text) + 1} : line;
    for (size_t i = 0; i < count; ++i) {
      Section& s = sections[i];
      if (s.used || !same_text(s.header, header)) continue;
      s.used = true;
      r->current = &s;
      r->header_written = false;
      break;
    }
    if (r->current == nullptr) write_read_line(r, line, has_break);
    return;
  }
  if (r->current == nullptr) {
    write_read_line(r, line, has_break);
    return;
  }
  if (r->current->deletion) return;
  const char* eq = find_last_byte(line, '=');
  Span key = trim(eq != nullptr ? before(line, eq) : line);
  KeyLine* match = nullptr;
  for (size_t i = 0; i < r->current->key_count; ++i) {
    KeyLine& k = r->current->keys[i];
    if (!k.used && same_text(k.key, key)) {
      match = &k;
      break;
    }
  }
  write_header(r);
  if (match != nullptr) {
    match->used = true;
    if (match->has_equals) {
      if (!match->empty_value) {
        write_expanded(r, match->text);
        end_read_line(r, has_break);
      }
      return;
    }
  }
  write_read_line(r, line, has_break);
}

}  // namespace

int ini_text_is_whole_file(const char* ini_text) { return std::strchr(ini_text, '[') == nullptr; }

int expand_ini_profile_text(const char* text, size_t length, ExpandTokenFn expand, void* context,
                            ByteBuffer* out) {
  Span s = {text, length};
  const char* open = find_byte(s, '<');
  if (open == nullptr) return byte_buffer_append(out, text, length);
  byte_buffer_append(out, text, static_cast<size_t>(open - text));
  if (!append_folder({open, static_cast<size_t>(text + length - open)}, expand, context, nullptr, out, nullptr))
    return 0;
  const char* close = find_byte(s, '>');
  if (close != nullptr) {
    Span tail = after(s, close);
    byte_buffer_append(out, tail.text, tail.length);
  }
  return !out->failed;
}

int expand_ini_rewrite_line(const char* line, size_t length, ExpandTokenFn expand, void* context,
                            LeadByteTest is_lead, ByteBuffer* out) {
  Span s = {line, length};
  const char* open = find_byte(s, '<');
  if (open == nullptr) return byte_buffer_append(out, line, length);
  byte_buffer_append(out, line, static_cast<size_t>(open - line));
  int ends_with_backslash = 0;
  if (!append_folder({open, static_cast<size_t>(line + length - open)}, expand, context, is_lead, out,
                     &ends_with_backslash))
    return 0;
  if (!ends_with_backslash) byte_buffer_append_byte(out, '\\');
  const char* slash = find_byte(s, '\\');
  const char* close = find_byte(s, '>');
  const char* from = slash != nullptr ? slash : close;
  if (from != nullptr) {
    Span tail = after(s, from);
    byte_buffer_append(out, tail.text, tail.length);
  }
  return !out->failed;
}

int walk_ini_profile_writes(const char* ini_text, IniProfileWriteFn write, void* write_context,
                            ExpandTokenFn expand, void* expand_context) {
  const Span text = {ini_text, std::strlen(ini_text)};
  ByteBuffer section{}, key{}, value{};
  int ok = 1;
  const char* at = find_byte(text, '[');
  while (ok && at != nullptr) {
    const char* next = std::strchr(at + 1, '[');
    const char* close = std::strchr(at + 1, ']');
    if (close == nullptr || (next != nullptr && close > next)) {
      // A '[' without its ']' before the next section starts nothing.
      at = next;
      continue;
    }
    byte_buffer_clear(&section);
    ok = expand_ini_profile_text(at + 1, static_cast<size_t>(close - at - 1), expand, expand_context, &section);
    const char* end = next != nullptr ? next : text.text + text.length;
    bool any = false;
    const char* p = close + 1;
    while (ok && p < end) {
      while (p < end && (is_blank(*p) || *p == '\r' || *p == '\n')) ++p;
      if (p >= end) break;
      const char* stop = p;
      while (stop < end && *stop != '\r' && *stop != '\n') ++stop;
      Span line = {p, static_cast<size_t>(stop - p)};
      const char* eq = find_byte(line, '=');
      byte_buffer_clear(&key);
      byte_buffer_clear(&value);
      Span key_text = eq != nullptr ? before(line, eq) : line;
      ok = expand_ini_profile_text(key_text.text, key_text.length, expand, expand_context, &key);
      if (ok && eq != nullptr && eq + 1 < stop)
        ok = expand_ini_profile_text(eq + 1, static_cast<size_t>(stop - eq - 1), expand, expand_context, &value);
      if (!ok) break;
      write(byte_buffer_text(&section), byte_buffer_text(&key), value.size == 0 ? nullptr : byte_buffer_text(&value),
            write_context);
      any = true;
      p = stop;
    }
    if (ok && !any) write(byte_buffer_text(&section), nullptr, nullptr, write_context);
    at = next;
  }
  byte_buffer_release(&section);
  byte_buffer_release(&key);
  byte_buffer_release(&value);
  return ok;
}

int rewrite_ini_text(const char* file_text, size_t file_length, const char* ini_text, ExpandTokenFn expand,
                     void* expand_context, LeadByteTest is_lead, ByteBuffer* out) {
  ByteBuffer ini{};
  for (const char* p = ini_text; *p != '\0'; ++p)
    if (*p != '\r') byte_buffer_append_byte(&ini, *p);
  Section* sections = nullptr;
  KeyLine* keys = nullptr;
  size_t count = 0;
  int ok = !ini.failed && list_sections({byte_buffer_text(&ini), ini.size}, &sections, &count, &keys);

  Rewrite r{out, expand, expand_context, is_lead, nullptr, false, false};
  for (size_t start = 0; ok && start < file_length;) {
    const char* nl = static_cast<const char*>(std::memchr(file_text + start, '\n', file_length - start));
    size_t end = nl != nullptr ? static_cast<size_t>(nl - file_text) : file_length;
    size_t cut = (end > start && file_text[end - 1] == '\r') ? end - 1 : end;
    rewrite_line(&r, sections, count, {file_text + start, cut - start}, nl != nullptr);
    if (nl == nullptr) break;
    start = end + 1;
  }
  if (ok) close_section(&r);

  // Sections the file lacks, whole, line by line, keeping the INI text's
  // own line breaks; lines of blanks only are left out.
  for (size_t i = 0; ok && i < count; ++i) {
    if (sections[i].used) continue;
    Span whole = sections[i].whole;
    while (whole.length > 0) {
      const char* nl = find_byte(whole, '\n');
      const Span piece = nl != nullptr ? before(whole, nl) : whole;
      if (!only_blanks(piece)) {
        write_expanded(&r, piece);
        end_read_line(&r, nl != nullptr);
      }
      if (nl == nullptr) break;
      whole = after(whole, nl);
    }
  }
  std::free(sections);
  std::free(keys);
  byte_buffer_release(&ini);
  return ok && !out->failed;
}
