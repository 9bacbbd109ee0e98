// A file going into a cabinet: its stored name, the CFFILE fields and its
// bytes. One type for every writer and every list of files the builder
// packs: the in-memory writer takes the bytes held in `data`; the streaming
// writers read them through their EntryReader as the folder is compressed,
// `streamed_size` bytes, and leave `data` empty. Native code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cabinet/cabinet_format.h"

constexpr uint16_t cab_default_date = 0x5A21;  // MS-DOS date 2025-01-01
constexpr uint16_t cab_default_time = 0x6000;  // MS-DOS time 12:00:00

struct CabFile {
  std::string name;                   // 1-255 bytes, no NUL; '\\' separates folders
  std::vector<uint8_t> data;
  uint16_t date = cab_default_date;
  uint16_t time = cab_default_time;
  uint16_t attributes = file_attribute_archive;
  uint16_t folder = 0;                // index into the cabinet's folders
  uint64_t streamed_size = 0;         // bytes read through an EntryReader, when `data` is empty

  uint64_t size() const { return data.empty() ? streamed_size : data.size(); }
};
