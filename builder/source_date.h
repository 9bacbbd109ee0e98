// SOURCE_DATE_EPOCH, the reproducible-builds convention: when it is set,
// no time in a package is later than it, so that two checkouts of the same
// sources (whose files carry the checkout's times) give the same bytes.
// Native code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// 1 with *epoch when SOURCE_DATE_EPOCH holds a number of seconds, 0 when it
// is not set or empty; -1 with `error` when it holds anything else.
int source_date_epoch(int64_t* epoch, std::string* error);

// A file's modification time as the package stores it.
int64_t package_file_time(int64_t mtime);

// A payload entry's MS-DOS date and time, made no later than the epoch.
void clamp_dos_date_time(uint16_t* date, uint16_t* time);

// The PE header's time stamp of a program image, made no later than the
// epoch (the stub carries its link time). Images too short to hold a PE
// header are left alone.
void clamp_pe_time_stamp(std::vector<uint8_t>* image);
