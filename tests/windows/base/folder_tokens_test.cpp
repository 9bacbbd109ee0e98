// Folder tokens against the system's own answers in a 32-bit prefix.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/win32/common_controls.h"
#include "base/win32/folder_tokens.h"
#include "base/win32/run_state.h"
#include "base/shell_folders.h"

namespace {

// The portable rules' shell folder numbers are the system's.
static_assert(csidl_programs == CSIDL_PROGRAMS && csidl_personal == CSIDL_PERSONAL &&
              csidl_startup == CSIDL_STARTUP && csidl_sendto == CSIDL_SENDTO && csidl_startmenu == CSIDL_STARTMENU &&
              csidl_desktop_directory == CSIDL_DESKTOPDIRECTORY && csidl_fonts == CSIDL_FONTS &&
              csidl_common_startmenu == CSIDL_COMMON_STARTMENU && csidl_common_programs == CSIDL_COMMON_PROGRAMS &&
              csidl_common_startup == CSIDL_COMMON_STARTUP &&
              csidl_common_desktop_directory == CSIDL_COMMON_DESKTOPDIRECTORY && csidl_app_data == CSIDL_APPDATA &&
              csidl_local_app_data == CSIDL_LOCAL_APPDATA && csidl_common_app_data == CSIDL_COMMON_APPDATA &&
              csidl_common_documents == CSIDL_COMMON_DOCUMENTS);

// Returns an empty string when the shell has no answer, so a comparison with a real path then
// fails instead of passing by accident.
std::string shell_folder(int csidl) {
  char path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, 0, path))) return "";
  return path;
}

TEST(SpecialFolderPath, MatchesTheShellsFolderPath) {
  for (int csidl : {CSIDL_APPDATA, CSIDL_PERSONAL, CSIDL_COMMON_APPDATA, CSIDL_DESKTOPDIRECTORY,
                    CSIDL_FONTS, CSIDL_LOCAL_APPDATA}) {
    char out[260] = {};
    EXPECT_EQ(special_folder_path(csidl, out), 1) << csidl;
    // Wine gives Documents' parsing name a trailing '\' (Windows does not).
    std::string name = out;
    // Only paths longer than three characters lose the '\': "C:\Docs\" becomes "C:\Docs", while
    // the root "C:\" keeps it, since "C:" means something else.
    if (name.size() > 3 && name.back() == '\\') name.pop_back();
    EXPECT_EQ(name, shell_folder(csidl)) << csidl;
  }
}

TEST(SpecialFolderPath, AnUnknownFolderLeavesTheOutputAlone) {
  char out[260] = "unchanged";
  // The text put in beforehand must still be there, so a caller can preset a fallback and ignore a
  // 0.
  EXPECT_EQ(special_folder_path(0x7F, out), 0);
  EXPECT_STREQ(out, "unchanged");
}

TEST(ProgramFilesFolder, ReadsTheRegistryValues) {
  char out[260] = {};
  ASSERT_EQ(program_files_folder(out, 0), 1);
  EXPECT_EQ(out, shell_folder(CSIDL_PROGRAM_FILES));
  ASSERT_EQ(common_files_folder(out, 0), 1);
  EXPECT_EQ(out, shell_folder(CSIDL_PROGRAM_FILES_COMMON));
}

class RunTokens : public ::testing::Test {
 protected:
  void SetUp() override {
    // These are globals shared by the whole test program, so each test starts from known values.
    // The exe and working folders end in '\', the install folder does not; the expected paths
    // below depend on that.
    lstrcpynA(exe_folder, "C:\\setup\\", sizeof exe_folder);
    lstrcpynA(install_folder, "C:\\Inst", sizeof install_folder);
    lstrcpynA(working_folder, "C:\\work\\", sizeof working_folder);
    previous_install_folder[0] = '\0';
    backup_folder_path[0] = '\0';
    run_settings = {};
    run_strings = {};
  }
};

