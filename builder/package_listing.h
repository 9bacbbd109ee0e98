// What a package holds, as text: the blocks, the settings that are not zero,
// the string-table slots, the messages and lists, the payload files and the
// resources. The setup data is read back with the stub's own parsing code.
// Native code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// `file` is a setup program or a bare setup data file. 1 with the listing in
// `text`; 0 with `error` when the package does not load.
int list_package(const std::vector<uint8_t>& file, std::string* text, std::string* error);

// The setup data file inside a setup program (the last file of its
// "IDR_EXEDATA" cabinet, as the stub takes it). 1 or 0 with `error`.
int extract_setup_data_bytes(const std::vector<uint8_t>& program, std::vector<uint8_t>* out, std::string* error);

// Every settings field as a line "name offset size kind", for --fields.
std::string settings_field_table();

// Every string-table step in file order, for --slots.
std::string string_slot_table();

// A string quoted for a listing: backslash escapes for quote, backslash and
// bytes outside printable ASCII.
std::string quoted(const char* text);
