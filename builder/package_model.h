// What a package holds, as the builder assembles it from a description: the
// settings record, the strings of the string table in their slots, the data
// blocks, and the payload and extra resources to embed. Native code.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/setup_data.h"
#include "builder/cabwriter/cab_file.h"
#include "builder/version_resource.h"

struct ProgramStrings {
  std::string path;
  std::string document;
  std::string arguments;
};

struct MessageText {
  std::string title;
  std::string text;
  // Given by the description (possibly empty); what is not given gets the
  // builder's default (default_texts.h).
  bool title_given = false;
  bool text_given = false;
};

struct PageStrings {
  std::string title, subtitle, text, help_label, help_file;
};

// A resource to embed besides the setup data and the payload pieces.
struct ExtraResource {
  std::string type;              // e.g. "IDR_GAC", "IDR_EMBED0"
  std::vector<uint8_t> data;     // the resource bytes (already a cabinet)
  std::vector<std::string> cabinet_files;  // or: files to pack into a cabinet
};

// A payload resource given as bytes: "IDR_CAB" + number.
struct RawPiece {
  uint32_t number;
  std::vector<uint8_t> data;
};

struct PayloadOptions {
  std::string folder;            // empty: no payload
  // none, mszip, lzx, lzx:15-21, quantum, quantum:10-21 (with an effort /1-/9). The default packs
  // tens of MB/s on a few cores and comes out clearly smaller than MSZIP.
  std::string compression = "lzx:21/6";
  uint32_t piece_size = 31457280;
  std::string cabinet_name = "pendrel1.cab";
  // Added after the folder's files, each with its stored name taken as it
  // stands (a test can store any name).
  std::vector<CabFile> entries;
  std::vector<RawPiece> pieces;       // non-empty: these resources instead of the built cabinet's pieces
  bool embed = true;                  // false: cabinet files beside the setup program, no pieces
  uint32_t set_size = 0;              // non-zero: a cabinet set, each cabinet at most this size
  bool volume_folders = false;        // write volume_file_lists' files into volume1/, volume2/, ...
  bool names_defaulted = false;       // cabinet_names follow the cabinets made
  bool count_defaulted = false;       // and so does cabinet_count
};

// A file the builder writes beside the setup program (cabinets of a payload
// that is not embedded, volume folders). `path` is relative, '/' between
// folders.
struct SideFile {
  std::string path;
  std::vector<uint8_t> data;
};

struct PackageModel {
  SettingsRecord settings{};
  std::string blocks[data_block_count];         // bytes; empty = absent
  std::map<std::string, std::string> slots;     // single-string slots by name
  std::vector<ProgramStrings> programs;
  std::vector<PageStrings> pages;
  MessageText messages[message_count];
  std::map<std::string, std::vector<std::string>> lists;  // counted lists and cabinet_names
  PayloadOptions payload;
  std::vector<ExtraResource> resources;
  // Bytes packed as the setup data file instead of the ones the description
  // gives (pendrel-pack --raw-setup-data: damaged setup data for tests).
  bool use_raw_setup_data = false;
  std::vector<uint8_t> raw_setup_data;
  // The setup program's own version resource (the product's name, version,
  // company...); the builder adds the original file name (that of the
  // description's "output", unless given: -o does not change the bytes) and
  // the stub's version.
  VersionInfo version_info;
  bool original_filename_given = false;
  // The description asks for an uninstaller and names no program: the
  // builder carries its own (pendrel-uninstall.exe) as the program block.
  bool carries_own_uninstaller = false;
  std::string stub;    // stub program path, when the description names one
  std::string output;  // output path, when the description names one
};

// The setup data file of the package: the twelve blocks, the record, then
// the strings in the order of string_table_steps.
std::vector<uint8_t> setup_data_bytes(const PackageModel& model);
