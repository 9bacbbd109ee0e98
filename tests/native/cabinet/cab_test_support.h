// Shared by the cabinet writer tests: test data makers, running peer tools
// as processes, reading files, and a small walk of a cabinet's structure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "builder/cabwriter/cab_writer.h"

namespace cabtest {

// Deterministic data of several kinds.
std::vector<uint8_t> text_data(size_t size, uint32_t seed);
std::vector<uint8_t> random_data(size_t size, uint32_t seed);
// Code-like bytes with many E8 call instructions whose targets lie inside a
// program of program_size bytes (and some that do not).
std::vector<uint8_t> x86_data(size_t size, uint32_t seed, uint32_t program_size);
// Fixed-size records whose repeats lie at multiples of 8 bytes.
std::vector<uint8_t> record_data(size_t size, uint32_t seed);
// Long runs and repeats far apart (exercises large offsets and repeats).
std::vector<uint8_t> repetitive_data(size_t size, uint32_t seed);

// Runs a shell command line; returns its exit status, output in *output.
int run(const std::string& command, std::string* output);

std::vector<uint8_t> read_file(const std::string& path, int* ok);
int write_file(const std::string& path, const std::vector<uint8_t>& bytes);
std::string quote(const std::string& text);

// cabextract on the first cabinet of a set in folder: extracts into
// folder/out and compares every file of the description. Returns "" when all
// match, else what went wrong.
std::string cabextract_check(const CabDescription& description, const CabSet& set,
                             const std::string& folder);
// cabextract -t on the first cabinet: "" when it reports no error.
std::string cabextract_test(const CabSet& set, const std::string& folder);

// What a cabinet holds, as its header and entries say.
struct WalkFile {
  std::string name;
  uint32_t size;
  uint32_t offset;
  uint16_t folder;
};
struct WalkBlock {
  uint16_t cb_data;
  uint16_t cb_uncomp;
};
struct WalkFolder {
  uint16_t type_word;
  std::vector<WalkBlock> blocks;
};
struct Walk {
  uint32_t size;
  uint16_t flags;
  uint16_t set_id;
  uint16_t index;
  std::string previous_name, next_name;
  std::vector<WalkFolder> folders;
  std::vector<WalkFile> files;
};
// 1 when the bytes parse as a cabinet (data blocks included).
int walk_cabinet(const std::vector<uint8_t>& bytes, Walk* walk);

}  // namespace cabtest
