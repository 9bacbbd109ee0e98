// Runs the reader over in-memory cabinets with a recording notification
// function: what it was told (one line per notification), what it wrote,
// and how each notification is answered.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cabinet/cabinet_reader.h"
#include "memory_files.h"

struct ExtractedFile {
  std::string name;
  std::vector<uint8_t> data;
  uint16_t date, time, attributes;
  int32_t run_after;  // file_end's size field
  uint16_t folder_index;
};

struct CopyRun {
  // The memory files the default answers write to (those the reader reads).
  MemoryFiles* memory = nullptr;
  // Answers; an answer function returning no_answer leaves the default.
  static constexpr int no_answer = -1000;
  std::function<int(int kind, CabinetNotification* n)> answer;
  bool skip_all = false;
  int needed_retries = 2;  // failed attempts at a next cabinet answered before giving up (-1)
  CabinetDataHook hook = nullptr;

  // What happened.
  std::vector<std::string> events;
  std::vector<ExtractedFile> files;
  std::vector<int32_t> needed_codes;  // error_code of each cabinet_needed
  int result = -1;
};

// A fresh reader over the memory files.
CabinetReader* make_reader(MemoryFiles* files, CabinetError* error);

// copy(name, path) with run's answers (written to `files`, the reader's own
// memory files); fills run->result and the records.
int run_copy(CabinetReader* reader, MemoryFiles* files, const std::string& name, const std::string& path,
             CopyRun* run);

// The events joined with "|", for short expectations.
std::string joined(const std::vector<std::string>& events);
