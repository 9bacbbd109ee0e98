#include "builder/package_listing.h"

#include <cstdio>
#include <cstring>

#include "actions/registry_rows.h"
#include "actions/service_rows.h"
#include "actions/shortcut_rows.h"
#include "builder/cabinet_files.h"
#include "builder/default_texts.h"
#include "builder/description_registration.h"
#include "builder/execution_level.h"
#include "builder/folder_compression.h"
#include "builder/package_build.h"
#include "builder/pe_resources.h"
#include "builder/setting_names.h"
#include "base/setup_data.h"
#include "install/file_list.h"
#include "install/install_lists.h"

namespace {

void line(std::string* out, const std::string& text) { *out += text + "\n"; }

int32_t int_at(const SettingsRecord& s, uint32_t offset) { return settings_int32_at(&s, offset); }

bool all_zero(const uint8_t* p, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

// Two digits per byte with a blank between them: the bytes 10 and 255 give "0A FF". The four
// characters of `b` are just enough for blank, two digits and terminator.
std::string hex(const uint8_t* p, uint32_t n) {
  std::string out;
  char b[4];
  for (uint32_t i = 0; i < n; ++i) std::snprintf(b, sizeof(b), "%s%02X", i ? " " : "", p[i]), out += b;
  return out;
}

// Reads the field straight out of the record's memory at its byte offset; the field's kind alone
// decides how those bytes are read and written out.
std::string setting_value(const SettingsRecord& s, const SettingField& f) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&s) + f.offset;
  switch (f.kind) {
    case setting_int32:
    case setting_flag:
    case setting_short:
      return std::to_string(int_at(s, f.offset));
    // Written in hexadecimal through an unsigned cast, so a value with the high bit set does not
    // come out negative: -1 shows as 0xFFFFFFFF.
    case setting_uint32: {
      char b[16];
      std::snprintf(b, sizeof(b), "0x%08X", static_cast<uint32_t>(int_at(s, f.offset)));
      return b;
    }
    // The length is bounded by the field size, because a text that fills its field has no
    // terminator to stop at.
    case setting_text: {
      std::string text(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), f.size));
      return quoted(text.c_str());
    }
    // Trailing zeros are dropped but inner ones stay, so the place in the brackets is still the
    // index: 3, 0, 5, 0, 0 gives "[3, 0, 5]".
    case setting_array: {
      uint32_t last = f.size / 4;
      while (last > 0 && int_at(s, f.offset + 4 * (last - 1)) == 0) --last;
      std::string out = "[";
      for (uint32_t i = 0; i < last; ++i) out += (i ? ", " : "") + std::to_string(int_at(s, f.offset + 4 * i));
      return out + "]";
    }
    // Copied out into a LogFontA instead of being read through a cast pointer, which would depend
    // on the alignment of the field. `face` has one byte more than the 32 copied, so a face name
    // that fills all 32 still ends in a zero for quoted().
    case setting_logfont: {
      LogFontA font;
      std::memcpy(&font, p, sizeof(font));
      char face[33] = {};
      std::memcpy(face, font.face_name, 32);
      char b[256];
      std::snprintf(b, sizeof(b),
                    "{height %d, width %d, escapement %d, orientation %d, weight %d, italic %u, underline %u, "
                    "strike_out %u, charset %u, out_precision %u, clip_precision %u, quality %u, "
                    "pitch_and_family %u, face_name ",
                    font.height, font.width, font.escapement, font.orientation, font.weight, font.italic,
                    font.underline, font.strike_out, font.charset, font.out_precision, font.clip_precision,
                    font.quality, font.pitch_and_family);
      return b + quoted(face) + "}";
    }
    case setting_reserved:
      return hex(p, f.size);
  }
  return "";
}

// The fields of a '|'-ended row, split at every ';'.
std::vector<std::string> row_fields(const std::string& row) {
  // Starts with one empty field, so even an empty row gives a result whose f[0] can be read;
  // list_com_rows relies on that. "a;;b" gives "a", "" and "b", and a ';' at the end adds an empty
  // last field.
  std::vector<std::string> fields(1);
  for (char c : row) {
    if (c == ';') fields.emplace_back();
    else fields.back() += c;
  }
  return fields;
}

