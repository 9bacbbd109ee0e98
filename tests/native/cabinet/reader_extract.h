// Runs our cabinet reader over cabinets on disk the way the payload
// extraction does: copy on the first cabinet not yet passed, following
// continued files into later cabinets, until every cabinet is done. Files are
// collected in memory by name.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace cabtest {

struct ReaderResult {
  std::map<std::string, std::vector<uint8_t>> files;
  int extracted = 0;   // file_begin answered with a handle
  int continued = 0;   // file_continued notifications
  std::string error;   // "" when every copy returned 1
};

// names: the cabinets of the set in order; folder: where they are.
ReaderResult reader_extract(const std::vector<std::string>& names, const std::string& folder);

}  // namespace cabtest
