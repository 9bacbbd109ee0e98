/*
 * Pins down two ways of applying INI text: merging it into a file's text, and turning it into a
 * series of profile writes. rewrite, profile_text and rewrite_line each run one function into an
 * empty ByteBuffer, expect 1 and return the bytes as a string; profile_writes logs the callbacks
 * of walk_ini_profile_writes instead. They resolve tokens through fake_expand, so the expected
 * folders are fixed. The two ways differ in where a key ends, in trailing backslashes and in what
 * deletes a section, so a rule seen in one must not be carried over to the other.
 */
#include "actions/ini_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_tokens.h"
#include "tests/portable/byte_buffer_string.h"

namespace {

using namespace std::string_literals;

std::string rewrite(const std::string& file, const char* ini) {
  ByteBuffer out{};
  // The file is passed with its size, so a NUL inside it does not end it, while ini is a plain C
  // string.
  EXPECT_EQ(rewrite_ini_text(file.data(), file.size(), ini, fake_expand, nullptr, no_lead_bytes, &out), 1);
  return take_byte_buffer(&out);
}

std::string profile_text(const std::string& text) {
  ByteBuffer out{};
  EXPECT_EQ(expand_ini_profile_text(text.data(), text.size(), fake_expand, nullptr, &out), 1);
  return take_byte_buffer(&out);
}

std::string rewrite_line(const std::string& line) {
  ByteBuffer out{};
  EXPECT_EQ(expand_ini_rewrite_line(line.data(), line.size(), fake_expand, nullptr, no_lead_bytes, &out), 1);
  return take_byte_buffer(&out);
}

struct RewriteCase {
  const char* what;
  std::string file;
  const char* ini;
  std::string expected;
};

TEST(IniRewrite, FileAndIniTextPairs) {
  const std::string long_value(400, 'v');
  // Line breaks come out as CRLF whatever the input used. A section is matched without case and
  // takes its header from the INI text, so [A] becomes [a]. Keys end at the last '=': "a=b=c" has
  // the key "a=b", replaces "a=b=1" and leaves "a=2" alone. An empty value removes a line the file
  // has, but is written as "y=" when the file lacks the key.
  const RewriteCase cases[] = {
      {"comment kept, value changed, order kept", "[View]\r\n; colours\r\nColor=red\r\nSize=3\r\n",
       "[View]\r\nColor=blue\r\n", "[View]\r\n; colours\r\nColor=blue\r\nSize=3\r\n"},
      {"empty value removes the line", "[View]\nSize=10\nColor=red\n", "[View]\nSize=\n",
       "[View]\r\nColor=red\r\n"},
      {"missing section appended whole", "[A]\nx=1\n", "[New]\r\nk=v\r\nj=<ProgramFiles>\\Sample",
       "[A]\r\nx=1\r\n[New]\r\nk=v\r\nj=C:\\Program Files\\Sample"},
      {"blank lines of the file disappear", "[A]\r\n\r\n  \r\nx=1\r\n\r\n", "[B]\r\ny=2\r\n",
       "[A]\r\nx=1\r\n[B]\r\ny=2\r\n"},
      {"unmatched keys go at the section's end", "[A]\nx=1\n[B]\nz=0\n", "[a]\nnew=2\n",
       "[a]\r\nx=1\r\nnew=2\r\n[B]\r\nz=0\r\n"},
      {"section header alone deletes the section", "[Old]\nx=1\ny=2\n[Keep]\nk=1\n", "[Old]\n[Keep]\nk=2\n",
       "[Keep]\r\nk=2\r\n"},
      {"a blank line after the header is not a deletion", "[A]\nx=1\n", "[A]\n\n[B]\n",
       "[A]\r\nx=1\r\n[B]\r\n"},
      {"key line without '=' keeps the file's line", "[A]\nName=old\n", "[A]\nName\n", "[A]\r\nName=old\r\n"},
      {"key compared up to the last '='", "[A]\na=b=1\na=2\n", "[A]\na=b=c\n", "[A]\r\na=b=c\r\na=2\r\n"},
      {"keys trimmed and compared without case", "[A]\n  COLOR  = red\n", "[A]\n  color=blue\n",
       "[A]\r\ncolor=blue\r\n"},
      {"token alone gets a trailing backslash", "[A]\nDir=x\n", "[A]\nDir=<ProgramFiles>\n",
       "[A]\r\nDir=C:\\Program Files\\\r\n"},
      {"folder ending in a backslash is not doubled", "", "[A]\nT=<Temp>\\sub\n", "[A]\r\nT=C:\\work\\sub\r\n"},
      {"lines outside matched sections are copied", "top=1\n[Z]\nq\n", "[A]\nx=1\n",
       "top=1\r\n[Z]\r\nq\r\n[A]\r\nx=1\r\n"},
      {"long lines come through whole", "[A]\nk=" + long_value + "\n[B]\nm=" + long_value + "\n", "[A]\nn=1\n",
       "[A]\r\nk=" + long_value + "\r\nn=1\r\n[B]\r\nm=" + long_value + "\r\n"},
      {"long file line matched by key", "[A]\nk=" + long_value + "\n", "[A]\nk=short\n", "[A]\r\nk=short\r\n"},
      {"a section listed twice in the file is merged once", "[A]\nx=1\n[A]\nx=1\n", "[A]\nx=2\n",
       "[A]\r\nx=2\r\n[A]\r\nx=1\r\n"},
      {"empty-valued and bare key lines the file lacks are written", "[A]\nx=1\n", "[A]\ny=\nz\n",
       "[A]\r\nx=1\r\ny=\r\nz\r\n"},
      // A line keeps the line end it was read with; one is added only where
      // more text follows it.
      {"last line of the file without a line break", "[A]\nx=1", "[A]\nx=2", "[A]\r\nx=2"},
      {"last line copied without a line break", "[A]\nx=1", "[B]\nx=2\n", "[A]\r\nx=1\r\n[B]\r\nx=2\r\n"},
      {"last line outside any section", "top=1", "[A]\nk=v", "top=1\r\n[A]\r\nk=v"},
      {"keys added after a last line without a break", "[A]\nx=1", "[A]\ny=2\n", "[A]\r\nx=1\r\ny=2\r\n"},
      {"an unchanged file without a final break", "[A]\nx=1", "[A]\nx\n", "[A]\r\nx=1"},
      {"appended sections leave their blank lines out", "[A]\nx=1\n", "[B]\n\n  \ny=2\n\n[C]\nz=3\n\t\n",
       "[A]\r\nx=1\r\n[B]\r\ny=2\r\n[C]\r\nz=3\r\n"},
      {"the expander sees a token's own line only", "", "[A]\nk=<Temp\nm=x>\n", "[A]\r\nk=<Temp\\\r\nm=x>\r\n"},
      {"bytes after a NUL in the file come through", "[A]\nx=1\0y\n"s + "z=2\n", "[A]\nz=3\n",
       "[A]\r\nx=1\0y\r\n"s + "z=3\r\n"},
  };
  for (const RewriteCase& c : cases) EXPECT_EQ(rewrite(c.file, c.ini), c.expected) << c.what;
}

TEST(IniText, WholeFileWithoutSections) {
  EXPECT_EQ(ini_text_is_whole_file("Mode=1"), 1);
  EXPECT_EQ(ini_text_is_whole_file("x\n[A]"), 0);
}

TEST(IniExpansion, TheTwoForms) {
  EXPECT_EQ(profile_text("v=<ProgramFiles>\\Sample"), "v=C:\\Program Files\\Sample");
  // A token alone stays without a trailing backslash in this form; the rewrite form adds one.
  EXPECT_EQ(profile_text("<ProgramFiles>"), "C:\\Program Files");
  EXPECT_EQ(profile_text("plain"), "plain");
  EXPECT_EQ(rewrite_line("k=<ProgramFiles>\\Sample"),
            "k=C:\\Program Files\\Sample");
  EXPECT_EQ(rewrite_line("k=<ProgramFiles>"), "k=C:\\Program Files\\");
  // The rewrite form follows the line's first '\', wherever it is.
  EXPECT_EQ(rewrite_line("k\\x=<ProgramFiles>\\S"),
            "k\\x=C:\\Program Files\\x=<ProgramFiles>\\S");
}

// Null keys and values are logged as "(null)" to tell them from empty strings. A null key stands
// for deleting the section and a null value for deleting the key, as in WritePrivateProfileString.
std::string profile_writes(const char* ini) {
  std::string log;
  int ok = walk_ini_profile_writes(
      ini,
      [](const char* s, const char* k, const char* v, void* ctx) {
        *static_cast<std::string*>(ctx) += std::string(s) + "|" + (k ? k : "(null)") + "|" + (v ? v : "(null)") + "\n";
      },
      &log, fake_expand, nullptr);
  EXPECT_EQ(ok, 1);
  return log;
}

TEST(IniProfile, Writes) {
  EXPECT_EQ(profile_writes("[Old]\r\n[Settings]\r\nA=1\r\n"), "Old|(null)|(null)\nSettings|A|1\n");
  // The blank line after [A] does not save the section here, whereas rewrite_ini_text keeps it for
  // the same text.
  EXPECT_EQ(profile_writes("[A]\n\n[B]\n"), "A|(null)|(null)\nB|(null)|(null)\n");
  // Here the key ends at the first '=', so "a=b=c" is key a with value "b=c". A bare key and an
  // empty value both come out as null.
  EXPECT_EQ(profile_writes("[S]\nName\nEmpty=\na=b=c\n  Dir=<ProgramFiles>\\Sample\n"),
            "S|Name|(null)\nS|Empty|(null)\nS|a|b=c\nS|Dir|C:\\Program Files\\Sample\n");
  EXPECT_EQ(profile_writes("[<ProgramFiles>]\nk=<ProgramFiles>\n"), "C:\\Program Files|k|C:\\Program Files\n");
  // A header without ']' causes no write, and the walk goes on with the next section.
  EXPECT_EQ(profile_writes("[broken\n[B]\nx=1"), "B|x|1\n");
}

}  // namespace