// The '|'-ended rows of a list slot.
std::vector<std::string> ended_rows(const char* text) {
  // next_list_row moves `text` on by itself, so the loop has no step of its own. Rows are copied
  // by length because they end in '|' and not in a zero.
  std::vector<std::string> rows;
  const char* row;
  size_t length;
  while (next_list_row(&text, &row, &length)) rows.emplace_back(row, length);
  return rows;
}

// Gives an empty string for an empty value, so callers can append optional fields without testing
// them first.
std::string field_text(const char* label, const std::string& value) {
  return value.empty() ? "" : std::string(", ") + label + " " + quoted(value.c_str());
}

// Takes each row apart twice: row_fields gives the text as it was written, parse_file_row gives
// what it means. The parsed values decide whether attributes, flags and the shared mark are shown;
// the numbers printed are the row's own text.
void list_file_rows(const char* text, std::string* out) {
  // Matched by position to four consecutive fields starting at file_field_destination_xp_on, so
  // the order here must follow the order of the fields in the row.
  static const char* const version_labels[] = {"newer_destinations", "destination_2000", "destination_98_me",
                                                "destination_95"};
  int i = 0;
  for (const std::string& row : ended_rows(text)) {
    std::vector<std::string> f = row_fields(row);
    // A row may have fewer fields than the format allows. The missing ones become empty strings,
    // which keeps every index used below within the vector.
    f.resize(file_field_shared + 1);
    FileRow parsed{};
    // A row that fails is still listed, with the reason at the end of its line. The note about a
    // missing destination is added to this one, so a row can carry both.
    std::string what = parse_file_row(row.data(), row.size(), 0, 0, &parsed) ? "" : " (too long: the install stops here)";
    std::string line_text = "  file row " + std::to_string(i++) + ": ";
    // An empty source marks a row that only names a folder; its path is in the destination field.
    if (f[file_field_source].empty()) line_text += "folder " + quoted(f[file_field_destination].c_str());
    else line_text += "source " + quoted(f[file_field_source].c_str()) + ", destination " + quoted(f[file_field_destination].c_str());
    if (f[file_field_destination].empty()) what += " (no destination: the install stops here)";
    for (int v = 0; v < 4; ++v) line_text += field_text(version_labels[v], f[file_field_destination_xp_on + v]);
    if (parsed.set_attributes) line_text += ", attributes " + f[file_field_attributes];
    if (parsed.flags) line_text += ", flags " + f[file_field_flags];
    if (parsed.shared) line_text += ", shared";
    line(out, line_text + what);
  }
}

// Works on a copy of the block, because the row functions take writable text.
void list_registry_rows(const std::string& block, std::string* out) {
  std::string text = block;
  // The terminator has to be added before data() is taken, since growing the string may move it.
  // `end` still points at the terminator, so the added byte is not counted as part of the block.
  text.push_back('\0');
  char* cursor = text.data();
  const char* end = text.data() + block.size();
  int i = 0;
  while (char* row = next_registry_list_row(&cursor, end)) {
    RegistryRow r{};
    std::string head = "  registry row " + std::to_string(i++) + ": ";
    if (!split_registry_row(row, &r)) {
      line(out, head + quoted(row) + " (not key;name;data;type: skipped)");
      continue;
    }
    // The root key is the part before the first backslash: "HKLM\Software" is looked up as "HKLM".
    // Without a backslash, strcspn gives the full length and the whole key is looked up.
    std::string known = root_key_code_from_name(std::string(r.key, std::strcspn(r.key, "\\")).c_str())
                            ? "" : " (unknown root key: nothing is written)";
    // Appended to the root key note, not put in its place, so a row that is wrong in both ways
    // shows both notes.
    if (!is_registry_type_name(r.type)) known += " (unknown type: written as String)";
    line(out, head + "key " + quoted(r.key) + ", value " + quoted(r.name) + ", " + r.type + " " + quoted(r.data) +
                  (r.view64 ? ", 64-bit view" : "") + known);
  }
}

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The version resource of a program among `resources`: its numbers and
// strings, on one line each after `head`.
void list_version(const std::vector<Resource>& resources, const std::string& head, std::string* out) {
  const Resource* r = find_resource(resources, resource_id(version_resource_type), resource_id(version_resource_name));
  if (r == nullptr) return;
  VersionInfo v;
  std::string error;
  if (!read_version_resource(r->data.data(), r->data.size(), &v, &error)) return line(out, head + ": " + error);
  line(out, head + ": file " + version_numbers_text(v.file_version) + ", product " + version_numbers_text(v.product_version));
  for (const auto& s : v.strings) line(out, "  " + s.first + " = " + quoted(s.second.c_str()));
}

