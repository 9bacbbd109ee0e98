// The builder's texts for the messages and captions a description leaves
// out: every message a run can show has words, with the placeholder the
// stub fills in where it fills one in, and they reach the setup data only
// where the description gives nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/setup_data.h"
#include "builder/default_texts.h"
#include "builder/package_description.h"
#include "tests/native/builder/test_util.h"
#include "ui/message_format.h"

namespace {

// The '%' conversions of a text, in order ("%s", "%u", ...).
std::string placeholders(const char* text) {
  std::string out;
  for (const char* p = std::strchr(text, '%'); p != nullptr; p = std::strchr(p + 2, '%')) {
    out += std::string(p, p[1] != '\0' ? 2 : 1);
    if (p[1] == '\0') break;
  }
  return out;
}

TEST(DefaultTexts, EveryMessageTheStubCanShowHasWordsAndItsPlaceholder) {
  for (int k = 0; k < message_count; ++k) {
    const char* text = default_message_text(k);
    const std::string title = default_message_title(k, "Example");
    SCOPED_TRACE(message_names[k]);
    if (k == message_13) {  // no run shows it
      EXPECT_STREQ(text, "");
      EXPECT_EQ(title, "");
      continue;
    }
    EXPECT_GT(std::strlen(text), 20u);
    // The notice after the user's own cancel stays silent unless worded.
    EXPECT_EQ(title.empty(), k == message_extraction_aborted);
    const char* wanted = k == message_confirm_exit ? "%s" : k == message_internal_error ? "%u"
                         : k == message_insert_volume ? "%d" : "";
    EXPECT_EQ(placeholders(text), wanted);
  }
  // Through the stub's own formatting.
  char out[message_text_capacity];
  format_with_argument(out, sizeof out, default_message_text(message_confirm_exit), "Example");
  EXPECT_EQ(std::string(out).rfind("Example has not been set up.", 0), 0u) << out;
  format_with_number(out, message_number_capacity, default_message_text(message_internal_error), 201);
  EXPECT_NE(std::strstr(out, "internal error 201."), nullptr) << out;
  format_with_number(out, message_number_capacity, default_message_text(message_insert_volume), 2);
  EXPECT_NE(std::strstr(out, "volume 2 "), nullptr) << out;
}

TEST(DefaultTexts, TitlesNameTheProduct) {
  const struct {
    int index;
    const char* product;
    const char* title;
  } cases[] = {
      {message_restart_request, "Example", "Example - Request"},
      {message_file_exists, "Example", "Example - Request"},
      {message_insert_volume, "Example", "Example - Request"},
      {message_disk_full, "Example", "Example - Error"},
      {message_restart_request, "", "Setup - Request"},
      {message_confirm_exit, "Example", "Confirm"},
      {message_internal_error, "Example", "Error"},
      {message_no_program_selected, "", "No Program Selected"},
  };
  for (const auto& c : cases) EXPECT_EQ(default_message_title(c.index, c.product), c.title) << message_names[c.index];
}

// The messages as the stub reads them from the setup data of `description`.
struct Loaded {
  StringTable table;
  MessageEntry messages[message_count];
  std::vector<uint8_t> data;
};

void load(const std::string& description, Loaded* out) {
  PackageModel model;
  std::string error;
  ASSERT_EQ(read_package_description(description, PENDREL_TEST_TMP, &model, &error), 1) << error;
  out->data = setup_data_bytes(model);
  SetupDataImage image;
  ASSERT_EQ(parse_setup_data_image(out->data.data(), out->data.size(), &image), 1);
  std::memset(out->messages, 0, sizeof out->messages);
  parse_string_table(image.string_table, image.string_table_length, &image.settings, &out->table, out->messages);
}

TEST(DefaultTexts, FillOnlyWhatTheDescriptionLeavesOut) {
  Loaded p;
  load(R"j({"strings": {"product_name": "Example", "caption_ok": "&Okay", "caption_no": ""},
           "messages": {"file_exists": {"title": ""},
                        "disk_full": {"title": "Full"},
                        "wrong_volume": {"text": ""},
                        "confirm_exit": {"title": "Leave", "text": "Leave %s?"}}})j", &p);
  // Left out: the builder's words, shown.
  const MessageEntry& restart = p.messages[message_restart_request];
  EXPECT_STREQ(restart.title, "Example - Request");
  EXPECT_STREQ(restart.text, default_message_text(message_restart_request));
  EXPECT_STREQ(p.table.caption_restart_now, "Restart &Now");
  EXPECT_STREQ(p.table.caption_restart_later, "Restart &Later");
  EXPECT_STREQ(p.table.caption_cancel, "Cancel");
  EXPECT_EQ(p.messages[message_internal_error].message_state, message_shown);
  EXPECT_EQ(p.messages[message_extraction_aborted].message_state, message_suppressed);
  // Given, even empty: as given. An empty title still keeps a message unseen.
  EXPECT_STREQ(p.table.caption_ok, "&Okay");
  EXPECT_STREQ(p.table.caption_no, "");
  EXPECT_EQ(p.messages[message_file_exists].message_state, message_suppressed);
  EXPECT_STREQ(p.messages[message_disk_full].title, "Full");
  EXPECT_STREQ(p.messages[message_disk_full].text, default_message_text(message_disk_full));
  EXPECT_STREQ(p.messages[message_wrong_volume].title, "Example - Error");
  EXPECT_STREQ(p.messages[message_wrong_volume].text, "");
  EXPECT_STREQ(p.messages[message_confirm_exit].text, "Leave %s?");
  // The listing's marks follow the same texts.
  EXPECT_TRUE(is_default_message_title(message_restart_request, "Example", restart.title));
  EXPECT_TRUE(is_default_message_text(message_restart_request, restart.text));
  EXPECT_FALSE(is_default_message_title(message_disk_full, "Example", "Full"));
  EXPECT_FALSE(is_default_message_text(message_wrong_volume, ""));
  EXPECT_TRUE(is_default_caption("caption_restart_now", "Restart &Now"));
  EXPECT_FALSE(is_default_caption("caption_ok", "&Okay"));
  EXPECT_FALSE(is_default_caption("product_name", "OK"));
}

}  // namespace
