// A test host for the messages: builds the message table and the captions
// directly from example texts, shows one entry with show_message and prints
// what the caller gets back, so that end-to-end tests can drive every entry
// without a setup package.
//
//   message_host INDEX [--number N] [--path TEXT] [--volume N] [--title TEXT]
//                [--text TEXT] [--empty-title] [--bottom-right]
//                [--font FACE,HEIGHT[,WEIGHT]]
//
// --volume N shows the entry with its text formatted with N by the caller
// (the one-call text replacement of the volume request). Prints answer=,
// restart_now=, message_path= and exits with the answer as its code.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/win32/run_state.h"
#include "ui/message_format.h"
#include "ui/message_layout.h"
#include "ui/win32/show_message.h"
#include "ui/win32/window_layout.h"

namespace {

// Serves both as the prefix of the titles marked after_product and as run_strings.product_name, so
// the two always agree.
const char product[] = "Example Product";

// Titles that start with the product name (" - Request", " - Error") are
// written as a suffix here and prefixed below.
struct ExampleText {
  const char* title;
  // True puts the product name in front of the title: " - Request" becomes "Example Product -
  // Request". False leaves the title as written.
  bool after_product;
  const char* text;
};

// A row's position is its message index, so rows must stay in order, and the two empty rows hold
// their places to keep later indexes right. A list shorter than message_count would still compile
// but leave null titles, from which fill_messages cannot build a std::string.
const ExampleText examples[message_count] = {
    {"Confirm", false, "%s has not been setup. Are you sure you want to exit?"},
    {" - Request", true,
     "The file indicated below already exists.  Press \"Yes\" if you want to overwrite the file.  "
     "Press \"No\" if you don't want to overwrite the file.  Press \"Cancel\" if you want to stop "
     "extracting  items."},
    {" - Request", true,
     "The file indicated below already exists and is Read-Only.  Press \"Yes\" if you want to "
     "overwrite the file.  Press \"No\" if you don't want to overwrite the file.  Press \"Cancel\" if "
     "you want to stop extracting  items."},
    {" - Request", true,
     "The file indicated below has an earlier version number or date than the one already on your "
     "system.  Press \"Yes\" if you want to replace the file.  Press \"No\" if you don't want to "
     "replace the file.  Press \"Cancel\" if you want to stop extracting  items."},
    {" - Error", true,
     "The path indicated below could not be created or does not already exist.  Try specifying a "
     "different path."},
    {" - Error", true, "The file indicated below could not be overwritten."},
    {" - Error", true, "The file indicated below is a Read-Only file and could not be overwritten."},
    {"Pendrel - Error", false,
     "The custom registry information file that was supposed to be merged with the system registry "
     "could not be found.  Please contact your software provider for help."},
    {" - Error", true,
     "The item indicated in the field below could not be registered.  Please contact your software "
     "provider for help."},
    {" - Error", true,
     "Your system does not have enough available memory to successfully extract the items from this "
     "Self-Extracting zip file.  Please contact your software provider for help."},
    {"", false, ""},
    {" - Error", true,
     "The file indicated below could not be extracted.  It may already be in use by the system or "
     "locked by another application. It will be skipped."},
    {" - Error", true,
     "While extracting items there wasn't enough room on the destination drive.  You may need to "
     "remove some files before you can extract all of the items."},
    {"", false, ""},
    {" - Error", true, "An error occurred while attempting to install shortcuts."},
    {" - Request", true, "One or more files were installed that require your system to be restarted."},
    {"Error", false, "Setup has internal error %u. Please contact your software provider for help."},
    {"Error", false,
     "This installation is only for 64-bit Windows. Please contact your software provider for help."},
    {"No Program Selected", false, "Please select program to install."},
    {" - Request", true, "Please insert Volume Number %d into the removable drive."},
    {" - Error", true, "You have inserted the wrong Volume.  Please check the media and try again."},
    {" - Error", true,
     "The disk is not ready for access.  Please check to make sure that the media is write enabled "
     "and properly inserted into the drive."},
};

// Static storage keeps the c_str() pointers handed to set_message valid until the process ends.
// Changing an element after fill_messages could invalidate its pointer.
std::string titles[message_count];
// message_path points here once --path is given, so the buffer has to outlive the option loop.
// Longer paths are cut to MAX_PATH - 1 characters.
char path_buffer[MAX_PATH];
char volume_text[message_number_capacity];

void fill_captions() {
  // Captions differ from the template's own texts, so a test sees that they
  // come from the table.
  run_strings.product_name = product;
  run_strings.caption_ok = "&OK";
  run_strings.caption_cancel = "&Cancel";
  run_strings.caption_ignore = "&Ignore";
  run_strings.caption_yes = "&Yes";
  run_strings.caption_no = "&No";
  run_strings.caption_browse = "&Browse...";
  run_strings.caption_yes_to_all = "Yes to &All";
  run_strings.caption_restart_now = "&Restart now";
  run_strings.caption_restart_later = "Restart &later";
}

// Runs after fill_captions, because the exit confirmation takes its argument from
// run_strings.product_name, which is set there.
void fill_messages() {
  for (int i = 0; i < message_count; ++i) {
    titles[i] = examples[i].after_product ? std::string(product) + examples[i].title : examples[i].title;
    set_message(message_table, i, titles[i].c_str(), examples[i].text);
  }
  message_table[message_confirm_exit].argument = run_strings.product_name;
}

// "FACE,HEIGHT[,WEIGHT]" into the settings' custom font.
bool parse_font(const char* text) {
  // The first comma ends the face name, so a face containing a comma cannot be given.
  const char* comma = std::strchr(text, ',');
  if (comma == nullptr) return false;
  size_t face_length = static_cast<size_t>(comma - text);
  // A face as long as the field is refused too, since the terminator needs the last byte.
  if (face_length >= sizeof(run_settings.custom_font.face_name)) return false;
  std::memcpy(run_settings.custom_font.face_name, text, face_length);
  run_settings.custom_font.face_name[face_length] = '\0';
  char* end = nullptr;
  // For "Arial,-16,700" this stores -16 and leaves end on the second comma; the next line then
  // stores 700 and moves end to the terminator. With no digits after the comma the height becomes
  // 0.
  run_settings.custom_font.height = static_cast<int32_t>(std::strtol(comma + 1, &end, 10));
  // Without a third part the weight already in the settings stays.
  if (*end == ',') run_settings.custom_font.weight = static_cast<int32_t>(std::strtol(end + 1, &end, 10));
  run_settings.use_custom_font = 1;
  // Trailing characters make the parse fail, but by then the settings are already changed. That
  // does no harm here, as the caller exits on false.
  return *end == '\0';
}

int usage() {
  std::printf("usage: message_host INDEX [--number N] [--path TEXT] [--volume N] [--title TEXT] "
              "[--text TEXT] [--empty-title] [--bottom-right] [--font FACE,HEIGHT[,WEIGHT]]\n");
  return 100;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc < 2) return usage();
  int index = std::atoi(argv[1]);
  if (index < 0 || index >= message_count) return usage();
  fill_captions();
  fill_messages();