// The uninstaller setup writes: its path, its program (the builder's own
// when its version resource says so), and its entry among the installed
// programs (the registry rows of a key below the system's Uninstall key).
void list_uninstaller(const SetupDataImage& image, std::string* out) {
  const DataBlockView& program = image.blocks[uninstaller_program_block];
  if (image.settings.create_uninstaller == 0 && program.length == 0) return;
  std::string text = "uninstaller: path " + quoted(image.settings.uninstaller_path) + ", program ";
  if (program.length == 0) {
    text += "none";
  } else {
    std::vector<uint8_t> bytes(program.data, program.data + program.length);
    std::vector<Resource> resources;
    std::string error;
    VersionInfo v;
    const Resource* r = nullptr;
    bool own = read_pe_resources(bytes, &resources, &error) &&
               (r = find_resource(resources, resource_id(version_resource_type), resource_id(version_resource_name))) &&
               read_version_resource(r->data.data(), r->data.size(), &v, &error) &&
               version_string(v, "OriginalFilename") && *version_string(v, "OriginalFilename") == own_uninstaller_file_name;
    const std::string* version = own ? version_string(v, "FileVersion") : nullptr;
    text += std::to_string(program.length) + " bytes, " +
            (own ? std::string("Pendrel's own ") + own_uninstaller_file_name + (version ? " " + *version : "")
                 : std::string("the author's own"));
    const std::string level = manifest_execution_level(resources);
    if (!level.empty()) text += ", manifest execution level " + level;
  }
  line(out, text);
  const DataBlockView& registry = image.blocks[registry_block];
  std::string rows(reinterpret_cast<const char*>(registry.data), registry.length);
  rows.push_back('\0');
  char* cursor = rows.data();
  const char* end = rows.data() + registry.length;
  const std::string parent = std::string("\\") + description::uninstall_key_parent + "\\";
  std::string key;
  while (char* row = next_registry_list_row(&cursor, end)) {
    RegistryRow r{};
    if (!split_registry_row(row, &r)) continue;
    std::string k = r.key;
    if (upper(k).find(upper(parent)) == std::string::npos) continue;
    if (k != key) line(out, "uninstaller entry: key " + quoted(r.key) + (r.view64 ? ", 64-bit view" : ""));
    key = k;
    line(out, std::string("  ") + r.name + " = " + r.type + " " + quoted(r.data));
  }
}

void list_shortcut_row(const char* row, std::string* out) {
  ShortcutEntry e{};
  if (!parse_shortcut_entry(row, &e)) {
    line(out, "  (not a shortcut row: the list ends here)");
    return;
  }
  std::string text = "  shortcut " + quoted(e.name) + " -> " + quoted(e.target) + field_text("arguments", e.arguments) +
                     field_text("icon", e.icon_file) + field_text("start in", e.start_folder);
  if (e.icon_index) text += ", icon index " + std::to_string(e.icon_index);
  if (e.hot_key) text += ", hot key " + std::to_string(e.hot_key);
  // Only a negative value means that no show command was given. Zero is a value of its own and is
  // printed, unlike the icon index and hot key above, where zero is left out.
  if (e.show_command >= 0) {
    const char* name = value_name(value_names_of("shortcut show_command"), e.show_command);
    text += ", show " + (name ? std::string(name) : std::to_string(e.show_command));
  }
  line(out, text);
}

