#include "builder/default_texts.h"

#include <cstring>

#include "builder/package_model.h"

namespace {

// How a default title is made.
enum TitleKind { title_none, title_request, title_error, title_fixed };

struct DefaultMessage {
  TitleKind kind;
  const char* title;  // title_fixed only
  const char* text;
};

// clang-format off
const DefaultMessage default_messages[message_count] = {
    /* confirm_exit */ {title_fixed, "Confirm", "%s has not been set up. Are you sure you want to exit?"},
    /* file_exists */ {title_request, nullptr,
        "The file below already exists. Press Yes to overwrite it, Yes To All to overwrite it and every other "
        "file that already exists, No to keep it, or Cancel to stop installing."},
    /* file_exists_read_only */ {title_request, nullptr,
        "The file below already exists and is read-only. Press Yes to overwrite it, Yes To All to overwrite it "
        "and every other file that already exists, No to keep it, or Cancel to stop installing."},
    /* file_newer_exists */ {title_request, nullptr,
        "The file below is newer on your system than the one in this package (a later version or date). Press "
        "Yes to replace it anyway, Yes To All to replace it and every other file that already exists, No to keep "
        "it, or Cancel to stop installing."},
    /* path_not_created */ {title_error, nullptr,
        "The folder below could not be created. Try a different folder."},
    /* file_not_overwritten */ {title_error, nullptr, "The file below could not be overwritten."},
    /* read_only_not_overwritten */ {title_error, nullptr,
        "The file below is read-only and could not be overwritten."},
    /* registry_file_missing */ {title_error, nullptr,
        "The registry information that was to be added to the system registry could not be found. Please "
        "contact your software provider for help."},
    /* registration_failed */ {title_error, nullptr,
        "The item below could not be registered. Please contact your software provider for help."},
    /* out_of_memory */ {title_error, nullptr,
        "Your system does not have enough memory to extract the files of this setup program. Please contact "
        "your software provider for help."},
    /* extraction_aborted */ {title_none, nullptr, "The extraction of the files was stopped."},
    /* file_not_extracted */ {title_error, nullptr,
        "The file below could not be extracted. It may be in use by the system or locked by another program."},
    /* disk_full */ {title_error, nullptr,
        "There is not enough room on the destination drive for all of the files. Remove some files to make "
        "room, then try again."},
    /* message_13 */ {title_none, nullptr, ""},
    /* shortcut_failed */ {title_error, nullptr, "An error occurred while the shortcuts were being installed."},
    /* restart_request */ {title_request, nullptr,
        "Some of the installed files need your system to be restarted before they can be used."},
    /* internal_error */ {title_fixed, "Error",
        "Setup has internal error %u. Please contact your software provider for help."},
    /* needs_64bit_windows */ {title_fixed, "Error",
        "This installation is only for 64-bit Windows. Please contact your software provider for help."},
    /* no_program_selected */ {title_fixed, "No Program Selected", "Please select a program to install."},
    /* insert_volume */ {title_request, nullptr, "Please insert volume %d into the removable drive."},
    /* wrong_volume */ {title_error, nullptr,
        "You have inserted the wrong volume. Please check the media and try again."},
    /* disk_not_ready */ {title_error, nullptr,
        "The disk is not ready. Please make sure that the media is inserted properly and is not write-protected."},
};

const struct {
  const char* slot;
  const char* text;
} default_captions[] = {
    {"caption_ok", "OK"},
    {"caption_cancel", "Cancel"},
    {"caption_yes", "&Yes"},
    {"caption_no", "&No"},
    {"caption_yes_to_all", "Yes To &All"},
    {"caption_ignore", "&Ignore"},
    {"caption_browse", "&Browse..."},
    {"caption_restart_now", "Restart &Now"},
    {"caption_restart_later", "Restart &Later"},
};
// clang-format on

bool valid(int index) { return index >= 0 && index < message_count; }

std::string product_of(const PackageModel& model) {
  const auto it = model.slots.find("product_name");
  return it != model.slots.end() ? it->second : std::string();
}

}  // namespace

std::string default_message_title(int index, const std::string& product) {
  if (!valid(index)) return std::string();
  const DefaultMessage& m = default_messages[index];
  const std::string name = product.empty() ? "Setup" : product;
  switch (m.kind) {
    case title_none: return std::string();
    case title_request: return name + " - Request";
    case title_error: return name + " - Error";
    case title_fixed: return m.title;
  }
  return std::string();
}

const char* default_message_text(int index) { return valid(index) ? default_messages[index].text : ""; }

const char* default_caption(const std::string& slot) {
  for (const auto& c : default_captions)
    if (slot == c.slot) return c.text;
  return nullptr;
}

void apply_default_texts(PackageModel* model) {
  const std::string product = product_of(*model);
  for (int k = 0; k < message_count; ++k) {
    MessageText& m = model->messages[k];
    if (!m.title_given) m.title = default_message_title(k, product);
    if (!m.text_given) m.text = default_message_text(k);
  }
  for (const auto& c : default_captions)
    if (model->slots.count(c.slot) == 0) model->slots[c.slot] = c.text;
}

bool is_default_message_title(int index, const std::string& product, const char* title) {
  return title != nullptr && title[0] != '\0' && default_message_title(index, product) == title;
}

bool is_default_message_text(int index, const char* text) {
  return text != nullptr && text[0] != '\0' && std::strcmp(default_message_text(index), text) == 0;
}

bool is_default_caption(const std::string& slot, const char* value) {
  const char* text = default_caption(slot);
  return text != nullptr && value != nullptr && value[0] != '\0' && std::strcmp(text, value) == 0;
}
