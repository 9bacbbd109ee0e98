// The payload phase on a real (Wine) file system: hostile entry names never
// reach outside the extraction folder, a stored set continued over three
// cabinets comes out whole, and the working-file clean-up deletes only what
// the package put there. Every message is suppressed, so nothing waits for
// a user; the results are the files.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/setting_values.h"
#include "payload/win32/payload.h"
#include "base/win32/path_helpers.h"
#include "base/win32/run_state.h"
#include "tests/portable/cabinet/test_cabinet.h"
#include "tests/windows/test_files.h"
#include "base/message_table.h"

namespace {

// Every file below `folder`, by path relative to it.
void list_files(const std::string& folder, const std::string& prefix, std::map<std::string, size_t>* out) {
  // Walks depth first and records files only, so an empty folder leaves no trace in the map. A
  // folder that cannot be searched adds nothing.
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = found.cFileName;
    // Without this the walk would enter the same folder, or its parent, again and again.
    if (name == "." || name == "..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      list_files(folder + "\\" + name, prefix + name + "\\", out);
    else
      (*out)[prefix + name] = found.nFileSizeLow;
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

class PayloadPhase : public ::testing::Test {
 protected:
  std::string root;
  // run_strings points into this string, so it has to outlive the calls under test and must not
  // change between them.
  std::string names;  // the string table's cabinet names

  void SetUp() override {
    root = temp_path() + unique("pendrel-payload");
    ASSERT_TRUE(CreateDirectoryA(root.c_str(), nullptr));
    lstrcpynA(working_folder, (root + "\\work\\").c_str(), sizeof working_folder);
    ASSERT_EQ(make_folder_path((root + "\\work\\~pd30").c_str()), 1);
    run_settings = SettingsRecord{};
    run_strings = StringTable{};
    for (MessageEntry& entry : message_table) entry.message_state = message_suppressed;
  }

  // The strings are cleared because they point into the fixture or into a test's local array, both
  // of which are about to go.
  void TearDown() override {
    delete_folder_tree(root.c_str());
    run_strings = StringTable{};
  }

  // Lays the names out one after another, each with its NUL: c1.cab and c2.cab become 14 bytes.
  // The pointers are taken only when the string is complete, because appending may move its
  // buffer. The end pointer is one past the last NUL.
  void use_cabinet_names(const std::vector<std::string>& list) {
    names.clear();
    for (const std::string& name : list) names += name + '\0';
    run_strings.buffer = names.data();
    run_strings.buffer_end = names.data() + names.size();
    run_strings.cabinet_names = names.data();
    run_settings.cabinet_count = static_cast<int32_t>(list.size());
  }

  std::map<std::string, size_t> files() const {
    std::map<std::string, size_t> out;
    list_files(root, "", &out);
    return out;
  }
};

TEST_F(PayloadPhase, HostileEntryNamesFailTheCabinetAndWriteNothingOutside) {
  // Besides plain climbs and absolute paths the list has a stream name after a colon, and dots
  // followed by a space or a third dot, which Windows may trim from a name. The last entry would
  // end up inside the folder after all, yet its ".." is refused too.
  const char* hostile[] = {"..\\x.txt",   "sub\\..\\..\\x.txt", "C:\\x.txt", "\\x.txt",   "/x.txt",
                           "ok.txt:ads",  "sub/../../x.txt",    ".. \\x.txt", "...\\x.txt", "a\\..\\x.txt"};
  for (const char* name : hostile) {
    const std::string cabinet = root + "\\payload.cab";
    // The good file comes first, so each cabinet has already written something when the bad name
    // is reached. That file stays, with its 4 bytes, and the call still returns 0.
    write_file(cabinet, serialize(stored_cabinet({{"ok.txt", bytes_of("fine")}, {name, bytes_of("bad")}})));
    EXPECT_EQ(extract_one_cabinet(cabinet.c_str(), nullptr), 0) << name;
    // The cabinet's size varies with the name, so it is taken from the listing itself; only its
    // presence is tested.
    EXPECT_EQ(files(), (std::map<std::string, size_t>{{"payload.cab", files()["payload.cab"]},
                                                        {"work\\~pd30\\ok.txt", 4}}))
        << name;
    // Removed so that the next round has to write it again.
    DeleteFileA((root + "\\work\\~pd30\\ok.txt").c_str());
  }
}

TEST_F(PayloadPhase, NamesWhosePathWouldNotFitAreRefused) {
  const std::string cabinet = root + "\\payload.cab";
  const std::string name = std::string(250, 'n') + ".txt";
  write_file(cabinet, serialize(stored_cabinet({{name, bytes_of("long")}})));
  EXPECT_EQ(extract_one_cabinet(cabinet.c_str(), nullptr), 0);
  EXPECT_EQ(files().size(), 1u);
}

TEST_F(PayloadPhase, SubfoldersAreCreatedAndTheRunMarkIsNoAttribute) {
  const std::string cabinet = root + "\\payload.cab";
  // 0x20 is archive and 0x01 read-only. 0x40 is the cabinet format's mark for a file to be run
  // after extraction, which must not be passed on as a file attribute.
  std::vector<TestFile> input = {{"a\\b\\deep.txt", bytes_of("deep"), 0x20},
                                 {"marked.txt", bytes_of("marked"), 0x21 | 0x40}};
  write_file(cabinet, serialize(stored_cabinet(input)));
  ASSERT_EQ(extract_one_cabinet(cabinet.c_str(), nullptr), 1);
  EXPECT_EQ(read_file(root + "\\work\\~pd30\\a\\b\\deep.txt"), bytes_of("deep"));
  const DWORD attributes = GetFileAttributesA((root + "\\work\\~pd30\\marked.txt").c_str());
  // The mask covers read-only, hidden, system, archive and the run mark, so other bits the file
  // system may set do not matter.
  EXPECT_EQ(attributes & 0x67u, 0x21u);
  // A read-only file cannot be deleted, so the attribute is taken off before TearDown removes the
  // tree.
  SetFileAttributesA((root + "\\work\\~pd30\\marked.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(PayloadPhase, ContinuedSetIsExtractedWholeAndEachCabinetOnce) {
  std::vector<TestFile> input = {{"one.bin", test_bytes(30000, 1)},
                                 {"two.bin", test_bytes(45000, 2)},
                                 {"sub\\three.bin", test_bytes(20000, 3)}};
  const std::vector<std::string> set_names = {"c1.cab", "c2.cab", "c3.cab"};
  std::vector<TestCabinet> set = stored_set(input, set_names, 8192, 36000, true);
  // The 95000 bytes have to spread over three cabinets, or no file would be continued and the test
  // would prove little.
  ASSERT_EQ(set.size(), 3u);
  for (size_t i = 0; i < set.size(); ++i) write_file(root + "\\" + set_names[i], serialize(set[i]));
  use_cabinet_names(set_names);
  run_settings.payload_source = payload_in_cabinets;

  ASSERT_EQ(extract_payload_from_volumes((root + "\\").c_str(), nullptr), 1);
  for (const TestFile& f : input) EXPECT_EQ(read_file(root + "\\work\\~pd30\\" + f.name), f.data) << f.name;

  // A missing cabinet of the set on a fixed drive fails the phase.
  DeleteFileA((root + "\\c2.cab").c_str());
  EXPECT_EQ(extract_payload_from_volumes((root + "\\").c_str(), nullptr), 0);
}

TEST_F(PayloadPhase, WrongCabinetInPlaceOfTheNextEndsInsteadOfAskingForever) {
  std::vector<TestFile> input = {{"one.bin", test_bytes(30000, 1)}, {"two.bin", test_bytes(30000, 2)}};
  const std::vector<std::string> set_names = {"c1.cab", "c2.cab"};
  std::vector<TestCabinet> set = stored_set(input, set_names, 8192, 36000, true);
  ASSERT_EQ(set.size(), 2u);
  write_file(root + "\\c1.cab", serialize(set[0]));
  TestCabinet stranger = set[1];
  // The cast lets 65535 wrap to 0, which still differs from the set's own number. The file has the
  // expected name, so only its content gives it away.
  stranger.set_id = static_cast<uint16_t>(set[1].set_id + 1);  // a cabinet of another set
  write_file(root + "\\c2.cab", serialize(stranger));
  use_cabinet_names(set_names);
  run_settings.payload_source = payload_in_cabinets;
  // Returning at all is half the test: with messages suppressed nobody can supply another disk, so
  // a repeated request would never end.
  EXPECT_EQ(extract_payload_from_volumes((root + "\\").c_str(), nullptr), 0);
}

TEST_F(PayloadPhase, EmbeddedPayloadDeletedAfterUseAlsoWhenItFails) {
  use_cabinet_names({"pendrel1.cab"});
  run_settings.delete_payload_after_use = 1;
  const std::string cabinet = root + "\\work\\pendrel1.cab";
  // The signature and two bytes are enough for the file to exist but not to be unpacked, so the
  // deletion is seen on the failing path.
  write_file(cabinet, {'M', 'S', 'C', 'F', 0, 0});
  EXPECT_EQ(extract_payload(working_folder, nullptr), 0);
  EXPECT_EQ(GetFileAttributesA(cabinet.c_str()), INVALID_FILE_ATTRIBUTES);
  // A cabinet that is not there fails before anything is deleted.
  EXPECT_EQ(extract_payload(working_folder, nullptr), 0);
}

TEST_F(PayloadPhase, CabinetCountBeyondTheNamesEndsAtTheFirstMissingName) {
  const std::string cabinet = root + "\\work\\pendrel1.cab";
  write_file(cabinet, serialize(stored_cabinet({{"x.txt", bytes_of("x")}})));
  use_cabinet_names({"pendrel1.cab"});
  // The list holds one name, so the second would start at buffer_end. The count alone must not
  // carry the loop past that point.
  run_settings.cabinet_count = 0x7FFFFFFF;
  EXPECT_EQ(extract_payload(working_folder, nullptr), 0);  // the empty second name is no file
  // What the first cabinet delivered stays in place although the phase as a whole fails.
  EXPECT_EQ(read_file(root + "\\work\\~pd30\\x.txt"), bytes_of("x"));
}

TEST_F(PayloadPhase, DiscardDeletesOnlyTheSourcesOfAChosenWorkingFolder) {
  write_file(root + "\\work\\a.txt", bytes_of("a"));
  write_file(root + "\\outside.txt", bytes_of("o"));
  // A folder can be removed only when empty, so ~pd30 has to go first for the last check to find
  // the working folder gone.
  RemoveDirectoryA((root + "\\work\\~pd30").c_str());
  // Entries end with '|' and their fields with ';'. The first field is the source below the
  // working folder, so the second entry points at root\outside.txt, one level too high.
  const char list[] = "\\a.txt;<InstallFolder>\\a.txt;0|\\..\\outside.txt;<InstallFolder>\\o.txt;0|";
  run_strings.file_list = list;

  EXPECT_EQ(discard_working_files(), 1);  // a working folder the package did not choose stays
  EXPECT_EQ(files().size(), 2u);

  // The same list now counts, because the package names its own folder: a.txt is deleted and the
  // emptied folder with it, while the entry that climbs out is passed over.
  run_settings.use_extract_folder = 1;
  lstrcpynA(run_settings.extract_folder, "<Exe>\\files", sizeof run_settings.extract_folder);
  EXPECT_EQ(discard_working_files(), 1);
  EXPECT_EQ(files(), (std::map<std::string, size_t>{{"outside.txt", 1}}));
  EXPECT_EQ(GetFileAttributesA((root + "\\work").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