std::string hex_number(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof(b), "0x%X", v);
  return b;
}

void list_service_rows(const char* text, std::string* out) {
  // The row is taken by value and not by const reference, because parse_service_item needs
  // writable text. It also has to live until the line below is built.
  for (std::string row : ended_rows(text)) {
    ServiceDefinition d{};
    if (!parse_service_item(row.data(), &d)) {
      line(out, "  service row " + quoted(row.c_str()) + " (too few fields: skipped)");
      continue;
    }
    line(out, "  service " + quoted(d.service_name) + " (" + quoted(d.display_name) + ") of " + quoted(d.binary_path) +
                  ", type " + hex_number(d.service_type) + ", start " + std::to_string(d.start_type) +
                  ", errors " + std::to_string(d.error_control) + (d.account ? ", account " + quoted(d.account) : "") +
                  (d.password ? ", with a password" : "") + (d.replace ? ", replaces one of that name" : ""));
  }
}

// Cuts at either line-end character. "\r\n" therefore makes an empty piece between the two, which
// is dropped along with blank lines.
void list_ini_text(const char* text, std::string* out) {
  std::string current;
  for (const char* p = text;; ++p) {
    // The terminator is handled like a line end, so that a last line without one is still written
    // before the loop stops. This is why the loop header has no end condition.
    if (*p == '\0' || *p == '\r' || *p == '\n') {
      if (!current.empty()) line(out, "  ini " + quoted(current.c_str()));
      current.clear();
      if (*p == '\0') break;
    } else {
      current += *p;
    }
  }
}

void list_com_rows(const char* text, std::string* out) {
  for (const std::string& row : ended_rows(text)) {
    std::vector<std::string> f = row_fields(row);
    // Only the first letter of the second field counts: "Y" and "Yes" both give 64-bit, while a
    // missing or empty field does not.
    line(out, "  COM server " + quoted(f[0].c_str()) + (f.size() > 1 && !f[1].empty() && f[1][0] == 'Y' ? ", 64-bit" : ""));
  }
}

// Carry-over and delete items: a file (or pattern) or a folder.
void list_item_rows(const char* text, std::string* out) {
  for (const std::string& row : ended_rows(text)) {
    ItemRow item{};
    // A row that does not parse gets no line of its own here; its text is still visible in the
    // slot line that the caller wrote before.
    if (!parse_item_row(row.data(), row.size(), &item)) continue;
    std::string path(item.path, item.path_length);
    line(out, std::string("  ") + (item.kind == '1' ? "folder " : "file ") + quoted(path.c_str()));
  }
}

void list_path_folders(const char* text, std::string* out) {
  // The whole slot is split as if it were one row, since its folders are separated by ';' without
  // '|' row ends. Empty pieces from doubled or trailing separators are skipped.
  for (const std::string& folder : row_fields(text))
    if (!folder.empty()) line(out, "  Path folder " + quoted(folder.c_str()));
}

// The rows of a list slot, taken apart as the stub takes them.
void list_slot_rows(const char* name, const char* text, std::string* out) {
  // The names must match those in string_table_steps. A slot that matches none of them adds
  // nothing, and its quoted text from list_setup_data is all that is shown.
  if (std::strcmp(name, "file_list") == 0) list_file_rows(text, out);
  else if (std::strcmp(name, "service_files") == 0) list_service_rows(text, out);
  else if (std::strcmp(name, "ini_entries") == 0) list_ini_text(text, out);
  else if (std::strcmp(name, "com_server_files") == 0) list_com_rows(text, out);
  else if (std::strcmp(name, "carry_over_list") == 0 || std::strcmp(name, "previous_install_delete_list") == 0)
    list_item_rows(text, out);
  else if (std::strcmp(name, "path_folders") == 0) list_path_folders(text, out);
}

