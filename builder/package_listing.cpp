#include "builder/package_listing.h"

#include <cstdio>
#include <cstring>

#include "builder/cabinet_files.h"
#include "builder/package_build.h"
#include "builder/pe_resources.h"
#include "base/setup_data.h"

namespace {

void line(std::string* out, const std::string& text) { *out += text + "\n"; }

int32_t int_at(const SettingsRecord& s, uint32_t offset) { return settings_int32_at(&s, offset); }

bool all_zero(const uint8_t* p, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

std::string hex(const uint8_t* p, uint32_t n) {
  std::string out;
  char b[4];
  for (uint32_t i = 0; i < n; ++i) std::snprintf(b, sizeof(b), "%s%02X", i ? " " : "", p[i]), out += b;
  return out;
}

std::string setting_value(const SettingsRecord& s, const SettingField& f) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&s) + f.offset;
  switch (f.kind) {
    case setting_int32:
    case setting_flag:
    case setting_short:
      return std::to_string(int_at(s, f.offset));
    case setting_uint32: {
      char b[16];
      std::snprintf(b, sizeof(b), "0x%08X", static_cast<uint32_t>(int_at(s, f.offset)));
      return b;
    }
    case setting_text: {
      std::string text(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), f.size));
      return quoted(text.c_str());
    }
    case setting_array: {
      uint32_t last = f.size / 4;
      while (last > 0 && int_at(s, f.offset + 4 * (last - 1)) == 0) --last;
      std::string out = "[";
      for (uint32_t i = 0; i < last; ++i) out += (i ? ", " : "") + std::to_string(int_at(s, f.offset + 4 * i));
      return out + "]";
    }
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

void list_setup_data(const std::vector<uint8_t>& data, const SetupDataImage& image, std::string* out) {
  line(out, "setup data: " + std::to_string(data.size()) + " bytes");
  for (int b = 0; b < data_block_count; ++b)
    if (image.blocks[b].length) line(out, std::string("block ") + data_block_names[b] + ": " + std::to_string(image.blocks[b].length) + " bytes");
  for (const SettingField& f : settings_fields) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&image.settings) + f.offset;
    if (!all_zero(p, f.size)) line(out, std::string("setting ") + f.name + " = " + setting_value(image.settings, f));
  }

  StringTable table;
  MessageEntry messages[message_count] = {};
  parse_string_table(image.string_table, image.string_table_length, &image.settings, &table, messages);
  line(out, "string table: " + std::to_string(image.string_table_length) + " bytes");
  for (int s = 0; s < string_table_step_count; ++s) {
    const StringTableStep& step = string_table_steps[s];
    int32_t count = int_at(image.settings, step.count_offset);
    switch (step.kind) {
      case step_slot:
      case step_group_name:
        if (*(table.*step.slot)) line(out, std::string("slot ") + step.name + " = " + quoted(table.*step.slot));
        break;
      case step_programs:
        for (int32_t i = 0; i < clamp_count(count, program_capacity); ++i)
          line(out, "program " + std::to_string(i) + ": path " + quoted(table.program_path[i]) + ", document " +
                        quoted(table.program_document[i]) + ", arguments " + quoted(table.program_arguments[i]));
        break;
      case step_page_array:
        for (int32_t i = 0; i < clamp_count(count, page_capacity); ++i)
          if (*(table.*step.pages)[i])
            line(out, std::string("slot ") + step.name + "[" + std::to_string(i) + "] = " + quoted((table.*step.pages)[i]));
        break;
      case step_messages:
        for (int k = step.first_message; k <= step.last_message; ++k)
          line(out, "message " + std::to_string(k) + " " + message_names[k] +
                        (messages[k].message_state == message_suppressed ? " (suppressed)" : "") + ": title " +
                        quoted(messages[k].title) + ", text " + quoted(messages[k].text));
        break;
      case step_counted_list:
      case step_cabinet_names: {
        const char* row = table.*step.slot;
        int32_t rows = clamp_count(count, -1);
        for (int32_t i = 0; i < rows && i < 100000; ++i, row = next_table_string(&table, row))
          line(out, std::string("list ") + step.name + "[" + std::to_string(i) + "] = " + quoted(row));
        break;
      }
    }
  }
}

}  // namespace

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
  if (!read_pe_resources(program, &resources, error)) return 0;
  const Resource* exedata = find_resource(resources, resource_string(setup_data_resource), resource_id(package_resource_name));
  if (exedata == nullptr) return *error = std::string("no ") + setup_data_resource + " resource (internal error 100 at run time)", 0;
  std::vector<CabinetFile> files;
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
    return *error = "the setup data does not load (internal error 101 at run time)", 0;
  list_setup_data(data, image, text);
  if (!program) return 1;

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
    std::vector<CabinetFile> files;
    if (!read_cabinet(payload, &files, error)) return *error = "payload: " + *error, 0;
    for (const CabinetFile& f : files) line(text, "file " + quoted(f.name.c_str()) + " " + std::to_string(f.data.size()) + " bytes");
  }
  for (const Resource& r : resources)
    line(text, "resource " + resource_name_text(r.type) + " " + resource_name_text(r.name) + " language " +
                   std::to_string(r.language) + ": " + std::to_string(r.data.size()) + " bytes");
  return 1;
}

std::string settings_field_table() {
  std::string out;
  for (const SettingField& f : settings_fields)
    line(&out, std::string(f.name) + " " + std::to_string(f.offset) + " " + std::to_string(f.size) + " " + setting_kind_name(f.kind));
  return out;
}

std::string string_slot_table() {
  std::string out;
  for (int s = 0; s < string_table_step_count; ++s) {
    const StringTableStep& step = string_table_steps[s];
    const char* count = "";
    for (const SettingField& f : settings_fields)
      if (step.count_offset && f.offset == step.count_offset) count = f.name;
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
