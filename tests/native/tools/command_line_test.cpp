// The tools' command-line conventions, for the tested and the user's builds:
// --help prints the usage and one line per option to stdout and exits 0,
// --version prints "NAME VERSION" and exits 0, and only a wrong command line
// puts the usage on stderr with exit status 2. The stub's version resource
// carries the same version.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "builder/pe_resources.h"
#include "pendrel_version.h"
#include "tests/native/tools/tool_paths.h"

namespace {

struct Streams {
  CommandResult out;  // stdout alone, with the exit status
  std::string err;    // stderr alone
};

Streams run_tool(const std::string& program, const std::string& arguments) {
  std::string command = program + " " + arguments;
  return {run_command("{ " + command + " 2>/dev/null; }"), run_command("{ " + command + " 2>&1 >/dev/null; }").output};
}

// The options each tool's help lists, each at the start of its own line.
const std::vector<std::string> tool_options[] = {
    {"--stub STUB.exe", "-o, --output SETUP.exe", "--setup-data FILE", "--piece-size N", "--raw-setup-data FILE",
     "--list FILE", "--fields", "--slots", "--help", "--version"},
    {"-l FILE", "-t FILE", "-x FILE", "-d DIR", "--help", "--version"},
};

// An option with its value, for OPTION in the calls below.
const char* const option_with_value[] = {"-o setup.exe", "-l some.cab"};

struct Call {
  const char* what;
  std::string arguments;
  int status;
  bool to_stdout;  // the text goes to stdout (else to stderr, and stdout stays empty)
};

const Call calls[] = {
    {"help", "--help", 0, true},
    {"help after an option and its value", "OPTION --help", 0, true},
    {"version", "--version", 0, true},
    {"unknown option", "--bogus", 2, false},
    {"nothing to do", "", 2, false},
};

TEST(ToolCommandLine, HelpAndVersionGoToStdoutOnlyWrongCallsToStderr) {
  for (size_t t = 0; t < std::size(tools); ++t) {
    for (const std::string& program : {tools[t].tested, tools[t].user}) {
      for (const Call& call : calls) {
        SCOPED_TRACE(program + " " + call.what);
        std::string arguments = call.arguments;
        if (arguments.rfind("OPTION", 0) == 0) arguments.replace(0, 6, option_with_value[t]);
        Streams r = run_tool(program, arguments);
        EXPECT_EQ(r.out.status, call.status);
        const std::string& text = call.to_stdout ? r.out.output : r.err;
        EXPECT_TRUE(call.to_stdout ? r.err.empty() : r.out.output.empty()) << r.out.output << r.err;
        if (call.arguments == "--version") {
          EXPECT_EQ(text, std::string(tools[t].name) + " " + PENDREL_VERSION_TEXT + "\n");
        } else {
          EXPECT_EQ(text.rfind(std::string("usage: ") + tools[t].name + " ", 0), 0u) << text;
        }
        if (call.status == 2) EXPECT_NE(text.find(std::string(tools[t].name) + " --help"), std::string::npos) << text;
      }
    }
  }
}

TEST(ToolCommandLine, HelpListsEveryOptionOnALineOfItsOwn) {
  for (size_t t = 0; t < std::size(tools); ++t) {
    SCOPED_TRACE(tools[t].name);
    std::string help = run_tool(tools[t].tested, "--help").out.output;
    for (const std::string& option : tool_options[t]) {
      EXPECT_NE(help.find("\n  " + option + "  "), std::string::npos) << option << "\n" << help;
    }
  }
}

TEST(StubVersion, IsTheProjectVersion) {
#ifndef PENDREL_STUB
  GTEST_SKIP() << "no Windows build";
#else
  if (!std::filesystem::exists(PENDREL_STUB)) GTEST_SKIP() << "the stub is not built";
  std::vector<Resource> resources;
  std::string error;
  ASSERT_TRUE(read_pe_resources(read_bytes(PENDREL_STUB), &resources, &error)) << error;
  const Resource* version = find_resource(resources, resource_id(16), resource_id(1));
  ASSERT_NE(version, nullptr);
  // VS_FIXEDFILEINFO: signature, structure version, file version (most and
  // least significant words), product version (the same).
  const uint8_t signature[] = {0xBD, 0x04, 0xEF, 0xFE};
  auto at = std::search(version->data.begin(), version->data.end(), std::begin(signature), std::end(signature));
  ASSERT_LE(at + 24, version->data.end());
  uint32_t fixed[6];
  std::memcpy(fixed, &*at, sizeof(fixed));
  const uint32_t ms = PENDREL_VERSION_MAJOR << 16 | PENDREL_VERSION_MINOR, ls = PENDREL_VERSION_PATCH << 16;
  EXPECT_EQ(fixed[2], ms);
  EXPECT_EQ(fixed[3], ls);
  EXPECT_EQ(fixed[4], ms);
  EXPECT_EQ(fixed[5], ls);
  // The "FileVersion" string, in UTF-16.
  std::vector<uint8_t> text;
  for (const char* c = PENDREL_VERSION_TEXT; *c; ++c) text.insert(text.end(), {static_cast<uint8_t>(*c), 0});
  EXPECT_NE(std::search(version->data.begin(), version->data.end(), text.begin(), text.end()), version->data.end());
#endif
}

}  // namespace
