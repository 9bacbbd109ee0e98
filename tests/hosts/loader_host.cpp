// Test host for the setup data loader: packed by pendrel-pack like the stub
// (it carries the stub's resources), it runs extract_setup_data and
// load_setup_data on itself and prints everything the run then holds, one
// "kind name=value" a line, so that an end-to-end test can compare it with
// the package description:
//   extract=1|0, setup_data_file=NAME, load=1|0
//   setting NAME=VALUE      every field of the settings record, by its table
//   slot NAME=TEXT          every string-table slot; arrays and counted
//                           lists as NAME[i]
//   message K title|text|state|argument=...
//   block NAME=HEX          every data block kept in memory
//   icon=WxH | icon=none
// Texts are printed with bytes outside ' '..'~' as \xHH and '\' as "\\".
// The unpacked file is deleted afterwards, as the stub does. Exit code 0
// after a load, 1 when extraction or load failed.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "base/win32/run_state.h"
#include "base/setup_data.h"
#include "driver/win32/setup_data_loader.h"

namespace {

void print_text(const char* text, size_t limit) {
  for (size_t i = 0; i < limit && text[i] != '\0'; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\') std::fputs("\\\\", stdout);
    else if (c >= 0x20 && c <= 0x7E) std::putchar(c);
    else std::printf("\\x%02x", c);
  }
}

void print_hex(const uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) std::printf("%02x", bytes[i]);
}

int32_t int32_at(const uint8_t* p) {
  int32_t value;
  std::memcpy(&value, p, 4);
  return value;
}

void print_setting(const SettingField& field) {
  const uint8_t* at = reinterpret_cast<const uint8_t*>(&run_settings) + field.offset;
  std::printf("setting %s=", field.name);
  switch (field.kind) {
    case setting_int32:
    case setting_flag:
    case setting_short:
      std::printf("%ld", static_cast<long>(int32_at(at)));
      break;
    case setting_uint32:
      std::printf("%lu", static_cast<unsigned long>(static_cast<uint32_t>(int32_at(at))));
      break;
    case setting_text:
      print_text(reinterpret_cast<const char*>(at), field.size);
      break;
    case setting_array:
      for (uint32_t i = 0; i < field.size / 4; ++i)
        std::printf("%s%ld", i == 0 ? "" : ",", static_cast<long>(int32_at(at + 4 * i)));
      break;
    case setting_logfont: {
      const LogFontA& f = run_settings.custom_font;
      std::printf("%ld,%ld,%ld,%ld,%ld,%u,%u,%u,%u,%u,%u,%u,%u,", static_cast<long>(f.height),
                  static_cast<long>(f.width), static_cast<long>(f.escapement), static_cast<long>(f.orientation),
                  static_cast<long>(f.weight), f.italic, f.underline, f.strike_out, f.charset, f.out_precision,
                  f.clip_precision, f.quality, f.pitch_and_family);
      print_text(f.face_name, sizeof f.face_name);
      break;
    }
    case setting_reserved:
      print_hex(at, field.size);
      break;
  }
  std::putchar('\n');
}

void print_slot(const char* name, int index, const char* text) {
  if (index < 0) std::printf("slot %s=", name);
  else std::printf("slot %s[%d]=", name, index);
  print_text(text != nullptr ? text : "(null)", static_cast<size_t>(-1));
  std::putchar('\n');
}

void print_message(int index) {
  const MessageEntry& entry = message_table[index];
  std::printf("message %d title=", index);
  print_text(entry.title, static_cast<size_t>(-1));
  std::printf("\nmessage %d text=", index);
  print_text(entry.text, static_cast<size_t>(-1));
  std::printf("\nmessage %d state=%ld\n", index, static_cast<long>(entry.message_state));
  if (entry.argument != nullptr) {
    std::printf("message %d argument=", index);
    print_text(entry.argument, static_cast<size_t>(-1));
    std::putchar('\n');
  }
}

// A counted list: `count` consecutive strings from the slot on.
void print_counted(const char* name, const char* first, int32_t count) {
  const char* text = first;
  for (int32_t i = 0; i < count; ++i) {
    print_slot(name, i, text);
    text = next_table_string(&run_strings, text);
  }
}

void print_slots() {
  for (int s = 0; s < string_table_step_count; ++s) {
    const StringTableStep& step = string_table_steps[s];
    int32_t count = settings_int32_at(&run_settings, step.count_offset);
    switch (step.kind) {
      case step_slot:
      case step_group_name:
        print_slot(step.name, -1, run_strings.*step.slot);
        break;
      case step_programs:
        for (int32_t i = 0; i < clamp_count(count, program_capacity); ++i) {
          print_slot("program_path", i, run_strings.program_path[i]);
          print_slot("program_document", i, run_strings.program_document[i]);
          print_slot("program_arguments", i, run_strings.program_arguments[i]);
        }
        break;
      case step_page_array:
        for (int32_t i = 0; i < clamp_count(count, page_capacity); ++i)
          print_slot(step.name, i, (run_strings.*step.pages)[i]);
        break;
      case step_messages:
        for (int k = step.first_message; k <= step.last_message; ++k) print_message(k);
        break;
      case step_counted_list:
      case step_cabinet_names:
        print_counted(step.name, run_strings.*step.slot, clamp_count(count, -1));
        break;
    }
  }
}

void print_icon() {
  ICONINFO info = {};
  BITMAP bitmap = {};
  if (app_icon == nullptr || !GetIconInfo(app_icon, &info)) {
    std::printf("icon=none\n");
    return;
  }
  HBITMAP measured = info.hbmColor != nullptr ? info.hbmColor : info.hbmMask;
  GetObjectA(measured, sizeof bitmap, &bitmap);
  std::printf("icon=%ldx%ld\n", static_cast<long>(bitmap.bmWidth), static_cast<long>(bitmap.bmHeight));
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
}

}  // namespace

int main() {
  char setup_data_file[path_capacity];
  int extracted = extract_setup_data(setup_data_file);
  std::printf("extract=%d\n", extracted);
  if (!extracted) return 1;
  const char* name = std::strrchr(setup_data_file, '\\');
  std::printf("setup_data_file=%s\n", name != nullptr ? name + 1 : setup_data_file);
  int loaded = load_setup_data(setup_data_file);
  std::printf("load=%d\n", loaded);
  DeleteFileA(setup_data_file);
  if (!loaded) return 1;

  for (const SettingField& field : settings_fields) print_setting(field);
  print_slots();
  for (int i = 0; i < data_block_count; ++i) {
    if (data_blocks[i].handle == nullptr) continue;
    std::printf("block %s=", data_block_names[i]);
    print_hex(data_blocks[i].data, data_blocks[i].length);
    std::putchar('\n');
  }
  print_icon();
  release_setup_data();
  destroy_app_icon();
  return 0;
}
