// The message table's layout and the decisions taken from it: how each entry
// is shown, which buttons in which order, which text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/setup_data.h"
#include "ui/message_layout.h"

namespace {

// Gives each test its own writable copy of the layout, so changing a title, text or argument in
// one test leaves message_layout and the other tests as they were.
struct Table {
  MessageEntry entries[message_count];
  Table() {
    for (int i = 0; i < message_count; ++i) {
      entries[i] = message_layout[i];
      // The title must not be empty: most entries count as not shown without one, which would hide
      // the kind of display the layout itself asks for.
      set_message(entries, i, "Title", "Text");
    }
  }
};

// One letter per entry: D request dialog, B message box, - not shown.
std::string shown_as_column(const MessageEntry* table) {
  // The letter at position i belongs to entry i. A value that none of the cases covers would add
  // no letter, so the string would come out short and the comparison would fail.
  std::string column;
  for (int i = 0; i < message_count; ++i) {
    switch (message_shown_as(table, i)) {
      case message_as_dialog: column += 'D'; break;
      case message_as_box: column += 'B'; break;
      case message_not_shown: column += '-'; break;
    }
  }
  return column;
}

TEST(MessageLayout, EachEntryIsShownAsTheTableSays) {
  Table t;
  //         0         1         2
  //         0123456789012345678901
  EXPECT_EQ(shown_as_column(t.entries), "BDDDDDDBDBBDBBBDBBBDBB");
  // The indices just below and just above the table, and a missing table, are answered with "not
  // shown" instead of being read.
  EXPECT_EQ(message_shown_as(t.entries, -1), message_not_shown);
  EXPECT_EQ(message_shown_as(t.entries, message_count), message_not_shown);
  EXPECT_EQ(message_shown_as(nullptr, 0), message_not_shown);
}

TEST(MessageLayout, EmptyTitlesSuppressAllButFourteenAndFifteen) {
  Table t;
  for (int i = 0; i < message_count; ++i) set_message(t.entries, i, "", "Text");
  EXPECT_EQ(shown_as_column(t.entries), "--------------BD------");
  // Null pointers are stored as empty strings, so code that reads title or text may treat them as
  // C strings without a null check.
  set_message(t.entries, message_file_newer_exists, nullptr, nullptr);
  EXPECT_STREQ(t.entries[message_file_newer_exists].title, "");
  EXPECT_STREQ(t.entries[message_file_newer_exists].text, "");
  // Suppressing an entry loses nothing but its words: with a title again it is back to being a
  // dialog, as in the layout.
  set_message(t.entries, message_file_newer_exists, "Back", "Again");
  EXPECT_EQ(message_shown_as(t.entries, message_file_newer_exists), message_as_dialog);
  set_message(t.entries, message_count, "", "");  // ignored, no write outside
  set_message(t.entries, -1, "", "");
}

TEST(MessageLayout, MessageBoxKinds) {
  // The dialog entries are asked as well, although their answer is not used, because kinds[i] must
  // stay the letter of entry i. Skipping them would shift every later letter.
  std::string kinds;
  for (int i = 0; i < message_count; ++i) {
    switch (message_box_kind(&message_layout[i])) {
      case box_ok: kinds += 'o'; break;
      case box_ok_cancel: kinds += 'c'; break;
      case box_yes_no: kinds += 'y'; break;
    }
  }
  // Only the message-box entries matter: the exit question Yes/No, the
  // volume errors OK/Cancel.
  EXPECT_EQ(kinds[message_confirm_exit], 'y');
  for (int i : {message_registry_file_missing, message_out_of_memory, message_extraction_aborted,
                message_disk_full, message_13, message_shortcut_failed, message_internal_error,
                message_needs_64bit_windows, message_no_program_selected})
    EXPECT_EQ(kinds[i], 'o') << i;
  // The substring runs to the end of the table, so this also demands that the volume errors are
  // the last two entries. With 22 entries they are 20 and 21.
  EXPECT_EQ(kinds.substr(message_wrong_volume), "cc");
  static_assert(message_wrong_volume + 2 == message_count && message_disk_not_ready == message_count - 1);
}

// The buttons of an entry as "answer:caption slot name" left to right.
std::string buttons_of(const MessageEntry* entry) {
  // Each caption slot holds its own name, so the result shows which slot a button takes its
  // caption from, whatever the wording in a real string table.
  StringTable names{};
  names.caption_ok = "ok";
  names.caption_yes = "yes";
  names.caption_yes_to_all = "yes_to_all";
  names.caption_no = "no";
  names.caption_cancel = "cancel";
  names.caption_ignore = "ignore";
  MessageButton buttons[message_button_capacity];
  // Only the first count places are filled, and the loop below reads no further.
  int count = message_buttons(entry, buttons);
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (!out.empty()) out += ' ';
    // The caption of a button is a pointer to a StringTable member, applied here to names. Answer
    // 6 with caption_yes gives "6:yes".
    out += std::to_string(buttons[i].answer) + ":" + names.*buttons[i].caption;
  }
  return out;
}

