// The tools users run (build/bin, from the second native tree) against the
// sanitizer build's tools that the other tests run: no sanitizer runtime in
// them, and the same output for the same command.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/native/tools/tool_paths.h"

namespace {

bool holds(const std::string& path, const std::string& text) {
  std::vector<uint8_t> bytes = read_bytes(path);
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

TEST(UserTools, CarryNoSanitizerRuntime) {
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.name);
    ASSERT_TRUE(std::filesystem::exists(tool.user)) << tool.user;
    EXPECT_FALSE(holds(tool.user, "AddressSanitizer"));
    EXPECT_FALSE(holds(tool.user, "UndefinedBehaviorSanitizer"));
#ifdef PENDREL_TESTS_SANITIZED
    // The same search finds the runtime in the tests' own build.
    EXPECT_TRUE(holds(tool.tested, "AddressSanitizer"));
#endif
  }
}

struct SameRun {
  const char* what;
  int tool;  // index into tools
  std::string arguments;
};

TEST(UserTools, GiveWhatTheTestedToolsGive) {
  const std::string corpus = std::string(PENDREL_CORPUS_DIR) + "/cab/";
  if (!std::filesystem::exists(corpus + "mszip_lzx_qtm.cab")) GTEST_SKIP() << "corpus not found";
  const SameRun runs[] = {
      {"list", 1, "-l " + corpus + "mszip_lzx_qtm.cab"},
      {"test, every method", 1, "-t " + corpus + "mszip_lzx_qtm.cab"},
      {"test, a set", 1, "-t " + corpus + "multi_basic_pt1.cab"},
      {"damaged cabinet", 1, "-t " + corpus + "bad_signature.cab"},
      {"settings fields", 0, "--fields"},
      {"string slots", 0, "--slots"},
  };
  for (const SameRun& run : runs) {
    SCOPED_TRACE(run.what);
    CommandResult user = run_command(tools[run.tool].user + " " + run.arguments);
    CommandResult tested = run_command(tools[run.tool].tested + " " + run.arguments);
    EXPECT_EQ(user.status, tested.status);
    EXPECT_EQ(user.output, tested.output);
    EXPECT_FALSE(user.output.empty());
  }
}

}  // namespace
