/*
 * Builds a file of pending operations in memory and checks it from both sides. Fixture fills the
 * structure, and its file() gives the bytes that the tests work on. One test reads these bytes by
 * hand, so that writer and reader cannot agree on a wrong layout unnoticed; another sends them
 * through the parser. The last two damage the bytes or overfill a record and expect the parser to
 * refuse them. A block is a 32-bit length followed by that many bytes, while the settings record
 * stands without a length.
 */
#include "finish/pending_operations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/portable/byte_buffer_string.h"
#include "tests/portable/le_bytes.h"

namespace {

using namespace std::string_literals;

// The block only points into bytes, so the string must outlive it and stay unchanged; a temporary
// must not be passed. NULs inside the string count towards the length, and none is added.
PendingBlock bytes_block(const std::string& bytes) {
  return {reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())};
}

// Copies by length, so a closing NUL or padding remains visible to the comparison.
std::string block_text(const PendingBlock& block) {
  return std::string(reinterpret_cast<const char*>(block.data), block.length);
}

// A file with every kind of block: a sized list longer than its text,
// the finish program, three program records (one without a command), the
// settings record and the string table.
struct Fixture {
  // Must have exactly this size, because the record is written without a length that could tell a
  // reader where it ends.
  std::string settings = std::string(settings_record_size, '\0');
  std::string registry = "HKEY_LOCAL_MACHINE\\Software\\S;V;1;String;N|";
  // The s suffix keeps the embedded NULs, giving 12 bytes; a plain literal would end after
  // "Sample".
  std::string strings = "Sample\0Next\0"s;
  // Zeroed first, so whatever the constructor leaves out, such as the services and most program
  // records, is an empty block. Its blocks point into the strings above, so a Fixture should not
  // be copied.
  PendingOperations operations{};

  Fixture() {
    // Marks on the first and last byte reveal a record that is shifted or cut by a single byte.
    settings[0] = 'S';
    settings[settings_record_size - 1] = 'E';
    // With 0 as the second argument the length is the text plus its NUL, here 24 + 1 = 25. The 40
    // on the next line asks for a longer block, filled up with zeros.
    operations.replacements = pending_text_block("C:\\t\\a.dll;C:\\App\\a.dll|", 0);
    operations.registrations = pending_text_block("C:\\App\\a.dll;N|", 40);
    operations.dotnet = pending_text_block("C:\\App\\n.dll|/codebase|0|", 0);
    operations.registry = bytes_block(registry);
    operations.finish_command = pending_text_block("\"C:\\App\\app.exe\" -x", 0);
    operations.finish_redirection = 1;
    operations.programs[0].command = pending_text_block("\"C:\\App\\p.exe\"", 0);
    operations.programs[0].folder = pending_text_block("C:\\App\\", 0);
    operations.programs[2].command = pending_text_block("C:\\App\\readme.htm", 0);
    operations.programs[2].folder = pending_text_block("C:\\App\\", 0);
    operations.programs[2].redirection = 1;
    operations.settings = reinterpret_cast<const uint8_t*>(settings.data());
    operations.string_table = bytes_block(strings);
  }

  std::string file() const {
    ByteBuffer out{};
    // EXPECT rather than ASSERT, because gtest's fatal checks return without a value and so cannot
    // stand in a function that returns a string.
    EXPECT_TRUE(build_pending_operations(&out, &operations));
    return take_byte_buffer(&out);
  }
};

