// A small test-only writer of stored cabinets in memory. A TestCabinet is the
// cabinet's structure with every field open to change, so a test can break
// exactly one thing before serialize() lays it out (offsets, counts and
// checksums are worked out there unless a test overrides them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class Checksum { right, wrong, zero };

struct TestBlock {
  std::vector<uint8_t> data;
  uint16_t uncompressed;  // cbUncomp; 0 = continues in the next cabinet
};

struct TestFolder {
  uint16_t type = 0;  // typeCompress
  std::vector<TestBlock> blocks;
  int32_t block_count = -1;  // cCFData when >= 0, else blocks.size()
};

struct TestEntry {
  std::string name;
  uint32_t size = 0;
  uint32_t offset = 0;  // uoffFolderStart
  uint16_t folder = 0;  // iFolder
  uint16_t date = 0x5A21;  // 2025-01-01
  uint16_t time = 0x6000;  // 12:00:00
  uint16_t attributes = 0x20;
  bool terminated = true;  // false: the name is written without its NUL
};

struct TestCabinet {
  uint16_t version = 0x0103;
  uint16_t set_id = 0x1234;
  uint16_t index = 0;
  bool reserve_flag = false;
  uint16_t cabinet_reserve = 0;
  uint8_t folder_reserve = 0;
  uint8_t data_reserve = 0;
  bool has_previous = false;
  std::string previous_cabinet, previous_disk;
  bool has_next = false;
  std::string next_cabinet, next_disk;
  std::vector<TestFolder> folders;
  std::vector<TestEntry> entries;
  Checksum checksum = Checksum::right;
  int64_t files_offset = -1;  // coffFiles override when >= 0
  int32_t folder_count = -1;  // cFolders override when >= 0
};

struct TestFile {
  std::string name;
  std::vector<uint8_t> data;
  uint16_t attributes = 0x20;
};

std::vector<uint8_t> serialize(const TestCabinet& cabinet);

// Deterministic filler bytes.
std::vector<uint8_t> test_bytes(size_t size, uint32_t seed);

// One cabinet with one stored folder holding the files in order, cut into
// blocks of block_size bytes.
TestCabinet stored_cabinet(const std::vector<TestFile>& files, uint32_t block_size = 32768);

// A set of stored cabinets named names[0], names[1], ... Each cabinet holds at
// most cabinet_bytes bytes of file data. A folder goes on into the next
// cabinet only for the file under way at the cut; the next file starts a new
// folder. split_blocks: a block cut by a cabinet boundary goes on in the next
// cabinet (cbUncomp 0 in the first part) instead of ending at the cut.
std::vector<TestCabinet> stored_set(const std::vector<TestFile>& files,
                                    const std::vector<std::string>& names, uint32_t block_size,
                                    uint32_t cabinet_bytes, bool split_blocks);
