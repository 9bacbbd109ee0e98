#include "builder/description_entries.h"

#include <iterator>

#include "builder/byte_append.h"
#include "builder/description_checks.h"
#include "builder/description_settings.h"

namespace description {

namespace {

// The index of a message named by its name or its number, or -1.
int message_index(const std::string& key) {
  // The number is compared as text, so it must be in plain form: "0" finds the first message, but
  // "00" is not read as a number.
  for (int k = 0; k < message_count; ++k)
    if (key == message_names[k] || key == std::to_string(k)) return k;
  return -1;
}

// A key of an entry that stands for one element of an array setting.
struct ElementKey {
  // For example, "wait" of the program at index 2 goes to element 2 of program_wait.
  const char* key;
  const char* array;
};

void set_elements(Reader* r, const json& e, const std::string& p, size_t index, const ElementKey* keys, size_t count) {
  // A key the entry leaves out is not written, so its array element keeps the value it had.
  for (size_t k = 0; k < count; ++k)
    if (e.contains(keys[k].key))
      set_element(r, keys[k].array, static_cast<uint32_t>(index), e[keys[k].key], join(p, keys[k].key));
}

// The text of a string key of an entry, or empty when absent.
std::string entry_text(Reader* r, const json& e, const std::string& p, const char* key) {
  // An absent key and an empty string give the same result, so the record cannot tell them apart
  // later.
  return e.contains(key) ? ansi(r, e[key], join(p, key)) : std::string();
}

}  // namespace

void read_strings(Reader* r, const json& j, const std::string& path) {
  expect_object(j, path);
  for (auto it = j.begin(); it != j.end(); ++it) {
    std::string p = join(path, it.key());
    const StringTableStep* step = find_string_step(it.key().c_str());
    // A slot that exists but is of another kind gets its own message, which points to the sections
    // that fill it.
    if (step == nullptr || (step->kind != step_slot && step->kind != step_group_name))
      fail(p, step ? "not a single-string slot: give it under /lists or /pages" : "unknown string-table slot (pendrel-pack --slots lists them)");
    // The slots are one map shared with the lists, so a slot that is already filled is refused
    // here and not overwritten.
    if (r->model->slots.count(it.key())) fail(p, "also given under /lists");
    r->model->slots[it.key()] = ansi(r, it.value(), p);
  }
}

void read_messages(Reader* r, const json& j, const std::string& path) {
  expect_object(j, path);
  for (auto it = j.begin(); it != j.end(); ++it) {
    std::string p = join(path, it.key());
    int index = message_index(it.key());
    if (index < 0)
      fail(p, std::string("unknown message (names: ") + message_names[0] + " ... " + message_names[message_count - 1] +
                  ", or 0-" + std::to_string(message_count - 1) + ")");
    const json& m = expect_object(it.value(), p);
    check_keys(m, p, {"title", "text"});
    MessageText& message = r->model->messages[index];
    if (m.contains("title")) message.title = ansi(r, m["title"], join(p, "title")), message.title_given = true;
    if (m.contains("text")) message.text = ansi(r, m["text"], join(p, "text")), message.text_given = true;
  }
}

void read_programs(Reader* r, const json& j, const std::string& path) {
  expect_array(j, path);
  // This comes before the loop because each index is also an element number in the program arrays.
  if (j.size() > static_cast<size_t>(program_capacity))
    fail(path, "at most " + std::to_string(program_capacity) + " program entries");
  static const ElementKey numbers[] = {
      {"use_batch", "program_use_batch"},         {"show_command", "program_show_command"},
      {"wait", "program_wait"},                   {"install_condition", "program_install_condition"},
      {"os_condition", "program_os_condition"},   {"before_install", "program_before_install"},
      {"embedded", "program_embedded"}};
  for (size_t i = 0; i < j.size(); ++i) {
    std::string p = join(path, i);
    const json& e = expect_object(j[i], p);
    check_keys(e, p, {"path", "document", "arguments", "use_batch", "show_command", "wait", "install_condition",
                      "os_condition", "before_install", "embedded"});
    ProgramStrings s;
    s.path = entry_text(r, e, p, "path");
    // Only the path is checked for folder tokens; document and arguments are taken as they are. An
    // absent path is empty, holds no '<' and passes.
    check_folder_tokens(r, s.path, join(p, "path"), token_use_general, unknown_token_fails);
    s.document = entry_text(r, e, p, "document");
    s.arguments = entry_text(r, e, p, "arguments");
    // The numbers go to element i, while push_back decides the place of the strings, so the two
    // agree only if programs is empty when the loop starts.
    set_elements(r, e, p, i, numbers, std::size(numbers));
    r->model->programs.push_back(s);
  }
}

void append_page_document(std::string* documents, const std::string& data) {
  // The data "abc" becomes 03 00 00 00 61 62 63, and empty data still makes a record of four zero
  // bytes. Nothing pads or ends a record, so the next one can be found only through this length.
  append_le32(documents, static_cast<uint32_t>(data.size()));
  *documents += data;
}

void read_pages(Reader* r, const json& j, const std::string& path, std::string* documents) {
  expect_array(j, path);
  if (j.size() > static_cast<size_t>(page_capacity)) fail(path, "at most " + std::to_string(page_capacity) + " pages");
  static const ElementKey numbers[] = {{"type", "page_type"},
                                       {"text_generated", "page_text_generated"},
                                       {"text_is_rtf", "page_text_is_rtf"},
                                       {"text_white", "page_text_white"},
                                       {"no_back", "page_no_back"}};
  for (size_t i = 0; i < j.size(); ++i) {
    std::string p = join(path, i);
    const json& e = expect_object(j[i], p);
    check_keys(e, p, {"title", "subtitle", "text", "help_label", "help_file", "type", "text_generated",
                      "text_is_rtf", "text_white", "no_back", "document"});
    PageStrings s;
    s.title = entry_text(r, e, p, "title");
    s.subtitle = entry_text(r, e, p, "subtitle");
    s.text = entry_text(r, e, p, "text");
    s.help_label = entry_text(r, e, p, "help_label");
    s.help_file = entry_text(r, e, p, "help_file");
    set_elements(r, e, p, i, numbers, std::size(numbers));
    // A page without a document adds no record, so a record's place in the block counts only the
    // pages that have one.
    if (e.contains("document")) append_page_document(documents, byte_source(r, e["document"], join(p, "document")));
    r->model->pages.push_back(s);
  }
}

}  // namespace description
