// Folder operations, drive tests and the loading of system DLLs on a real
// (Wine) file system.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/win32/drive_tests.h"
#include "base/win32/path_helpers.h"
#include "base/win32/system_library.h"
#include "tests/windows/test_files.h"

namespace {

// A small file of one byte.
void write_byte_file(const std::string& path) { write_file(path, bytes_of("x")); }

// A fresh folder under the temporary folder for each test.
class FolderOperations : public ::testing::Test {
 protected:
  // Full path without a trailing '\', so the tests append "\\name" to it.
  std::string root;

  void SetUp() override {
    root = temp_path() + unique("pendrel-test");
    ASSERT_TRUE(CreateDirectoryA(root.c_str(), nullptr));
  }

  // Also clears what a failed test left behind, so tests need no cleanup of their own.
  void TearDown() override { delete_folder_tree(root.c_str()); }
};

TEST_F(FolderOperations, MakeFolderPathCreatesMissingParents) {
  const std::string deep = root + "\\a\\b\\c";
  EXPECT_EQ(make_folder_path(deep.c_str()), 1);
  EXPECT_TRUE(exists(deep));
  // Existing folders, a trailing '\' and "." components count as created.
  EXPECT_EQ(make_folder_path((deep + "\\").c_str()), 1);
  // The "." is skipped: a\b exists from the first call, so only d is new.
  EXPECT_EQ(make_folder_path((root + "\\a\\.\\b\\d").c_str()), 1);
  EXPECT_TRUE(exists(root + "\\a\\b\\d"));
  // A bare drive or its root has nothing to create, yet must report success like a folder that
  // already exists.
  EXPECT_EQ(make_folder_path("C:"), 1);
  EXPECT_EQ(make_folder_path("C:\\"), 1);
}

TEST_F(FolderOperations, MakeFolderPathFailsBelowAFile) {
  write_byte_file(root + "\\file");
  // The parent exists but is a file, so no folder can be made below it and the call returns 0.
  EXPECT_EQ(make_folder_path((root + "\\file\\sub").c_str()), 0);
  EXPECT_FALSE(exists(root + "\\file\\sub"));
}

TEST_F(FolderOperations, DeleteFolderTreeRemovesEverythingInside) {
  const std::string deep = root + "\\tree\\sub\\subsub";
  ASSERT_EQ(make_folder_path(deep.c_str()), 1);
  write_byte_file(root + "\\tree\\top.txt");
  write_byte_file(deep + "\\read-only.txt");
  // DeleteFileA refuses a read-only file, so the tree delete has to deal with the attribute before
  // it can remove this one.
  SetFileAttributesA((deep + "\\read-only.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  write_byte_file(root + "\\tree\\sub\\hidden.txt");
  // A walk that passed over hidden or system entries would leave this file behind, and its folder
  // could then not be removed as empty.
  SetFileAttributesA((root + "\\tree\\sub\\hidden.txt").c_str(),
                     FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  // The folder itself is marked too, so attributes matter for folders as well as for files.
  SetFileAttributesA((root + "\\tree\\sub").c_str(), FILE_ATTRIBUTE_READONLY);

  EXPECT_EQ(delete_folder_tree((root + "\\tree").c_str()), 1);
  EXPECT_FALSE(exists(root + "\\tree"));
  // The delete stops at the folder it was given; the parent stays.
  EXPECT_TRUE(exists(root));
  // A folder that is not there is no error.
  EXPECT_EQ(delete_folder_tree((root + "\\missing").c_str()), 1);
}

TEST_F(FolderOperations, ShellDeleteFolder) {
  const std::string folder = root + "\\shell";
  ASSERT_EQ(make_folder_path((folder + "\\inner").c_str()), 1);
  write_byte_file(folder + "\\inner\\file.txt");
  write_byte_file(folder + "\\read-only.txt");
  SetFileAttributesA((folder + "\\read-only.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(shell_delete_folder(folder.c_str(), 0, nullptr), 1);
  EXPECT_FALSE(exists(folder));
  // Unlike delete_folder_tree, which returns 1 for a missing folder, this one reports 0. Callers
  // can't swap the two without checking that case.
  EXPECT_EQ(shell_delete_folder((root + "\\missing").c_str(), 0, nullptr), 0);
}

TEST_F(FolderOperations, ShellDeleteFolderFailsWhileAFileInsideIsHeldOpen) {
  const std::string folder = root + "\\held";
  ASSERT_EQ(make_folder_path(folder.c_str()), 1);
  write_byte_file(folder + "\\free.txt");
  write_byte_file(folder + "\\held.txt");
  // Share mode 0 denies every other open, delete access included, for as long as this handle
  // lives.
  HANDLE held = CreateFileA((folder + "\\held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // One file that can't go makes the whole call return 0. Whether free.txt is already gone by then
  // is left open; only held.txt is checked.
  EXPECT_EQ(shell_delete_folder(folder.c_str(), 0, nullptr), 0);
  EXPECT_TRUE(exists(folder + "\\held.txt"));
  CloseHandle(held);
  // The same call succeeds once the handle is closed, which shows that the handle caused the
  // failure and that a retry works on whatever the first attempt left.
  EXPECT_EQ(shell_delete_folder(folder.c_str(), 0, nullptr), 1);
  EXPECT_FALSE(exists(folder));
}

// create_empty_file makes a missing file new and empties an existing one,
// read-only included when asked to reset the attributes.
TEST_F(FolderOperations, CreateEmptyFile) {
  const std::string path = root + "\\empty.txt";
  const DWORD rw = GENERIC_READ | GENERIC_WRITE;
  // Starts at -1, which is neither answer, so a call that leaves it unwritten fails the check
  // below.
  int made_new = -1;
  HANDLE file = create_empty_file(path.c_str(), rw, 0, FILE_ATTRIBUTE_NORMAL, 0, &made_new);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(made_new, 1);
  DWORD written = 0;
  WriteFile(file, "abc", 3, &written, nullptr);
  CloseHandle(file);

  // The file now holds the three bytes of "abc", so a size of 0 shows that it was emptied and
  // made_new 0 that it was found, not created.
  file = create_empty_file(path.c_str(), rw, 0, FILE_ATTRIBUTE_NORMAL, 0, &made_new);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(made_new, 0);
  EXPECT_EQ(GetFileSize(file, nullptr), 0u);
  // Fills the file again so that the read-only round below has something to empty.
  WriteFile(file, "abc", 3, &written, nullptr);
  CloseHandle(file);

  // (Whether a read-only file refuses the truncation without the reset
  // depends on the account under Wine: root may write it.)
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
  // The 1 asks for the attribute reset, which has to come before the open for writing can succeed
  // on a read-only file.
  file = create_empty_file(path.c_str(), rw, 0, FILE_ATTRIBUTE_NORMAL, 1, &made_new);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(made_new, 0);
  EXPECT_EQ(GetFileSize(file, nullptr), 0u);
  CloseHandle(file);
  // GetFileAttributesA returns all bits set when it fails, so a missing file would fail this check
  // too.
  EXPECT_FALSE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY);

  // A folder of that name is not emptied.
  ASSERT_EQ(make_folder_path((root + "\\folder").c_str()), 1);
  // The reset is requested here as well, and still the folder must survive. The null shows that
  // the made-new answer may be left out.
  EXPECT_EQ(create_empty_file((root + "\\folder").c_str(), rw, 0, FILE_ATTRIBUTE_NORMAL, 1, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_TRUE(exists(root + "\\folder"));
}

TEST(DriveTests, TheSystemDriveIsFixedAndReady) {
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, sizeof windows);
  // The whole Windows folder path is passed, not just a drive root; the drive tests take the drive
  // from it.
  EXPECT_EQ(drive_is_fixed(windows), 1);
  EXPECT_EQ(drive_is_removable(windows), 0);
  EXPECT_EQ(drive_is_removable_or_cdrom(windows), 0);
  EXPECT_EQ(drive_is_ready(windows), 1);
  EXPECT_EQ(is_network_path(windows), 0);
  // Only the first character counts.
  EXPECT_EQ(drive_is_fixed("Cwhatever"), drive_is_fixed("C:\\"));
}

TEST(SystemLibrary, LoadsFromTheSystemFolder) {
  char system[MAX_PATH] = {};
  // The length leaves out the terminating null, which lets it serve as a prefix length below.
  const UINT length = GetSystemDirectoryA(system, sizeof system);
  for (const char* name : {"version.dll", "mpr.dll", "psapi.dll", "riched32.dll"}) {
    HMODULE module = load_system_library(name);
    ASSERT_NE(module, nullptr) << name;
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, sizeof path);
    // Compares only the first length characters of the module's path, ignoring case. For a system
    // folder of 19 characters, the first 19 of the path must match and the file name after them is
    // not looked at.
    EXPECT_EQ(CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, path, length, system, length),
              CSTR_EQUAL)
        << name << " came from " << path;
  }
  EXPECT_EQ(load_system_library("no-such-library.dll"), nullptr);
  // 300 characters exceed MAX_PATH (260) even before a folder is put in front, so the name must be
  // turned down, not cut short and loaded.
  EXPECT_EQ(load_system_library(std::string(300, 'a').c_str()), nullptr);
}

TEST(SystemLibrary, HardeningUsesTheStrongestFormTheSystemHas) {
  // Looks the function up at run time, because the expected result depends on whether this
  // system's kernel32 exports it.
  const bool has_default_directories =
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories") != nullptr;
  EXPECT_EQ(harden_dll_search(), has_default_directories ? dll_search_system_folder_only
                                                          : dll_search_without_current_folder);
  // Loading by full path still works afterwards.
  EXPECT_NE(load_system_library("version.dll"), nullptr);
}

}  // namespace
