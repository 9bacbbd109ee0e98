// Cabinets held in memory, as the builder makes and checks them: writing a
// list of files into one cabinet, and reading one back through the stub's
// own cabinet reader. Native code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "builder/cabwriter/cab_writer.h"

// One cabinet with every file in one folder, made by the cabinet writer.
// `compression` is "none", "mszip", "lzx", "lzx:15".."lzx:21", "quantum" or
// "quantum:10".."quantum:21" (window bits; plain "lzx" and "quantum" are 21). 1 on success; 0 with `error`.
int write_cabinet(const std::vector<CabFile>& files, const std::string& compression, std::vector<uint8_t>* out,
                  std::string* error);

// The folder settings of a compression word (as write_cabinet takes it).
// 1 on success; 0 with `error` naming the words there are.
int folder_options(const std::string& compression, CabFolder* folder, std::string* error);

// A cabinet of a set and its file name.
struct NamedCabinet {
  std::string name;
  std::vector<uint8_t> data;
};

// How the cabinets of a set are named: `names` in order, then prefix +
// number (1, 2, ...) + suffix for the rest.
struct CabinetSetNames {
  std::vector<std::string> names;
  std::string prefix = "pendrel";
  std::string suffix = ".cab";
};

// The files as a cabinet set, every cabinet at most split_size bytes (the
// folder continues from cabinet to cabinet). 1 on success; 0 with `error`.
int write_cabinet_set(const std::vector<CabFile>& files, const std::string& compression, uint32_t split_size,
                      const CabinetSetNames& names, std::vector<NamedCabinet>* out, std::string* error);

// Every file of a cabinet image, read with the cabinet reader over memory
// callbacks. 1 on success; 0 with `error` (the reader's error name).
int read_cabinet(const std::vector<uint8_t>& cabinet, std::vector<CabFile>* files, std::string* error);

// The set id of a cabinet: FNV-1a over its files' names and sizes, stable,
// and different between packages. Start from cabinet_set_id_start, take
// each file in order; the low 16 bits are the id.
constexpr uint32_t cabinet_set_id_start = 2166136261u;
uint32_t cabinet_set_id_step(uint32_t id, const std::string& name, uint64_t size);

// MS-DOS date and time of a Unix time, in UTC so that the result does not
// depend on the machine's time zone. Times before 1980 give 1980-01-01.
void dos_date_time(int64_t unix_time, uint16_t* date, uint16_t* time);
