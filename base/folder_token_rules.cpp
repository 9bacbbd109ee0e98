#include "base/folder_token_rules.h"

#include <cstring>

#include "base/shell_folders.h"
#include "base/text_case.h"

namespace {

// One bit per use, tested in find_folder_token: general is 1, install 2 and backup 4, so `general
// | backup` is 5 and hides a token from the install resolver. That keeps "<InstallFolder>" from
// being used to define itself.
constexpr unsigned general = 1u << token_use_general;
constexpr unsigned install = 1u << token_use_install;
constexpr unsigned backup = 1u << token_use_backup;
constexpr unsigned all_uses = general | install | backup;

}  // namespace

// In this order; names are compared whole and without regard to case.
const FolderTokenEntry folder_token_table[] = {
    {"<Win>", token_windows, nullptr, {-1}, 0, all_uses},
    {"<Sys>", token_windows_sub, "System", {-1}, 0, all_uses},
    {"<Sys32>", token_windows_sub, "System32", {-1}, 0, all_uses},
    {"<Sys64>", token_sys64, nullptr, {-1}, 0, all_uses},
    {"<AutoSys>", token_auto_sys, nullptr, {-1}, 0, all_uses},
    {"<AppData>", token_shell_folder, nullptr, {csidl_app_data, csidl_personal, -1}, 0, all_uses},
    {"<CommonAppData>", token_shell_folder, nullptr,
     {csidl_common_app_data, csidl_app_data, csidl_personal}, 0, all_uses},
    {"<LocalAppData>", token_shell_folder, nullptr,
     {csidl_local_app_data, csidl_app_data, csidl_personal}, 0, all_uses},
    {"<MyDocuments>", token_shell_folder, nullptr, {csidl_personal, -1}, 0, all_uses},
    {"<CommonDocuments>", token_shell_folder, nullptr, {csidl_common_documents, csidl_personal, -1},
     0, all_uses},
    {"<Desktop>", token_shell_folder, nullptr, {csidl_desktop_directory, -1}, 0, all_uses},
    {"<CommonDesktop>", token_shell_folder, nullptr,
     {csidl_common_desktop_directory, csidl_desktop_directory, -1}, 0, all_uses},
    {"<WinTemp>", token_win_temp, nullptr, {-1}, 0, all_uses},
    {"<Temp>", token_working_folder, nullptr, {-1}, 0, all_uses},
    {"<ADTemp>", token_working_folder, nullptr, {-1}, 0, all_uses},
    {"<ProgramFiles>", token_program_files, nullptr, {-1}, 0, all_uses},
    {"<ProgramFiles64>", token_program_files, nullptr, {-1}, 1, all_uses},
    {"<CommonFiles>", token_common_files, nullptr, {-1}, 0, all_uses},
    {"<CommonFiles64>", token_common_files, nullptr, {-1}, 1, all_uses},
    {"<Fonts>", token_fonts, nullptr, {-1}, 0, general},
    {"<InstallFolder>", token_install_folder, nullptr, {-1}, 0, general | backup},
    {"<Exe>", token_exe_folder, nullptr, {-1}, 0, all_uses},
    {"<PreviousFolder>", token_previous_folder, nullptr, {-1}, 0, general | backup},
};
// Counted from the table, so a new row is found without any other change.
const int folder_token_count = sizeof folder_token_table / sizeof folder_token_table[0];

namespace {

// Cuts the text to fit: 10 characters into a capacity of 8 leave 7 and the NUL. It must stay
// memmove, because resolve_folder_setting can pass the same buffer as source and target.
void copy_bounded(char* out, size_t capacity, const char* text, size_t length) {
  if (capacity == 0) return;
  if (length >= capacity) length = capacity - 1;
  std::memmove(out, text, length);
  out[length] = '\0';
}

void copy_text(char* out, size_t capacity, const char* text) {
  copy_bounded(out, capacity, text, std::strlen(text));
}

// The Windows folder + `sub`; empty when the Windows folder is unknown (a
// bare "System" would be a relative path).
void windows_subfolder(const FolderTokenSources* s, const char* sub, char* out, size_t capacity) {
  if (s->windows_folder(out, capacity, s->context)) {
    append_path(out, capacity, sub, s->is_lead);
  } else {
    out[0] = '\0';
  }
}

}  // namespace

