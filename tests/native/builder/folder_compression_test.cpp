// The listing's line per payload folder: the folder header's method and
// window as the writer put them, and a clear error for a cabinet cut short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/cabinet_files.h"
#include "builder/folder_compression.h"

namespace {

// Writes one-file cabinets and checks how the listing describes their folder, and that a damaged
// cabinet gives an error text. cabinet_of makes the input for both tests: its 70000 bytes take
// three data blocks, since a cabinet block holds at most 32768 (32768 + 32768 + 4464).
std::vector<uint8_t> cabinet_of(const std::string& compression) {
  std::vector<CabFile> files(1);
  files[0].name = "a.txt";
  files[0].data.assign(70000, 'a');
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_EQ(write_cabinet(files, compression, &out, &error), 1) << error;
  return out;
}

TEST(FolderCompression, EachMethodWithItsWindow) {
  const struct {
    const char* compression;
    const char* line;
  } cases[] = {
      {"none", "folder 0: type 0 stored (none), 3 data blocks"},
      {"mszip", "folder 0: type 1 MSZIP (mszip), 3 data blocks"},
      {"lzx", "folder 0: type 3 LZX, window 2^21 (lzx:21), 3 data blocks"},
      {"lzx:15/1", "folder 0: type 3 LZX, window 2^15 (lzx:15), 3 data blocks"},
      {"quantum:10", "folder 0: type 2 Quantum, level "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    std::string error;
    ASSERT_EQ(list_folder_compressions(cabinet_of(c.compression), &lines, &error), 1) << error;
    ASSERT_EQ(lines.size(), 1u) << c.compression;
    // Only the start of the line is compared, so the Quantum row can leave its level open.
    EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << lines[0];
  }
  // In 0x0A22 the low 4 bits, 2, mean Quantum, and the high byte, 10, is the window.
  EXPECT_NE(folder_compression_text(0x0A22).find("window 2^10 (quantum:10)"), std::string::npos);
  EXPECT_EQ(folder_compression_text(0x0007), "type 7 (unknown method), type word 7");
}

TEST(FolderCompression, ACabinetCutShortIsAnError) {
  const std::vector<uint8_t> whole = cabinet_of("mszip");
  // 35 is one byte short of the 36-byte header, 36 ends right after it, and 43 is one short of the
  // 8-byte folder entry that follows.
  for (size_t length : {size_t{0}, size_t{4}, size_t{35}, size_t{36}, size_t{43}}) {
    std::vector<std::string> lines;
    std::string error;
    EXPECT_EQ(list_folder_compressions(std::vector<uint8_t>(whole.begin(), whole.begin() + length), &lines, &error), 0)
        << length;
    EXPECT_FALSE(error.empty());
  }
  std::vector<uint8_t> not_a_cabinet = whole;
  not_a_cabinet[0] = 'X';
  std::vector<std::string> lines;
  std::string error;
  EXPECT_EQ(list_folder_compressions(not_a_cabinet, &lines, &error), 0);
  EXPECT_EQ(error, "no cabinet header");
}

}  // namespace