// The file read with the layout the format gives, field by field.
TEST(PendingOperations, LayoutFieldByField) {
  Fixture fixture;
  const std::string file = fixture.file();
  std::vector<uint8_t> b(file.begin(), file.end());
  size_t at = 0;
  auto number = [&] {
    uint32_t v = le_bytes::get32(b, at);
    at += 4;
    return v;
  };
  // Reading the length first moves at to the block's bytes. A wrong length puts every later read
  // out of step, so the comparisons that follow notice it too.
  auto block = [&] {
    uint32_t n = number();
    std::string bytes(file, at, n);
    at += n;
    return bytes;
  };
  EXPECT_EQ(block(), "C:\\t\\a.dll;C:\\App\\a.dll|\0"s);
  // The size counter: 40 bytes, the text, its NUL and zeros.
  EXPECT_EQ(block(), "C:\\App\\a.dll;N|"s + std::string(40 - 15, '\0'));
  EXPECT_EQ(number(), 0u);  // no services
  EXPECT_EQ(block(), "C:\\App\\n.dll|/codebase|0|\0"s);
  EXPECT_EQ(block(), fixture.registry);
  EXPECT_EQ(block(), "\"C:\\App\\app.exe\" -x\0"s);
  // This flag is present only because the finish command before it is not empty.
  EXPECT_EQ(number(), 1u);
  // Unused records are written as well: two zero lengths and a zero flag, 12 bytes each. Leaving
  // them out would move the settings record.
  for (int i = 0; i < pending_program_records; ++i) {
    const std::string command = block();
    const std::string folder = block();
    const uint32_t flag = number();
    if (i == 0) {
      EXPECT_EQ(command, "\"C:\\App\\p.exe\"\0"s);
      EXPECT_EQ(folder, "C:\\App\\\0"s);
      EXPECT_EQ(flag, 0u);
    } else if (i == 2) {
      EXPECT_EQ(command, "C:\\App\\readme.htm\0"s);
      EXPECT_EQ(flag, 1u);
    } else {
      EXPECT_EQ(command, "") << i;
      EXPECT_EQ(folder, "") << i;
      EXPECT_EQ(flag, 0u) << i;
    }
  }
  EXPECT_EQ(file.substr(at, settings_record_size), fixture.settings);
  at += settings_record_size;
  EXPECT_EQ(block(), fixture.strings);
  // Nothing may follow the string table.
  EXPECT_EQ(at, file.size());
}

TEST(PendingOperations, ReadsBackWhatWasWritten) {
  Fixture fixture;
  const std::string file = fixture.file();
  PendingOperations read;
  ASSERT_TRUE(parse_pending_operations(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &read));
  EXPECT_EQ(block_text(read.replacements), "C:\\t\\a.dll;C:\\App\\a.dll|\0"s);
  EXPECT_EQ(read.registrations.length, 40u);
  EXPECT_EQ(read.services.length, 0u);
  EXPECT_EQ(block_text(read.registry), fixture.registry);
  EXPECT_STREQ(reinterpret_cast<const char*>(read.finish_command.data), "\"C:\\App\\app.exe\" -x");
  EXPECT_EQ(read.finish_redirection, 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(read.programs[2].command.data), "C:\\App\\readme.htm");
  EXPECT_EQ(read.programs[2].redirection, 1u);
  EXPECT_EQ(read.programs[1].command.length, 0u);
  EXPECT_EQ(std::memcmp(read.settings, fixture.settings.data(), settings_record_size), 0);
  EXPECT_EQ(block_text(read.string_table), fixture.strings);

  // Without a finish program its flag is not written either.
  fixture.operations.finish_command = {};
  // finish_redirection is still 1 in the fixture, so the writer must go by the empty command. If
  // writer and reader disagreed about the flag, everything behind it would be off by four bytes
  // and the string table would not match.
  const std::string shorter = fixture.file();
  ASSERT_TRUE(parse_pending_operations(reinterpret_cast<const uint8_t*>(shorter.data()), shorter.size(), &read));
  EXPECT_EQ(read.finish_command.length, 0u);
  EXPECT_EQ(block_text(read.string_table), fixture.strings);
}