// For "<Win>\App" this is 5, the length of "<Win>".
size_t folder_token_length(const char* text) {
  const char* end = std::strchr(text, '>');
  return end != nullptr ? static_cast<size_t>(end - text) + 1 : std::strlen(text);
}

const FolderTokenEntry* find_folder_token(const char* text, size_t length, FolderTokenUse use) {
  for (int i = 0; i < folder_token_count; ++i) {
    const FolderTokenEntry* entry = &folder_token_table[i];
    // Both lengths take part in the comparison, so "<Sys>" does not match "<Sys32>".
    if (same_span_ignoring_case(text, length, entry->name, std::strlen(entry->name))) {
      // The first name that matches decides. A token the use does not know gives null just like an
      // unknown name, so "<Fonts>" in an install folder setting is treated as plain text.
      return (entry->uses & (1u << use)) ? entry : nullptr;
    }
  }
  return nullptr;
}

// The result is not always `buffer`: the install, exe and previous folders are returned as the
// run's own strings and leave `buffer` empty. Callers must use the returned pointer.
const char* folder_of_token(const FolderTokenEntry* entry, FolderTokenUse use,
                            const FolderTokenSources* s, char* buffer, size_t capacity, int* mark) {
  // Every query starts from an empty buffer, so a folder the system cannot
  // give never shows an earlier result.
  buffer[0] = '\0';
  int earns_mark = 0;
  switch (entry->kind) {
    case token_windows:
      // A query that fails may have left something in the buffer, so it is emptied again; the
      // other cases do the same.
      if (!s->windows_folder(buffer, capacity, s->context)) buffer[0] = '\0';
      break;
    case token_windows_sub:
      windows_subfolder(s, entry->subfolder, buffer, capacity);
      break;
    case token_sys64:
      // The general use asks the system for its folder, while the resolvers build the path from
      // the Windows folder and "System32".
      if (use == token_use_general) {
        if (!s->system_folder(buffer, capacity, s->context)) buffer[0] = '\0';
      } else {
        windows_subfolder(s, "System32", buffer, capacity);
      }
      earns_mark = s->is_wow64;
      break;
    case token_auto_sys:
      if (!s->system_folder(buffer, capacity, s->context)) buffer[0] = '\0';
      // Unlike "<Sys64>", this token earns the mark only for a 64-bit package; a 32-bit package
      // under WOW64 gets the folder without it.
      earns_mark = s->is_wow64 && s->is_64bit_package;
      break;
    case token_shell_folder:
      // Rows with three folders have no -1 at the end, so the count must be tested before the
      // entry is read. "<CommonAppData>" tries the common folder, then the user's application
      // data, then the personal folder.
      for (int i = 0; i < 3 && entry->csidl[i] >= 0; ++i) {
        if (s->special_folder(entry->csidl[i], buffer, capacity, s->context)) break;
        buffer[0] = '\0';
      }
      break;
    case token_fonts:
      if (!s->special_folder(csidl_fonts, buffer, capacity, s->context)) {
        windows_subfolder(s, "Fonts", buffer, capacity);
      }
      break;
    case token_win_temp:
      // The general use drops the final backslash because the text after the token brings its own:
      // "C:\Temp\" becomes "C:\Temp", and "<WinTemp>\a" does not get two. The lead-byte test is
      // needed since the second byte of a double-byte character can have the value of a backslash.
      if (!s->temp_folder(buffer, capacity, s->context)) {
        buffer[0] = '\0';
      } else if (use == token_use_general && path_ends_with_backslash(buffer, s->is_lead)) {
        buffer[std::strlen(buffer) - 1] = '\0';
      }
      break;
    case token_working_folder:
      copy_text(buffer, capacity, s->working_folder);
      break;
    case token_program_files:
      if (!s->program_files(entry->view64, buffer, capacity, s->context)) buffer[0] = '\0';
      break;
    case token_common_files:
      if (!s->common_files(entry->view64, buffer, capacity, s->context)) buffer[0] = '\0';
      break;
    case token_install_folder:
      return s->install_folder;
    case token_exe_folder:
      return s->exe_folder;
    case token_previous_folder:
      // Both the switch and a non-empty folder are needed; otherwise the token means the install
      // folder.
      if (s->use_previous_folder && s->previous_install_folder[0] != '\0') {
        return s->previous_install_folder;
      }
      return s->install_folder;
  }
  // The mark is set but not cleared, so one flag can gather the result of several tokens in a
  // text.
  if (earns_mark && mark != nullptr) *mark = 1;
  return buffer;
}

