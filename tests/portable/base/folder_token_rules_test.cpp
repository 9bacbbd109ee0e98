#include "base/folder_token_rules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

// A machine with every folder the tokens ask for; a test takes folders
// away to reach the fallbacks.
struct FakeMachine {
  // Keyed by CSIDL number. The paths all differ, so a result shows which folder was asked for;
  // erasing a key makes that lookup fail.
  std::map<int, std::string> shell = {
      {0x05, "C:\\Docs"},           {0x10, "C:\\Desk"},        {0x14, "C:\\WINDOWS\\FontsShell"},
      {0x19, "C:\\AllDesk"},        {0x1A, "C:\\Roaming"},     {0x1C, "C:\\Local"},
      {0x23, "C:\\ProgramData"},    {0x2E, "C:\\AllDocs"},
  };
  bool has_windows = true;
  bool has_registry = true;
  // The trailing '\' matters: the general expander strips it for <WinTemp>, while the resolvers
  // keep it.
  std::string temp = "C:\\TEMP\\";
};

// The terminating NUL needs room too, so a text exactly as long as the capacity fails. On failure
// the output is left as it was.
int put(const std::string& text, char* out, size_t capacity) {
  if (text.size() >= capacity) return 0;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return 1;
}

FakeMachine* machine_of(void* context) { return static_cast<FakeMachine*>(context); }

int fake_windows(char* out, size_t capacity, void* context) {
  // With the flag off, put is not reached and the old content of the output stays, which lets a
  // test catch a stale result.
  return machine_of(context)->has_windows && put("C:\\WINDOWS", out, capacity);
}
int fake_system(char* out, size_t capacity, void*) {
  // Written in lower case to tell this answer from the "System32" that other tokens yield.
  return put("C:\\WINDOWS\\system32", out, capacity);
}
int fake_temp(char* out, size_t capacity, void* context) {
  return put(machine_of(context)->temp, out, capacity);
}
int fake_shell(int csidl, char* out, size_t capacity, void* context) {
  auto& shell = machine_of(context)->shell;
  auto it = shell.find(csidl);
  return it != shell.end() && put(it->second, out, capacity);
}
int fake_program_files(int view64, char* out, size_t capacity, void* context) {
  // One switch fails both views here and in fake_common_files, as if the registry values were
  // gone.
  return machine_of(context)->has_registry &&
         put(view64 ? "C:\\Program Files" : "C:\\Program Files (x86)", out, capacity);
}
int fake_common_files(int view64, char* out, size_t capacity, void* context) {
  return machine_of(context)->has_registry &&
         put(view64 ? "C:\\Program Files\\Common Files" : "C:\\Program Files (x86)\\Common Files",
             out, capacity);
}

class FolderTokenRules : public ::testing::Test {
 protected:
  // The sources point at these members instead of copying them, so a change made in the middle of
  // a test counts from the next call.
  FakeMachine machine;
  char install[260] = "D:\\Inst";
  char exe[260] = "E:\\setup\\";
  char working[260] = "C:\\TEMP\\run\\";
  char previous[260] = "F:\\Old";
  FolderTokenSources sources = {};
  char buffer[260] = {};

  // The fields not set here (is_wow64, is_64bit_package, use_previous_folder, per_user) stay zero,
  // and tests switch them on as needed.
  void SetUp() override {
    sources.windows_folder = fake_windows;
    sources.system_folder = fake_system;
    sources.temp_folder = fake_temp;
    sources.special_folder = fake_shell;
    sources.program_files = fake_program_files;
    sources.common_files = fake_common_files;
    sources.context = &machine;
    sources.is_lead = no_lead_bytes;
    sources.working_folder = working;
    sources.install_folder = install;
    sources.exe_folder = exe;
    sources.previous_install_folder = previous;
    sources.product_name = "Product";
  }

  // The expander may return the shared buffer or one of the run's folders. The copy into a string
  // keeps a result from changing with the next call.
  std::string expand(const char* text, int* flag = nullptr) {
    return expand_folder_token(text, &sources, buffer, sizeof buffer, flag);
  }

  // start is what the target holds beforehand. It counts for an empty backup setting, which is
  // resolved below that old content.
  std::string resolve(const char* setting, FolderTokenUse use, const char* start = "",
                      int* mark = nullptr) {
    char target[260];
    std::snprintf(target, sizeof target, "%s", start);
    resolve_folder_setting(setting, use, &sources, target, sizeof target, mark);
    return target;
  }
};