void list_pin_row(const char* row, std::string* out) {
  char path[path_capacity];
  line(out, pin_entry_path(row, path, sizeof path) ? "  pin " + quoted(path) : std::string("  (not a pin row: skipped)"));
}

bool is_shortcut_list(const char* name) {
  const size_t n = std::strlen(name);
  // "_shortcuts" is 10 characters long. The length test comes first so that name + n - 10 cannot
  // point before the start of a shorter name; it also demands at least one character in front of
  // the suffix.
  return n > 10 && std::strcmp(name + n - 10, "_shortcuts") == 0;
}

// How the program's bytes split: the resource section against the rest
// (the stub's headers, code and data, its relocations), and inside it the
// setup data and the payload apart from the other resources (the stub's,
// the version, the directory and the alignment).
void list_byte_split(const std::vector<uint8_t>& file, const std::vector<Resource>& resources, uint64_t payload,
                     std::string* out) {
  uint32_t offset = 0, size = 0;
  if (!resource_section_span(file, &offset, &size)) return;
  const Resource* exedata = find_resource(resources, resource_string(setup_data_resource), resource_id(package_resource_name));
  const uint64_t setup = exedata != nullptr ? exedata->data.size() : 0;
  if (size > file.size() || setup + payload > size) return;
  line(out, "bytes: " + std::to_string(file.size()) + " = stub code " + std::to_string(file.size() - size) +
                " + resources " + std::to_string(size - setup - payload) + " + setup data " + std::to_string(setup) +
                " + payload " + std::to_string(payload));
}

void list_setup_data(const std::vector<uint8_t>& data, const SetupDataImage& image, std::string* out) {
  line(out, "setup data: " + std::to_string(data.size()) + " bytes");
  for (int b = 0; b < data_block_count; ++b)
    if (image.blocks[b].length) {
      line(out, std::string("block ") + data_block_names[b] + ": " + std::to_string(image.blocks[b].length) + " bytes");
      if (b == registry_block)
        list_registry_rows(std::string(reinterpret_cast<const char*>(image.blocks[b].data), image.blocks[b].length), out);
    }
  for (const SettingField& f : settings_fields) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&image.settings) + f.offset;
    if (all_zero(p, f.size)) continue;
    std::string text = std::string("setting ") + f.name + " = " + setting_value(image.settings, f);
    const char* name = f.kind == setting_array ? nullptr : value_name(value_names_of(f.name), int_at(image.settings, f.offset));
    line(out, name ? text + " (" + name + ")" : text);
  }

  StringTable table;
  MessageEntry messages[message_count] = {};
  parse_string_table(image.string_table, image.string_table_length, &image.settings, &table, messages);
  const std::string product = table.product_name != nullptr ? table.product_name : "";
  line(out, "string table: " + std::to_string(image.string_table_length) + " bytes");
  for (int s = 0; s < string_table_step_count; ++s) {
    const StringTableStep& step = string_table_steps[s];
    int32_t count = int_at(image.settings, step.count_offset);
    switch (step.kind) {
      case step_slot:
      case step_group_name:
        // The group name is read only when there are group rows.
        if (step.kind == step_group_name && count <= 0) break;
        if (*(table.*step.slot)) {
          line(out, std::string("slot ") + step.name + " = " + quoted(table.*step.slot) +
                        (is_default_caption(step.name, table.*step.slot) ? " (default)" : ""));
          list_slot_rows(step.name, table.*step.slot, out);
        }
        break;
      case step_programs:
        for (int32_t i = 0; i < clamp_count(count, program_capacity); ++i) {
          const char* show = value_name(value_names_of("program_show_command"), image.settings.program_show_command[i]);
          line(out, "program " + std::to_string(i) + ": path " + quoted(table.program_path[i]) + ", document " +
                        quoted(table.program_document[i]) + ", arguments " + quoted(table.program_arguments[i]) +
                        ", show " + (show ? show : std::to_string(image.settings.program_show_command[i])) +
                        (image.settings.program_wait[i] ? ", waited for" : "") +
                        (image.settings.program_before_install[i] ? ", before the install" : ""));
        }
        break;
      case step_page_array:
        for (int32_t i = 0; i < clamp_count(count, page_capacity); ++i)
          if (*(table.*step.pages)[i])
            line(out, std::string("slot ") + step.name + "[" + std::to_string(i) + "] = " + quoted((table.*step.pages)[i]));
        break;
      case step_messages:
        for (int k = step.first_message; k <= step.last_message; ++k)
          line(out, "message " + std::to_string(k) + " " + message_names[k] +
                        (messages[k].message_state == message_suppressed ? " (suppressed)" : "") +
                        (k == message_13 ? " (not used)" : "") + ": title " + quoted(messages[k].title) +
                        (is_default_message_title(k, product, messages[k].title) ? " (default)" : "") +
                        ", text " + quoted(messages[k].text) +
                        (is_default_message_text(k, messages[k].text) ? " (default)" : ""));
        break;
      case step_counted_list:
      case step_cabinet_names: {
        const char* row = table.*step.slot;
        int32_t rows = clamp_count(count, -1);
        for (int32_t i = 0; i < rows && i < 100000; ++i, row = next_table_string(&table, row)) {
          // Past the table's end every further row reads as empty: one line
          // says so, instead of one line per row of a count that may be huge.
          if (row < table.buffer || row >= table.buffer_end) {
            line(out, std::string("list ") + step.name + "[" + std::to_string(i) + ".." + std::to_string(rows - 1) +
                          "]: past the end of the string table (empty)");
            break;
          }
          line(out, std::string("list ") + step.name + "[" + std::to_string(i) + "] = " + quoted(row));
          if (is_shortcut_list(step.name)) list_shortcut_row(row, out);
          else if (std::strstr(step.name, "_pins") != nullptr) list_pin_row(row, out);
        }
        break;
      }
    }
  }
  list_uninstaller(image, out);
}

}  // namespace