  uint32_t number = 0;
  bool volume = false;
  uint32_t volume_number = 0;
  const char* title = nullptr;
  const char* text = nullptr;
  for (int i = 2; i < argc; ++i) {
    std::string option = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (option == "--empty-title") {
      title = "";
    } else if (option == "--bottom-right") {
      run_settings.place_windows_bottom_right = 1;
    } else if (value == nullptr) {
      return usage();
    } else {
      ++i;
      if (option == "--number") {
        number = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
      } else if (option == "--path") {
        std::snprintf(path_buffer, sizeof(path_buffer), "%s", value);
        message_path = path_buffer;
      } else if (option == "--volume") {
        volume = true;
        volume_number = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
      } else if (option == "--title") {
        title = value;
      } else if (option == "--text") {
        text = value;
      } else if (option == "--font") {
        if (!parse_font(value)) return usage();
      } else {
        return usage();
      }
    }
  }
  if (title != nullptr || text != nullptr)
    set_message(message_table, index, title != nullptr ? title : message_table[index].title,
                text != nullptr ? text : message_table[index].text);

  main_window = GetDesktopWindow();
  custom_font_handle = create_custom_font(&run_settings);

  int answer;
  bool restart_now = false;
  if (index == message_restart_request) {
    answer = show_restart_request(main_window, &restart_now);
  } else if (volume) {
    const char* own_text = message_table[index].text;
    format_with_number(volume_text, sizeof(volume_text), own_text, volume_number);
    answer = show_message_with_text(index, main_window, volume_text);
    std::printf("text_restored=%d\n", message_table[index].text == own_text ? 1 : 0);
  } else {
    answer = show_message(index, main_window, number);
  }
  std::printf("answer=%d\n", answer);
  std::printf("restart_now=%d\n", restart_now ? 1 : 0);
  std::printf("message_path=%s\n", message_path != nullptr ? message_path : "(none)");
  if (custom_font_handle != nullptr) DeleteObject(custom_font_handle);
  return answer;
}
