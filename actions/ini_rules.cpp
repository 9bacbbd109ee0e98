#include "actions/ini_rules.h"

#include <cstring>
#include <vector>

#include "base/text_case.h"

namespace {

int is_blank(char c) { return c == ' ' || c == '\t'; }

int same_text(const std::string& a, const std::string& b) {
  return same_span_ignoring_case(a.data(), a.size(), b.data(), b.size());
}

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && is_blank(s[b])) ++b;
  while (e > b && is_blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

int only_blanks(const std::string& s) {
  for (char c : s)
    if (!is_blank(c)) return 0;
  return 1;
}

std::string folder_of(const char* from_token, ExpandTokenFn expand, void* context) {
  const char* folder = expand(from_token, nullptr, context);
  return folder != nullptr ? folder : "";
}

// A key line of the INI text, as the rewrite compares it.
struct KeyLine {
  std::string text;  // leading blanks skipped
  std::string key;   // before the last '=', trimmed (the whole line without '=')
  bool has_equals;
  bool empty_value;  // only blanks after the last '='
  bool used;
};

struct Section {
  std::string header;      // from '[' to ']'
  std::string whole;       // from '[' up to the next '[': written when the file lacks it
  std::vector<KeyLine> keys;
  bool deletion;           // header directly followed by another header or the end
  bool used;
};

KeyLine make_key_line(const std::string& text) {
  KeyLine k;
  k.text = text;
  size_t eq = text.rfind('=');
  k.has_equals = eq != std::string::npos;
  k.key = trim(k.has_equals ? text.substr(0, eq) : text);
  k.empty_value = k.has_equals && only_blanks(text.substr(eq + 1));
  k.used = false;
  return k;
}

std::vector<Section> list_sections(const std::string& ini) {
  std::vector<Section> sections;
  size_t at = ini.find('[');
  while (at != std::string::npos) {
    size_t next = ini.find('[', at + 1);
    size_t end = next == std::string::npos ? ini.size() : next;
    Section s;
    s.whole = ini.substr(at, end - at);
    size_t close = s.whole.find(']');
    s.header = close == std::string::npos ? s.whole : s.whole.substr(0, close + 1);
    std::string rest = close == std::string::npos ? std::string() : s.whole.substr(close + 1);
    size_t breaks = 0;
    bool text = false;
    for (char c : rest) {
      if (c == '\n') ++breaks;
      else if (!is_blank(c)) text = true;
    }
    s.deletion = !text && breaks <= 1;
    size_t line_start = 0;
    while (line_start <= rest.size()) {
      size_t nl = rest.find('\n', line_start);
      std::string line = rest.substr(line_start, nl == std::string::npos ? std::string::npos : nl - line_start);
      size_t b = 0;
      while (b < line.size() && is_blank(line[b])) ++b;
      if (b < line.size()) s.keys.push_back(make_key_line(line.substr(b)));
      if (nl == std::string::npos) break;
      line_start = nl + 1;
    }
    s.used = false;
    sections.push_back(s);
    at = next;
  }
  return sections;
}

// The file's lines without their line ends; `last_has_break` tells whether
// the last line had one.
std::vector<std::string> split_lines(const std::string& text, bool* last_has_break) {
  std::vector<std::string> lines;
  *last_has_break = !text.empty() && text[text.size() - 1] == '\n';
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string::npos ? text.size() : nl;
    size_t cut = (end > start && text[end - 1] == '\r') ? end - 1 : end;
    lines.push_back(text.substr(start, cut - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

// The state of one rewrite: the output so far and the matched section.
struct Rewrite {
  std::string out;
  ExpandTokenFn expand;
  void* context;
  LeadByteTest is_lead;
  Section* current;
  bool header_written;
  bool owes_break;  // the last line written had none; one is due before more text
};

void pay_break(Rewrite* r) {
  if (r->owes_break) r->out += "\r\n";
  r->owes_break = false;
}

// A line in the place of a line read from the file, ended as that one was.
void write_read_line(Rewrite* r, const std::string& text, bool has_break) {
  pay_break(r);
  r->out += text;
  if (has_break) r->out += "\r\n";
  else r->owes_break = true;
}

void write_line(Rewrite* r, const std::string& text) { write_read_line(r, text, true); }

void write_expanded(Rewrite* r, const std::string& text) {
  pay_break(r);
  r->out += expand_ini_rewrite_line(text, r->expand, r->context, r->is_lead);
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
    for (KeyLine& k : r->current->keys) {
      if (k.used) continue;
      k.used = true;
      write_expanded(r, k.text);
      r->out += "\r\n";
    }
  }
  r->current = nullptr;
}

}  // namespace

int ini_text_is_whole_file(const char* ini_text) { return std::strchr(ini_text, '[') == nullptr; }

std::string expand_ini_profile_text(const std::string& text, ExpandTokenFn expand, void* context) {
  size_t open = text.find('<');
  if (open == std::string::npos) return text;
  std::string out = text.substr(0, open) + folder_of(text.c_str() + open, expand, context);
  size_t close = text.find('>');
  if (close != std::string::npos) out += text.substr(close + 1);
  return out;
}

std::string expand_ini_rewrite_line(const std::string& line, ExpandTokenFn expand, void* context,
                                    LeadByteTest is_lead) {
  size_t open = line.find('<');
  if (open == std::string::npos) return line;
  std::string folder = folder_of(line.c_str() + open, expand, context);
  std::string out = line.substr(0, open) + folder;
  if (!path_ends_with_backslash(folder.c_str(), is_lead)) out += '\\';
  size_t slash = line.find('\\');
  size_t close = line.find('>');
  if (slash != std::string::npos) out += line.substr(slash + 1);
  else if (close != std::string::npos) out += line.substr(close + 1);
  return out;
}

void walk_ini_profile_writes(const char* ini_text, IniProfileWriteFn write, void* write_context,
                             ExpandTokenFn expand, void* expand_context) {
  std::string text = ini_text;
  size_t at = text.find('[');
  while (at != std::string::npos) {
    size_t next = text.find('[', at + 1);
    size_t close = text.find(']', at + 1);
    if (close == std::string::npos || (next != std::string::npos && close > next)) {
      // A '[' without its ']' before the next section starts nothing.
      at = next;
      continue;
    }
    std::string section = expand_ini_profile_text(text.substr(at + 1, close - at - 1), expand, expand_context);
    size_t end = next == std::string::npos ? text.size() : next;
    bool any = false;
    size_t p = close + 1;
    while (p < end) {
      while (p < end && (is_blank(text[p]) || text[p] == '\r' || text[p] == '\n')) ++p;
      if (p >= end) break;
      size_t stop = p;
      while (stop < end && text[stop] != '\r' && text[stop] != '\n') ++stop;
      std::string line = text.substr(p, stop - p);
      size_t eq = line.find('=');
      std::string key = expand_ini_profile_text(line.substr(0, eq), expand, expand_context);
      std::string value;
      if (eq != std::string::npos) value = line.substr(eq + 1);
      if (!value.empty()) value = expand_ini_profile_text(value, expand, expand_context);
      write(section.c_str(), key.c_str(), value.empty() ? nullptr : value.c_str(), write_context);
      any = true;
      p = stop;
    }
    if (!any) write(section.c_str(), nullptr, nullptr, write_context);
    at = next;
  }
}

std::string rewrite_ini_text(const std::string& file_text, const char* ini_text, ExpandTokenFn expand,
                             void* expand_context, LeadByteTest is_lead) {
  std::string ini;
  for (const char* p = ini_text; *p != '\0'; ++p)
    if (*p != '\r') ini += *p;
  std::vector<Section> sections = list_sections(ini);

  Rewrite r{std::string(), expand, expand_context, is_lead, nullptr, false, false};
  bool last_has_break = true;
  const std::vector<std::string> lines = split_lines(file_text, &last_has_break);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const bool has_break = i + 1 < lines.size() || last_has_break;
    if (only_blanks(line)) continue;
    if (line[0] == '[') {
      close_section(&r);
      size_t close = line.find(']');
      std::string header = close == std::string::npos ? line : line.substr(0, close + 1);
      for (Section& s : sections) {
        if (s.used || !same_text(s.header, header)) continue;
        s.used = true;
        r.current = &s;
        r.header_written = false;
        break;
      }
      if (r.current == nullptr) write_read_line(&r, line, has_break);
      continue;
    }
    if (r.current == nullptr) {
      write_read_line(&r, line, has_break);
      continue;
    }
    if (r.current->deletion) continue;
    size_t eq = line.rfind('=');
    std::string key = trim(eq == std::string::npos ? line : line.substr(0, eq));
    KeyLine* match = nullptr;
    for (KeyLine& k : r.current->keys)
      if (!k.used && same_text(k.key, key)) {
        match = &k;
        break;
      }
    write_header(&r);
    if (match != nullptr) {
      match->used = true;
      if (match->has_equals) {
        if (!match->empty_value)
          write_read_line(&r, expand_ini_rewrite_line(match->text, expand, expand_context, is_lead), has_break);
        continue;
      }
    }
    write_read_line(&r, line, has_break);
  }
  close_section(&r);

  // Sections the file lacks, whole, line by line, keeping the INI text's
  // own line breaks; lines of blanks only are left out.
  for (Section& s : sections) {
    if (s.used) continue;
    size_t start = 0;
    while (start < s.whole.size()) {
      size_t nl = s.whole.find('\n', start);
      const std::string piece = s.whole.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
      if (!only_blanks(piece)) write_read_line(&r, expand_ini_rewrite_line(piece, expand, expand_context, is_lead),
                                               nl != std::string::npos);
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
  }
  return r.out;
}
