// A description that sets every setting and every string-table slot goes
// through the builder and comes back out of the stub's parser unchanged:
// as a bare setup data file, and inside a packed program.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "builder/package_build.h"
#include "builder/package_description.h"
#include "builder/package_listing.h"
#include "base/setup_data.h"
#include "tests/native/builder/test_util.h"

namespace {

using json = nlohmann::ordered_json;

// Settings that follow from the number of rows in the description. every_setting() leaves them out
// of the JSON and fix_counts() puts the expected numbers into the record, so a name added here
// needs its number there, or the comparison expects 0.
const char* const kCountFields[] = {
    "program_count",          "page_count",           "group_shortcut_count",      "desktop_shortcut_count",
    "sendto_shortcut_count",  "start_menu_shortcut_count", "startup_shortcut_count", "quick_launch_shortcut_count",
    "programs_shortcut_count", "taskbar_pin_count",    "start_menu_pin_count",      "start_pin_count",
    "cabinet_count"};

bool is_count(const char* name) {
  for (const char* c : kCountFields)
    if (std::strcmp(c, name) == 0) return true;
  return false;
}

// Every setting gets a value derived from its offset; the record the stub
// must read back is built alongside, byte by byte.
void every_setting(json* settings, SettingsRecord* expected) {
  // The settings table gives each field's place as a byte offset, so the expected record is filled
  // through a byte pointer and not by member names.
  uint8_t* bytes = reinterpret_cast<uint8_t*>(expected);
  for (const SettingField& f : settings_fields) {
    if (is_count(f.name)) continue;
    // A per-user package refuses much of what the other settings ask for
    // (per_user_test.cpp): this one stays 0, in the record too.
    if (std::strcmp(f.name, "per_user_install") == 0) continue;
    // Differs from field to field and is never zero: offset 0 gives -7, offset 8 gives -15. A
    // setting that was dropped, or stored in its neighbour's place, therefore shows up. Flags and
    // shorts get the full 32-bit number as well, and it must come back whole.
    int32_t v = -static_cast<int32_t>(f.offset) - 7;
    switch (f.kind) {
      case setting_int32:
      case setting_flag:
      case setting_short:
        (*settings)[f.name] = v;
        std::memcpy(bytes + f.offset, &v, 4);
        break;
      case setting_uint32: {
        // Above the largest signed 32-bit number, so a value squeezed through int32_t on the way
        // would be noticed. Offset 16 gives 0xF0000010, which is 4026531856 in the JSON.
        uint32_t u = 0xF0000000u + f.offset;
        (*settings)[f.name] = u;
        std::memcpy(bytes + f.offset, &u, 4);
        break;
      }
      case setting_text: {
        // Longest text that fits, with a cp1252 character in it.
        std::string text(f.size - 1, 'a' + f.offset % 26);
        // The accented letter is one byte in cp1252 and two in the UTF-8 of the JSON. The
        // description's text is therefore as long as the whole field, yet it must be accepted,
        // since the length that counts is the one after conversion.
        text[0] = static_cast<char>(0xE9);
        (*settings)[f.name] = "\xC3\xA9" + text.substr(1);
        std::memcpy(bytes + f.offset, text.data(), text.size());
        break;
      }
      case setting_array: {
        // The elements differ by 3 while their places differ by 4 bytes: a field at offset 100
        // with 12 bytes holds 100, 103 and 106.
        json a = json::array();
        for (uint32_t i = 0; i < f.size / 4; ++i) {
          int32_t e = static_cast<int32_t>(f.offset + i * 3);
          a.push_back(e);
          std::memcpy(bytes + f.offset + 4 * i, &e, 4);
        }
        (*settings)[f.name] = a;
        break;
      }
      case setting_logfont: {
        // The initializer follows the member order of LogFontA and must agree with the named JSON
        // values below. The face name's 31 letters are copied without a terminator; the empty
        // braces have already zeroed the rest.
        LogFontA font{-12, 5, 6, 7, 700, 1, 2, 3, 4, 5, 6, 7, 8, {}};
        std::memcpy(font.face_name, "Face Name Of Thirty One Letters", 31);
        (*settings)[f.name] = {{"height", -12}, {"width", 5}, {"escapement", 6}, {"orientation", 7},
                               {"weight", 700}, {"italic", 1}, {"underline", 2}, {"strike_out", 3},
                               {"charset", 4}, {"out_precision", 5}, {"clip_precision", 6}, {"quality", 7},
                               {"pitch_and_family", 8}, {"face_name", "Face Name Of Thirty One Letters"}};
        std::memcpy(bytes + f.offset, &font, sizeof(font));
        break;
      }
      case setting_reserved: {
        // Reserved bytes travel as hex text, two digits for each byte. At offset 0 the first three
        // bytes are 00, 25 and 4a; the mask keeps every value to two digits, so the buffer of four
        // is enough.
        std::string hex;
        for (uint32_t i = 0; i < f.size; ++i) {
          char b[4];
          std::snprintf(b, sizeof(b), "%02x", (i * 37 + f.offset) & 0xFF);
          hex += b;
          bytes[f.offset + i] = static_cast<uint8_t>((i * 37 + f.offset) & 0xFF);
        }
        (*settings)[f.name] = hex;
        break;
      }
    }
  }
}

// What must come back. `settings` has to start zeroed, because skipped settings and the ends of
// texts are never written; `slots` holds the cp1252 form of each string under its step name.
struct Expected {
  SettingsRecord settings{};
  std::map<std::string, std::string> slots;
};

// Builds the JSON and fills `expected` in the same pass, so that both come from the same values.
// The counts are still zero in the record when it returns.
json full_description(Expected* expected) {
  json d;
  json settings = json::object();
  every_setting(&settings, &expected->settings);
  d["settings"] = settings;
  json strings = json::object();
  for (int s = 0; s < string_table_step_count; ++s) {
    const StringTableStep& step = string_table_steps[s];
    // Only the steps that hold a single string are filled here. Messages, programs, pages and
    // counted lists have their own sections of the description further down.
    if (step.kind != step_slot && step.kind != step_group_name) continue;
    std::string text = std::string("text of ") + step.name + " \xE2\x82\xAC";  // euro sign: 0x80 in cp1252
    strings[step.name] = text;
    expected->slots[step.name] = std::string("text of ") + step.name + " \x80";
  }
  d["strings"] = strings;
  json messages = json::object();
  for (int k = 0; k < message_count; ++k)
    messages[message_names[k]] = {{"title", "title " + std::to_string(k)}, {"text", "text " + std::to_string(k)}};
  d["messages"] = messages;
  d["programs"] = json::array();
  // Three programs but two pages, so that a mix-up of the two counts cannot go unnoticed.
  for (int i = 0; i < 3; ++i)
    d["programs"].push_back({{"path", "path " + std::to_string(i)}, {"document", "doc " + std::to_string(i)},
                             {"arguments", "args " + std::to_string(i)}});
  d["pages"] = json::array();
  for (int i = 0; i < 2; ++i) {
    std::string n = std::to_string(i);
    d["pages"].push_back({{"title", "title " + n}, {"subtitle", "sub " + n}, {"text", "body " + n},
                          {"help_label", "label " + n}, {"help_file", "help " + n}});
  }
  json lists = json::object();
  for (int s = 0; s < string_table_step_count; ++s) {
    const StringTableStep& step = string_table_steps[s];
    if (step.kind != step_counted_list) continue;
    // Two rows for every counted list, the number fix_counts() relies on. Each row carries its
    // list's name, so strings that slip into the next list are recognised.
    lists[step.name] = {std::string(step.name) + " row 0", std::string(step.name) + " row 1"};
  }
  lists["cabinet_names"] = {"one.cab", "two.cab"};
  d["lists"] = lists;
  return d;
}

// Must match the numbers of rows that full_description() writes: three programs, two pages, and
// two of everything else.
void fix_counts(SettingsRecord* s) {
  s->program_count = 3;
  s->page_count = 2;
  for (int32_t* c : {&s->group_shortcut_count, &s->desktop_shortcut_count, &s->sendto_shortcut_count,
                     &s->start_menu_shortcut_count, &s->startup_shortcut_count, &s->quick_launch_shortcut_count,
                     &s->programs_shortcut_count, &s->taskbar_pin_count, &s->start_menu_pin_count, &s->start_pin_count})
    *c = 2;
  s->cabinet_count = 2;
}

void check_setup_data(const std::vector<uint8_t>& data, const Expected& expected) {
  SetupDataImage image;
  // Fatal, since nothing in the image can be compared after a failed parse. It leaves only this
  // helper, not the test that called it.
  ASSERT_EQ(parse_setup_data_image(data.data(), data.size(), &image), 1);
  for (const SettingField& f : settings_fields) {
    const uint8_t* got = reinterpret_cast<const uint8_t*>(&image.settings) + f.offset;
    const uint8_t* want = reinterpret_cast<const uint8_t*>(&expected.settings) + f.offset;
    // Compares the field's full size, so the bytes after a text's terminator must be zero too.
    // Going field by field names the setting that differs.
    EXPECT_EQ(std::memcmp(got, want, f.size), 0) << "setting " << f.name;
  }
  StringTable table;
  MessageEntry messages[message_count] = {};
  parse_string_table(image.string_table, image.string_table_length, &image.settings, &table, messages);
  for (const auto& [name, text] : expected.slots) {
    const StringTableStep* step = find_string_step(name.c_str());
    ASSERT_NE(step, nullptr);
    // `slot` is a pointer to a member of StringTable, and -> binds tighter than .*, so this reads
    // table.*(step->slot). The check for null above has to stay in front of it.
    EXPECT_EQ(table.*step->slot, text) << "slot " << name;
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(table.program_path[i], "path " + std::to_string(i));
    EXPECT_EQ(table.program_document[i], "doc " + std::to_string(i));
    EXPECT_EQ(table.program_arguments[i], "args " + std::to_string(i));
  }
  for (int i = 0; i < 2; ++i) {
    std::string n = std::to_string(i);
    EXPECT_EQ(table.page_title[i], "title " + n);
    EXPECT_EQ(table.page_subtitle[i], "sub " + n);
    EXPECT_EQ(table.page_text[i], "body " + n);
    EXPECT_EQ(table.page_help_label[i], "label " + n);
    EXPECT_EQ(table.page_help_file[i], "help " + n);
  }
  for (int k = 0; k < message_count; ++k) {
    EXPECT_EQ(messages[k].title, "title " + std::to_string(k));
    EXPECT_EQ(messages[k].text, "text " + std::to_string(k));
  }
  for (int s = 0; s < string_table_step_count; ++s) {
    const StringTableStep& step = string_table_steps[s];
    if (step.kind != step_counted_list) continue;
    EXPECT_EQ(table.*step.slot, std::string(step.name) + " row 0");
    // The slot leads to the list's first row only; the second is reached by stepping on from it
    // with next_table_string().
    EXPECT_EQ(next_table_string(&table, table.*step.slot), std::string(step.name) + " row 1");
  }
  // Both sides are C strings here, so STREQ is needed: EXPECT_EQ would compare the pointers.
  EXPECT_STREQ(table.cabinet_names, "one.cab");
  EXPECT_STREQ(next_table_string(&table, table.cabinet_names), "two.cab");
}

// The full description read into `model`, with what must come back.
void read_full_description(Expected* expected, PackageModel* model) {
  json description = full_description(expected);
  // The counts go only into the expected record and not into the JSON, so the reader has to work
  // them out from the rows.
  fix_counts(&expected->settings);
  std::string error;
  // dump() throws on text that is not valid UTF-8, which is why the cp1252 bytes may appear in
  // `expected` but never in the description.
  ASSERT_EQ(read_package_description(description.dump(), ".", model, &error), 1) << error;
}

TEST(RoundTrip, EverySettingAndSlotComesBack) {
  Expected expected;
  PackageModel model;
  // An ASSERT inside a helper returns from the helper alone. This macro ends the test as well, so
  // that a model which could not be read isn't used.
  ASSERT_NO_FATAL_FAILURE(read_full_description(&expected, &model));
  check_setup_data(setup_data_bytes(model), expected);
}

TEST(RoundTrip, ThroughAPackedProgram) {
#if !defined(PENDREL_TINY_EXE)
  GTEST_SKIP() << "MinGW is not installed: no test program";
#else
  Expected expected;
  PackageModel model;
  ASSERT_NO_FATAL_FAILURE(read_full_description(&expected, &model));
  std::string error;
  std::vector<uint8_t> program;
  ASSERT_EQ(build_package(model, read_bytes(PENDREL_TINY_EXE), &program, &error), 1) << error;
  std::vector<uint8_t> data;
  ASSERT_EQ(extract_setup_data_bytes(program, &data, &error), 1) << error;
  // The bytes taken out of the program must equal those made directly from the model. The parse
  // that follows then names the setting or slot if something else is wrong.
  EXPECT_EQ(data, setup_data_bytes(model));
  check_setup_data(data, expected);
#endif
}

}  // namespace