struct ExpandCase {
  const char* text;
  const char* folder;
};

TEST_F(FolderTokenRules, GeneralExpanderGivesTheFolderOfTheLeadingToken) {
  // Only the token's folder comes back and the rest of the text is dropped: "<win>\rest\of\path"
  // gives "C:\WINDOWS". Names match in any letter case.
  const ExpandCase cases[] = {
      {"<Win>", "C:\\WINDOWS"},
      {"<win>\\rest\\of\\path", "C:\\WINDOWS"},
      {"<Sys>", "C:\\WINDOWS\\System"},
      {"<Sys32>", "C:\\WINDOWS\\System32"},
      {"<Sys64>", "C:\\WINDOWS\\system32"},
      {"<AutoSys>", "C:\\WINDOWS\\system32"},
      {"<AppData>", "C:\\Roaming"},
      {"<CommonAppData>", "C:\\ProgramData"},
      {"<LocalAppData>", "C:\\Local"},
      {"<MyDocuments>", "C:\\Docs"},
      {"<CommonDocuments>", "C:\\AllDocs"},
      {"<Desktop>", "C:\\Desk"},
      {"<CommonDesktop>", "C:\\AllDesk"},
      {"<WinTemp>", "C:\\TEMP"},  // trailing '\' removed here only
      {"<Temp>", "C:\\TEMP\\run\\"},
      {"<ADTemp>", "C:\\TEMP\\run\\"},
      {"<ProgramFiles>", "C:\\Program Files (x86)"},
      {"<PROGRAMFILES64>", "C:\\Program Files"},
      {"<CommonFiles>", "C:\\Program Files (x86)\\Common Files"},
      {"<CommonFiles64>", "C:\\Program Files\\Common Files"},
      {"<Fonts>", "C:\\WINDOWS\\FontsShell"},
      {"<InstallFolder>", "D:\\Inst"},
      {"<Exe>", "E:\\setup\\"},
      {"<PreviousFolder>", "D:\\Inst"},  // use_previous_folder is off
      {"<ProgramFiles>x\\y", "C:\\Program Files (x86)"},  // the token ends at '>'
      // Not a token: the token text itself (up to its '>', else all of it).
      {"<Nope>\\x", "<Nope>"},
      {"<ProgramFiles", "<ProgramFiles"},
      {"D:\\plain\\path", "D:\\plain\\path"},
      {"<Program Files>", "<Program Files>"},
      {"", ""},
  };
  for (const ExpandCase& c : cases) EXPECT_EQ(expand(c.text), c.folder) << c.text;
}

TEST_F(FolderTokenRules, RunFoldersAreReturnedAsTheRunStateItself) {
  // These compare addresses, not texts: the result must be the run's own array and not a copy in
  // the buffer.
  EXPECT_EQ(expand_folder_token("<InstallFolder>", &sources, buffer, sizeof buffer, nullptr),
            install);
  EXPECT_EQ(expand_folder_token("<Exe>", &sources, buffer, sizeof buffer, nullptr), exe);
  sources.use_previous_folder = 1;
  EXPECT_EQ(expand_folder_token("<PreviousFolder>", &sources, buffer, sizeof buffer, nullptr),
            previous);
  previous[0] = '\0';  // nothing found: the install folder after all
  EXPECT_EQ(expand_folder_token("<PreviousFolder>", &sources, buffer, sizeof buffer, nullptr),
            install);
}

TEST_F(FolderTokenRules, ShellFoldersFallBackInTheirOrder) {
  // The erasures add up. <CommonAppData> goes from 0x23 to 0x1A and then to 0x05, so each step
  // takes away the folder that answered before.
  machine.shell.erase(0x23);  // no common application data
  EXPECT_EQ(expand("<CommonAppData>"), "C:\\Roaming");
  machine.shell.erase(0x1A);
  EXPECT_EQ(expand("<CommonAppData>"), "C:\\Docs");
  EXPECT_EQ(expand("<AppData>"), "C:\\Docs");
  machine.shell.erase(0x1C);
  EXPECT_EQ(expand("<LocalAppData>"), "C:\\Docs");
  machine.shell.erase(0x2E);
  EXPECT_EQ(expand("<CommonDocuments>"), "C:\\Docs");
  machine.shell.erase(0x19);
  EXPECT_EQ(expand("<CommonDesktop>"), "C:\\Desk");
  machine.shell.erase(0x14);
  // The fallback is built from the Windows folder, and "FontsShell" above keeps the two answers
  // apart.
  EXPECT_EQ(expand("<Fonts>"), "C:\\WINDOWS\\Fonts");
}