// Walks unsigned bytes, so that values from 0x80 up compare as large numbers and print as two
// digits: byte 233 becomes \xE9, where a signed char would count as less than 0x20 and print more
// digits. Stops at the first zero byte.
std::string quoted(const char* text) {
  std::string out = "\"";
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p == '"' || *p == '\\') out += '\\', out += static_cast<char>(*p);
    else if (*p == '\r') out += "\\r";
    else if (*p == '\n') out += "\\n";
    else if (*p < 0x20 || *p >= 0x7F) {
      char b[8];
      std::snprintf(b, sizeof(b), "\\x%02X", *p);
      out += b;
    } else out += static_cast<char>(*p);
  }
  return out + "\"";
}

int extract_setup_data_bytes(const std::vector<uint8_t>& program, std::vector<uint8_t>* out, std::string* error) {
  std::vector<Resource> resources;
  if (!read_pe_resources(program, &resources, error)) return *error = "not a setup program: " + *error, 0;
  const Resource* exedata = find_resource(resources, resource_string(setup_data_resource), resource_id(package_resource_name));
  if (exedata == nullptr)
    return *error = std::string("no ") + setup_data_resource +
                    " resource: a Windows program, but not a setup package (internal error 100 at run time)", 0;
  std::vector<CabFile> files;
  if (!read_cabinet(exedata->data, &files, error)) return *error = setup_data_resource + (": " + *error), 0;
  if (files.empty()) return *error = std::string(setup_data_resource) + ": the cabinet holds no file", 0;
  *out = files.back().data;
  return 1;
}