TEST(MessageLayout, ButtonsFillLeftToRightInFlagOrder) {
  // The answers 1, 2, 5, 6 and 7 are the Win32 values IDOK, IDCANCEL, IDIGNORE, IDYES and IDNO.
  // Yes to all has no such value and uses 103.
  const struct {
    int index;
    const char* buttons;
  } cases[] = {
      {message_confirm_exit, "6:yes 7:no"},
      {message_file_exists, "6:yes 103:yes_to_all 7:no 2:cancel"},
      {message_file_exists_read_only, "6:yes 103:yes_to_all 7:no 2:cancel"},
      {message_file_newer_exists, "6:yes 103:yes_to_all 7:no 2:cancel"},
      {message_path_not_created, "1:ok"},
      {message_file_not_extracted, "1:ok 2:cancel"},
      {message_restart_request, "1:ok 2:cancel"},
      {message_insert_volume, "1:ok 2:cancel"},
  };
  for (const auto& c : cases) EXPECT_EQ(buttons_of(&message_layout[c.index]), c.buttons) << c.index;
  // No entry of the layout offers Ignore, so its place in the order can only be tested on the
  // made-up entries below.
  for (const MessageEntry& entry : message_layout) EXPECT_EQ(entry.offer_ignore, 0);

  // The file question already offers four buttons. OK and Ignore make six, and since places are
  // given out in flag order, Cancel and Ignore are the two that fall off the end.
  MessageEntry everything = message_layout[message_file_exists];
  everything.offer_ok = everything.offer_ignore = 1;
  EXPECT_EQ(buttons_of(&everything), "1:ok 6:yes 103:yes_to_all 7:no");  // four places
  MessageEntry ignore_only{};
  ignore_only.offer_ignore = 1;
  EXPECT_EQ(buttons_of(&ignore_only), "5:ignore");
}

TEST(MessageLayout, MessageBoxText) {
  Table t;
  char out[message_text_capacity];

  // The argument takes the place of %s. The number 99 is passed too but must leave no trace, as
  // this text has no place for it.
  t.entries[message_confirm_exit].text = "%s has not been setup. Are you sure you want to exit?";
  t.entries[message_confirm_exit].argument = "Example";
  message_box_text(&t.entries[message_confirm_exit], 99, out);
  EXPECT_STREQ(out, "Example has not been setup. Are you sure you want to exit?");

  t.entries[message_internal_error].text =
      "Setup has internal error %u. Please contact your software provider for help.";
  message_box_text(&t.entries[message_internal_error], 201, out);
  EXPECT_STREQ(out, "Setup has internal error 201. Please contact your software provider for help.");
  // An entry that formats a number may have a text without %u, which then comes out unchanged.
  t.entries[message_internal_error].text = "Setup has an internal error.";
  message_box_text(&t.entries[message_internal_error], 201, out);
  EXPECT_STREQ(out, "Setup has an internal error.");

  // Without format_number or an argument the text is shown as it stands.
  t.entries[message_wrong_volume].text = "50% done, %u %s %d";
  message_box_text(&t.entries[message_wrong_volume], 201, out);
  EXPECT_STREQ(out, "50% done, %u %s %d");

  // A number text is cut to its own, shorter buffer.
  std::string long_number_text = std::string(700, 'n') + "%u";
  // The entry keeps only the pointer, so the string must outlive the calls that use it. The 700
  // letters exceed the number buffer, so the cut comes before %u is reached, and the returned
  // length leaves out the terminator.
  t.entries[message_internal_error].text = long_number_text.c_str();
  EXPECT_EQ(message_box_text(&t.entries[message_internal_error], 1, out), message_number_capacity - 1);
  EXPECT_EQ(std::string(out), std::string(message_number_capacity - 1, 'n'));
  std::string long_text(700, 't');
  t.entries[message_wrong_volume].text = long_text.c_str();
  // An entry without a number gets the full text buffer. Together with the check above this keeps
  // the two limits apart.
  EXPECT_EQ(message_box_text(&t.entries[message_wrong_volume], 1, out), message_text_capacity - 1);
}

TEST(MessageLayout, DialogTextUsesOnlyTheArgument) {
  MessageEntry entry = message_layout[message_insert_volume];
  // The function is given no number, so %d has to stay in the text as it is.
  entry.text = "Please insert Volume Number %d into the removable drive.";
  char out[message_text_capacity];
  message_dialog_text(&entry, out);
  EXPECT_STREQ(out, entry.text);
  entry.text = "%s - file";
  entry.argument = "Product";
  message_dialog_text(&entry, out);
  EXPECT_STREQ(out, "Product - file");
}

}  // namespace

namespace {

// A quiet run answers every entry itself: OK to the restart question, Cancel
// where it is offered (a retry would ask for ever), else the first button.
TEST(MessageLayout, UnattendedAnswers) {
  Table t;
  std::string answers;
  // Each answer here is one digit and a blank, so entry i stands at character 2 * i. Entry 0
  // offers Yes and No but no Cancel and gives its first button, 6.
  for (int i = 0; i < message_count; ++i) answers += std::to_string(unattended_answer(t.entries, i)) + " ";
  //         0 1 2 3 4 5 6 7 8 9 10  12  14  16  18  20
  EXPECT_EQ(answers, "6 2 2 2 1 1 1 1 1 1 1 2 1 1 1 1 1 1 1 2 2 2 ");
  // The restart question's OK whatever its buttons; a suppressed entry's OK.
  EXPECT_EQ(t.entries[message_restart_request].offer_ok, 1);
  // Entry 20 answered 2 above. Without a title it is not shown, and the answer turns into OK, as
  // it does for an index past the end.
  set_message(t.entries, message_wrong_volume, "", "");
  EXPECT_EQ(unattended_answer(t.entries, message_wrong_volume), answer_ok);
  EXPECT_EQ(unattended_answer(t.entries, message_count), answer_ok);
}

}  // namespace