TEST_F(FolderTokenRules, AFolderTheSystemCannotGiveIsEmptyNotTheLastResult) {
  machine.has_registry = false;
  for (const char* token : {"<ProgramFiles>", "<ProgramFiles64>", "<CommonFiles>",
                            "<CommonFiles64>"}) {
    // Fills the buffer first, so that a token which fails without clearing it would show
    // "C:\WINDOWS" here.
    EXPECT_EQ(expand("<Win>"), "C:\\WINDOWS");
    EXPECT_EQ(expand(token), "") << token;
  }
  machine.shell.clear();
  EXPECT_EQ(expand("<Win>"), "C:\\WINDOWS");
  EXPECT_EQ(expand("<MyDocuments>"), "");
  // fake_system still answers, so an empty <Sys32> shows that this token is built from the Windows
  // folder. <Fonts> has now lost both its sources.
  machine.has_windows = false;
  EXPECT_EQ(expand("<Sys32>"), "") << "no relative System32";
  EXPECT_EQ(expand("<Fonts>"), "");
}

TEST_F(FolderTokenRules, SixtyFourBitMarks) {
  struct MarkCase {
    int wow64;
    int package64;
    int sys64;
    int auto_sys;
  };
  // <Sys64> is marked whenever the process runs under WOW64, <AutoSys> only if the package is
  // 64-bit as well. So {1, 0} marks the first and not the second.
  const MarkCase cases[] = {{0, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 1}};
  for (const MarkCase& c : cases) {
    sources.is_wow64 = c.wow64;
    sources.is_64bit_package = c.package64;
    // Walking the whole table also proves that every other token leaves the mark at 0, including
    // those the backup resolver doesn't know.
    for (int i = 0; i < folder_token_count; ++i) {
      const char* name = folder_token_table[i].name;
      int expected = 0;
      if (std::strcmp(name, "<Sys64>") == 0) expected = c.sys64;
      if (std::strcmp(name, "<AutoSys>") == 0) expected = c.auto_sys;
      for (FolderTokenUse use : {token_use_general, token_use_backup}) {
        int mark = 0;
        if (use == token_use_general) {
          expand_folder_token(name, &sources, buffer, sizeof buffer, &mark);
        } else {
          resolve(name, use, "", &mark);
        }
        EXPECT_EQ(mark, expected) << name << " wow64 " << c.wow64 << " package " << c.package64
                                  << " use " << use;
      }
    }
  }
}

// Expansion only ever sets the mark, so one variable can gather it over several texts. A caller
// has to zero it before the first.
TEST_F(FolderTokenRules, TheMarkIsNeverCleared) {
  int mark = 1;
  expand("<Win>", &mark);
  EXPECT_EQ(mark, 1);
  expand("", &mark);
  EXPECT_EQ(mark, 1);
}

struct ResolveCase {
  const char* setting;
  const char* start;  // content of the target before the call
  const char* folder;
};