int list_package(const std::vector<uint8_t>& file, std::string* text, std::string* error) {
  text->clear();
  std::vector<uint8_t> data = file;
  bool program = file.size() >= 2 && file[0] == 'M' && file[1] == 'Z';
  std::vector<Resource> resources;
  if (program) {
    if (!extract_setup_data_bytes(file, &data, error)) return 0;
    read_pe_resources(file, &resources, error);
  }
  SetupDataImage image;
  if (!parse_setup_data_image(data.data(), data.size(), &image))
    return *error = program ? "the setup data does not load (internal error 101 at run time)"
                            : "not a setup program (no \"MZ\" header), and as a bare setup data file it does not load", 0;
  list_setup_data(data, image, text);
  if (!program) return 1;
  // Which kind the package is: what its settings say and what its manifest asks for.
  const std::string level = manifest_execution_level(resources);
  line(text, std::string("kind: ") + (image.settings.per_user_install != 0 ? "per-user" : "per-machine") +
                 " package, manifest execution level " + (level.empty() ? "(none)" : level));

  std::vector<uint8_t> payload;
  int pieces = 0;
  for (;; ++pieces) {
    const Resource* piece = find_resource(resources, resource_string(payload_piece_name(pieces + 1)),
                                          resource_id(package_resource_name));
    if (piece == nullptr) break;
    payload.insert(payload.end(), piece->data.begin(), piece->data.end());
  }
  if (pieces > 0) {
    line(text, "payload: " + std::to_string(pieces) + " piece(s), " + std::to_string(payload.size()) + " bytes");
    std::vector<std::string> folders;
    if (!list_folder_compressions(payload, &folders, error)) return *error = "payload: " + *error, 0;
    for (const std::string& folder : folders) line(text, "payload " + folder);
    std::vector<CabFile> files;
    if (!read_cabinet(payload, &files, error)) return *error = "payload: " + *error, 0;
    for (const CabFile& f : files) line(text, "file " + quoted(f.name.c_str()) + " " + std::to_string(f.data.size()) + " bytes");
  }
  list_byte_split(file, resources, payload.size(), text);
  list_version(resources, "version", text);
  for (const Resource& r : resources)
    line(text, "resource " + resource_name_text(r.type) + " " + resource_name_text(r.name) + " language " +
                   std::to_string(r.language) + ": " + std::to_string(r.data.size()) + " bytes");
  return 1;
}

std::string settings_field_table() {
  std::string out;
  for (const SettingField& f : settings_fields) {
    std::string text = std::string(f.name) + " " + std::to_string(f.offset) + " " + std::to_string(f.size) + " " +
                       setting_kind_name(f.kind) + "  " + setting_meaning(f.name);
    // Only fields with named values get the bracketed part, as in " [first 0, second 1]".
    if (const ValueNames* names = value_names_of(f.name)) {
      text += " [";
      for (int i = 0; i < names->count; ++i)
        text += std::string(i ? ", " : "") + names->values[i].name + " " + std::to_string(names->values[i].value);
      text += "]";
    }
    line(&out, text);
  }
  return out;
}

std::string string_slot_table() {
  std::string out;
  for (int s = 0; s < string_table_step_count; ++s) {
    const StringTableStep& step = string_table_steps[s];
    const char* count = "";
    // Finds the name of the count field by searching for the field at the step's count offset.
    // Offset 0 means that the step has no count; without that test, the field at the start of the
    // record would be taken for it.
    for (const SettingField& f : settings_fields)
      if (step.count_offset && f.offset == step.count_offset) count = f.name;
    // `count` stays empty for a step without a count field, so only the kinds that repeat or
    // depend on a count put it in their line.
    switch (step.kind) {
      case step_slot: line(&out, std::string(step.name)); break;
      case step_programs: line(&out, std::string("program_path[i] program_document[i] program_arguments[i] x ") + count); break;
      case step_page_array: line(&out, std::string(step.name) + "[i] x " + count); break;
      case step_messages:
        line(&out, "messages " + std::to_string(step.first_message) + "-" + std::to_string(step.last_message) + " (title, text)");
        break;
      case step_group_name: line(&out, std::string(step.name) + " (only when " + count + " > 0)"); break;
      case step_counted_list: line(&out, std::string(step.name) + " x " + count); break;
      case step_cabinet_names: line(&out, std::string(step.name) + " x " + count + " (the walk stops here)"); break;
    }
  }
  return out;
}