// Damage applied to the good file: each must be refused, and the exact-size
// copy lets the sanitizers catch any read beyond the bytes.
TEST(PendingOperations, DamagedFilesAreRefused) {
  Fixture fixture;
  const std::string good = fixture.file();
  const std::vector<uint8_t> g(good.begin(), good.end());
  // Where the sixth block (the finish program) starts: past five blocks.
  size_t finish_length_at = 0;
  // Adds up five lengths and their blocks: 5 * 4 + 25 + 40 + 0 + 26 + 43 = 154. The finish command
  // takes 4 + 20 bytes from there, so its flag is at 178 and the first program record at 182.
  for (int i = 0; i < 5; ++i) finish_length_at += 4 + le_bytes::get32(g, finish_length_at);
  const size_t first_list = 0;
  const size_t finish_flag_at = finish_length_at + 4 + le_bytes::get32(g, finish_length_at);
  const size_t first_record_at = finish_flag_at + 4;
  // Counted from the end, since the table comes last: 12 bytes of text with a 4-byte length before
  // them.
  const size_t string_table_at = good.size() - fixture.strings.size() - 4;
  struct Case {
    const char* name;
    size_t at;     // where the damage goes
    uint32_t value;  // written as a number, or
    size_t cut;    // the file cut to this length (0: not cut)
  };
  // Lengths such as 0xFFFFFFFF also test the bounds check itself: added to an offset in 32 bits
  // they would wrap to a small number and seem to fit. The string table row is off by just one, 13
  // where 12 bytes are left.
  const Case cases[] = {
      {"empty", 0, 0, 1},
      {"inside the first length", 0, 0, 3},
      {"first block beyond the file", first_list, 0x7FFFFFF0, 0},
      {"first block without its NUL", first_list, le_bytes::get32(g, first_list) - 1, 0},
      {"finish command beyond the file", finish_length_at, 0xFFFFFFFF, 0},
      {"finish flag neither 0 nor 1", finish_flag_at, 2, 0},
      {"record command beyond the file", first_record_at, 1u << 30, 0},
      {"inside the records", first_record_at + 100, 0, first_record_at + 100},
      {"inside the settings record", 0, 0, string_table_at - 100},
      {"string table beyond the file", string_table_at, static_cast<uint32_t>(fixture.strings.size() + 1), 0},
      {"string table cut", 0, 0, good.size() - 1},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    if (c.cut != 0) {
      // A cut of 1 stands for the empty file, because 0 already means that nothing is cut.
      bad.resize(c.cut == 1 ? 0 : c.cut);
    } else {
      std::vector<uint8_t> b(bad.begin(), bad.end());
      // Overwrites four bytes in place, so the file keeps its size and only the number is wrong.
      le_bytes::set32(b, c.at, c.value);
      bad.assign(b.begin(), b.end());
    }
    std::vector<uint8_t> exact(bad.begin(), bad.end());
    PendingOperations read;
    EXPECT_FALSE(parse_pending_operations(exact.data(), exact.size(), &read)) << c.name;
  }
}

TEST(PendingOperations, CommandsLongerThanTheirBuffersAreRefused) {
  Fixture fixture;
  // The capacities include the NUL. A command of capacity - 1 characters just fits, and one more
  // is too long.
  const std::string long_command(program_command_capacity, 'c');
  const std::string long_folder(path_capacity, 'f');
  const std::string fitting_command(program_command_capacity - 1, 'c');
  struct Case {
    const std::string* command;
    const std::string* folder;
    bool ok;
  };
  const std::string folder = "C:\\";
  const Case cases[] = {
      {&fitting_command, &folder, true}, {&long_command, &folder, false}, {&fitting_command, &long_folder, false}};
  for (const Case& c : cases) {
    // Record 5 is empty in the fixture, and each case replaces both of its texts. The writer
    // accepts even the long ones, as file() checks, so the refusal comes from the parser.
    fixture.operations.programs[5].command = pending_text_block(c.command->c_str(), 0);
    fixture.operations.programs[5].folder = pending_text_block(c.folder->c_str(), 0);
    const std::string file = fixture.file();
    PendingOperations read;
    EXPECT_EQ(parse_pending_operations(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &read) != 0, c.ok)
        << c.command->size() << " " << c.folder->size();
  }
}

}  // namespace