TEST_F(FolderTokenRules, InstallResolver) {
  // Unlike the expander, the resolver keeps the rest of the path and joins it with a single '\':
  // "E:\setup\" and "\file.txt" give "E:\setup\file.txt". The token must be followed by '\' or the
  // end, so "<ProgramFiles>x\y" stays as it is. A start of "old" shows that an unchanged setting
  // still replaces the target's content.
  const ResolveCase cases[] = {
      {"", "", "C:\\Program Files (x86)\\Product"},
      {"<ProgramFiles>\\Company\\App", "", "C:\\Program Files (x86)\\Company\\App"},
      {"<programfiles>\\App", "", "C:\\Program Files (x86)\\App"},
      {"<ProgramFiles>", "", "C:\\Program Files (x86)"},
      {"<ProgramFiles64>\\App", "", "C:\\Program Files\\App"},
      {"<Exe>\\file.txt", "", "E:\\setup\\file.txt"},
      {"<WinTemp>", "", "C:\\TEMP\\"},  // keeps its trailing '\'
      {"<WinTemp>\\x", "", "C:\\TEMP\\x"},
      {"<Sys64>", "", "C:\\WINDOWS\\System32"},  // the resolvers' form
      {"<Temp>\\x", "", "C:\\TEMP\\run\\x"},
      {"<AppData>\\App", "", "C:\\Roaming\\App"},
      // Tokens this resolver does not know, and plain paths: unchanged.
      {"<Fonts>\\x", "old", "<Fonts>\\x"},
      {"<InstallFolder>\\x", "old", "<InstallFolder>\\x"},
      {"<PreviousFolder>", "old", "<PreviousFolder>"},
      {"<Nope>\\x", "old", "<Nope>\\x"},
      {"<ProgramFiles>x\\y", "old", "<ProgramFiles>x\\y"},
      {"D:\\plain\\path", "old", "D:\\plain\\path"},
  };
  for (const ResolveCase& c : cases) {
    EXPECT_EQ(resolve(c.setting, token_use_install, c.start), c.folder) << c.setting;
  }
  // Without a product name the default is the programs folder itself, with no '\' left at its end.
  sources.product_name = "";
  EXPECT_EQ(resolve("", token_use_install), "C:\\Program Files (x86)");
}

// A per-user package goes into the user's own programs folder by default;
// a folder the setting names stays what it names.
TEST_F(FolderTokenRules, PerUserDefaultIsTheUsersProgramsFolder) {
  sources.per_user = 1;
  EXPECT_EQ(resolve("", token_use_install), "C:\\Local\\Programs\\Product");
  EXPECT_EQ(resolve("<AppData>\\Tool", token_use_install), "C:\\Roaming\\Tool");
  machine.shell.erase(0x1C);  // no local application data (Windows 9x): the roaming one
  EXPECT_EQ(resolve("", token_use_install), "C:\\Roaming\\Programs\\Product");
  // The per-user switch has no effect on the backup folder.
  EXPECT_EQ(resolve("", token_use_backup, "G:\\saved"), "G:\\saved\\Backup");
}

TEST_F(FolderTokenRules, BackupResolver) {
  // An empty setting appends "Backup" to what the target holds, so the caller must put the base
  // folder there first; an empty target leaves the relative "Backup".
  const ResolveCase cases[] = {
      {"", "", "Backup"},
      {"", "G:\\saved", "G:\\saved\\Backup"},
      {"<InstallFolder>\\bak", "", "D:\\Inst\\bak"},
      {"<PreviousFolder>\\bak", "", "D:\\Inst\\bak"},
      {"<Sys64>\\bak", "", "C:\\WINDOWS\\System32\\bak"},
      {"<WinTemp>", "", "C:\\TEMP\\"},
      {"<Fonts>", "old", "<Fonts>"},
      {"X:\\elsewhere", "old", "X:\\elsewhere"},
  };
  for (const ResolveCase& c : cases) {
    EXPECT_EQ(resolve(c.setting, token_use_backup, c.start), c.folder) << c.setting;
  }
  sources.use_previous_folder = 1;
  EXPECT_EQ(resolve("<PreviousFolder>\\bak", token_use_backup), "F:\\Old\\bak");
}

TEST_F(FolderTokenRules, TableNamesAreUniqueAndFoundWhole) {
  for (int i = 0; i < folder_token_count; ++i) {
    const char* name = folder_token_table[i].name;
    // Comparing the entry's address catches duplicates, since one name can't lead to two entries.
    // It also shows that general use knows every token of the table.
    EXPECT_EQ(find_folder_token(name, std::strlen(name), token_use_general),
              &folder_token_table[i])
        << name;
    // A prefix of a name is no token.
    EXPECT_EQ(find_folder_token(name, std::strlen(name) - 1, token_use_general), nullptr) << name;
  }
}

// Stands in for the general expander: "[token]", and the 64-bit mark for <S64>.
const char* bracket_token(const char* text, int* flag, void* context) {
  // The result lives in the caller's string, so the returned pointer holds only until the next
  // call with the same context.
  auto* out = static_cast<std::string*>(context);
  // The text runs on past the token, so the length is needed to cut at its '>'.
  const size_t length = folder_token_length(text);
  out->assign(1, '[');
  out->append(text, length);
  out->push_back(']');
  if (flag != nullptr && out->compare("[<S64>]") == 0) *flag = 1;
  return out->c_str();
}