TEST_F(RunTokens, GeneralExpanderUsesTheSystemsFolders) {
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, sizeof windows);
  char system[MAX_PATH] = {};
  GetSystemDirectoryA(system, sizeof system);
  char temp[MAX_PATH] = {};
  GetTempPathA(sizeof temp, temp);
  // GetTempPathA ends its path with '\', but the token's folder comes without one.
  temp[std::strlen(temp) - 1] = '\0';

  // Only the token counts here: the "\\x" after it is dropped from the result.
  EXPECT_STREQ(expand_folder_token("<Win>\\x", nullptr), windows);
  EXPECT_STREQ(expand_folder_token("<Sys64>", nullptr), system);
  EXPECT_EQ(std::string(expand_folder_token("<Sys32>", nullptr)), std::string(windows) + "\\System32");
  EXPECT_STREQ(expand_folder_token("<WinTemp>", nullptr), temp);
  // Compares addresses, not text: the token returns the global buffer itself, trailing '\'
  // included.
  EXPECT_EQ(expand_folder_token("<Exe>", nullptr), exe_folder);
  EXPECT_EQ(std::string(expand_folder_token("<AppData>", nullptr)), shell_folder(CSIDL_APPDATA));
  EXPECT_EQ(std::string(expand_folder_token("<Fonts>", nullptr)), shell_folder(CSIDL_FONTS));
}

TEST_F(RunTokens, ResolversFillTheRunState) {
  run_strings.product_name = "Product";
  // An empty folder falls back to Program Files plus the product name, so product_name has to be
  // set first.
  resolve_install_folder("");
  EXPECT_EQ(std::string(install_folder), shell_folder(CSIDL_PROGRAM_FILES) + "\\Product");
  // exe_folder already ends in '\', and the text brings another; "C:\setup\" and "\App" must join
  // with a single one.
  resolve_install_folder("<Exe>\\App");
  EXPECT_STREQ(install_folder, "C:\\setup\\App");

  int flag = 0;
  char out[260];
  // Tokens are replaced in place and the text around them is kept. <Temp> gives the working folder
  // "C:\work\" with its '\', so the bare x after it becomes "C:\work\x".
  EXPECT_EQ(expand_tokens_in_text("<Fonts>\\a.ttf;<Temp>x", out, sizeof out, &flag), 1);
  EXPECT_EQ(std::string(out), shell_folder(CSIDL_FONTS) + "\\a.ttf;C:\\work\\x");

  // No WOW64 here: no 64-bit mark, whatever the package says.
  run_settings.is_64bit_package = 1;
  // Set to 1 first, so the 0 below shows that the resolver wrote it.
  backup_folder_is_64bit = 1;
  resolve_backup_folder("<AutoSys>\\bak");
  EXPECT_EQ(backup_folder_is_64bit, 0);
  expand_folder_token("<Sys64>", &flag);
  expand_folder_token("<AutoSys>", &flag);
  EXPECT_EQ(flag, 0);
}

TEST(CommonControlsVersion, AsksTheLoadedModuleOnce) {
  // Can only be tested while nothing in the process has loaded the module; otherwise this part is
  // skipped.
  if (GetModuleHandleA("comctl32.dll") == nullptr) {
    comctl_version = comctl_version_not_read;
    EXPECT_EQ(check_common_controls_version(), 0x00040000u) << "nothing loaded: 4.0";
  }
  ASSERT_NE(LoadLibraryA("comctl32.dll"), nullptr);
  // Forgets the 4.0 that the block above may have cached, so the next call asks the module now
  // loaded.
  comctl_version = comctl_version_not_read;
  const uint32_t version = check_common_controls_version();
  // The major version sits in the high word: 0x00050000 is 5.0.
  EXPECT_GE(version, 0x00050000u);
  // Cached: another answer is not asked for.
  comctl_version = 0x00010002;
  // No loaded module gave 1.2, so getting it back shows that the cached value was used.
  EXPECT_EQ(check_common_controls_version(), 0x00010002u);
  comctl_version = comctl_version_not_read;
}

}  // namespace
