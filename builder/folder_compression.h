// The compression of each folder of a cabinet, as the package listing
// tells it: the folder header's type word taken apart (method, window,
// Quantum's level) and the description's spelling of it. Native code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One line per folder of the cabinet `cabinet` ("folder 0: type 3 LZX,
// window 2^21 (lzx:21), 12 data blocks"). 0 with `error` when the header or
// the folder table does not fit in the bytes.
int list_folder_compressions(const std::vector<uint8_t>& cabinet, std::vector<std::string>* lines, std::string* error);

// A type word in words: "type 1 MSZIP (mszip)", "type 3 LZX, window 2^21
// (lzx:21)", ... A method the format does not know is named by its number.
std::string folder_compression_text(uint16_t type_word);