struct TextCase {
  const char* text;
  const char* expanded;
  int has_fonts;
};

TEST(ExpandTokensInText, ReplacesEveryTokenAndCopiesTheRest) {
  // A token runs from the first '<' to the next '>', so "<a<b>c" holds the one token "<a<b>". The
  // '>' in "x>y<z" comes too early to close anything.
  const TextCase cases[] = {
      {"no tokens here", "no tokens here", 0},
      {"", "", 0},
      {"a<b", "a<b", 0},  // '<' without a later '>'
      {"x>y<z", "x>y<z", 0},
      {"<X>;<Y>", "[<X>];[<Y>]", 0},
      {"pre<X>\\post", "pre[<X>]\\post", 0},
      {"<a<b>c", "[<a<b>]c", 0},
      {"<X>", "[<X>]", 0},
      {"<>", "[<>]", 0},
      {"<Fonts>\\a.ttf", "[<Fonts>]\\a.ttf", 1},
      {"<fonts>\\a.ttf", "[<fonts>]\\a.ttf", 1},
      {"<FONTS>\\a.ttf", "[<FONTS>]\\a.ttf", 0},  // only the two exact spellings
      {"text <Fonts", "text <Fonts", 0},
  };
  for (const TextCase& c : cases) {
    std::string scratch;
    char out[64];
    EXPECT_EQ(expand_tokens_in_text(c.text, out, sizeof out, nullptr, bracket_token, &scratch),
              c.has_fonts)
        << c.text;
    EXPECT_STREQ(out, c.expanded) << c.text;
  }
}

TEST(ExpandTokensInText, PassesTheMarkAndCutsAtTheBuffer) {
  std::string scratch;
  char out[64];
  int flag = 0;
  // Only the second token sets the mark, so it has to come through from any token and not just
  // from the first.
  expand_tokens_in_text("<A>;<S64>", out, sizeof out, &flag, bracket_token, &scratch);
  EXPECT_EQ(flag, 1);
  char small[6];
  std::memset(small, 'X', sizeof small);
  // The full text would be "ab[<XYZ>]cd". A capacity of 5 leaves four characters and the NUL,
  // which cuts inside the replacement; the sixth byte is a guard that must keep its 'X'.
  expand_tokens_in_text("ab<XYZ>cd", small, 5, nullptr, bracket_token, &scratch);
  EXPECT_STREQ(small, "ab[<");
  EXPECT_EQ(small[5], 'X');
}

const char* general_expander(const char* text, int* flag, void* context) {
  auto* fixture = static_cast<std::pair<const FolderTokenSources*, char*>*>(context);
  // 260 is the size of the fixture's buffer, which the bare pointer in the pair can't tell; the
  // two must stay equal.
  return expand_folder_token(text, fixture->first, fixture->second, 260, flag);
}

TEST_F(FolderTokenRules, TextExpansionThroughTheGeneralExpander) {
  std::pair<const FolderTokenSources*, char*> context{&sources, buffer};
  char out[260];
  // The '\' after "<Exe>" follows the folder's own trailing '\'.
  expand_tokens_in_text("<Exe>\\setup.exe", out, sizeof out, nullptr, general_expander, &context);
  EXPECT_STREQ(out, "E:\\setup\\\\setup.exe");
  // Both tokens expand into the same buffer, so the first folder has to be copied out before the
  // second is asked for.
  expand_tokens_in_text("<Win>;<Sys32>", out, sizeof out, nullptr, general_expander, &context);
  EXPECT_STREQ(out, "C:\\WINDOWS;C:\\WINDOWS\\System32");
  expand_tokens_in_text("\"<WinTemp>\\a\" <Nope>", out, sizeof out, nullptr, general_expander,
                        &context);
  // The unknown token comes back from the expander as its own text, so it stays in place.
  EXPECT_STREQ(out, "\"C:\\TEMP\\a\" <Nope>");
  int flag = 0;
  sources.is_wow64 = 1;
  expand_tokens_in_text("<Sys64>\\drivers", out, sizeof out, &flag, general_expander, &context);
  // The general expander gives the system folder's own "system32", where the resolvers give
  // "System32" for the same token.
  EXPECT_STREQ(out, "C:\\WINDOWS\\system32\\drivers");
  EXPECT_EQ(flag, 1);
}

}  // namespace