const char* expand_folder_token(const char* text, const FolderTokenSources* sources, char* buffer,
                                size_t capacity, int* flag) {
  const size_t length = folder_token_length(text);
  const FolderTokenEntry* entry = find_folder_token(text, length, token_use_general);
  if (entry == nullptr) {
    // Just the token's own text is copied, not what follows it: "<Foo>\a" gives "<Foo>".
    copy_bounded(buffer, capacity, text, length);
    return buffer;
  }
  return folder_of_token(entry, token_use_general, sources, buffer, capacity, flag);
}

void resolve_folder_setting(const char* setting, FolderTokenUse use,
                            const FolderTokenSources* sources, char* target, size_t capacity,
                            int* mark) {
  char folder[path_capacity] = {};
  if (setting[0] == '\0') {
    if (use == token_use_backup) {
      append_path(target, capacity, "Backup", sources->is_lead);
      return;
    }
    if (sources->per_user) {
      // The user's own programs folder, where per-user installs go.
      const FolderTokenEntry* local = find_folder_token("<LocalAppData>", 14, token_use_install);
      copy_text(folder, sizeof folder, folder_of_token(local, use, sources, folder, sizeof folder, nullptr));
      if (folder[0] != '\0') append_path(folder, sizeof folder, "Programs", sources->is_lead);
    } else if (!sources->program_files(0, folder, sizeof folder, sources->context)) {
      folder[0] = '\0';
    }
    if (sources->product_name[0] != '\0') {
      append_path(folder, sizeof folder, sources->product_name, sources->is_lead);
    }
    copy_text(target, capacity, folder);
    return;
  }

  const char* backslash = std::strchr(setting, '\\');
  const size_t length = backslash != nullptr ? static_cast<size_t>(backslash - setting)
                                             : std::strlen(setting);
  const FolderTokenEntry* entry = find_folder_token(setting, length, use);
  if (entry == nullptr) {
    copy_text(target, capacity, setting);
    return;
  }
  copy_text(folder, sizeof folder,
            folder_of_token(entry, use, sources, folder, sizeof folder, mark));
  if (backslash != nullptr) append_path(folder, sizeof folder, backslash + 1, sources->is_lead);
  copy_text(target, capacity, folder);
}

int expand_tokens_in_text(const char* text, char* out, size_t capacity, int* flag,
                          ExpandTokenFn expand, void* context) {
  if (capacity == 0) return 0;
  const int has_fonts = std::strstr(text, "<Fonts>") != nullptr ||
                        std::strstr(text, "<fonts>") != nullptr;
  size_t length = 0;
  // One byte is kept back for the NUL.
  const size_t limit = capacity - 1;
  const char* p = text;
  while (*p != '\0') {
    // The nearest '>' ends the token even if another '<' comes first, so in "<a<Win>" the whole
    // text is one span, replaced by what `expand` gives for it.
    const char* close = *p == '<' ? std::strchr(p, '>') : nullptr;
    if (close == nullptr) {
      // Once `out` is full the walk still goes on without storing, so later tokens are still
      // expanded and can set `flag`.
      if (length < limit) out[length++] = *p;
      ++p;
      continue;
    }
    // The folder is copied before the next call to `expand`, so the callback may reuse one buffer
    // for its results. With "C:\Windows" as the folder, "a<Win>\b" becomes "aC:\Windows\b".
    for (const char* folder = expand(p, flag, context); *folder != '\0' && length < limit;) {
      out[length++] = *folder++;
    }
    p = close + 1;
  }
  out[length] = '\0';
  return has_fonts;
}
