// The descriptions the writer tests run through every reader: one table of
// single cabinets and one of cabinet sets.
#pragma once

#include <functional>
#include <ostream>
#include <vector>

#include "builder/cabwriter/cab_writer.h"

namespace cabtest {

struct CabCase {
  const char* name;
  std::function<void(CabDescription*, CabOptions*)> make;
};

inline void PrintTo(const CabCase& c, std::ostream* os) { *os << c.name; }

const std::vector<CabCase>& single_cabinet_cases();
const std::vector<CabCase>& cabinet_set_cases();

CabFolder folder(int method, int window_bits = 21, uint32_t e8 = 0);
CabFile file(const std::string& name, std::vector<uint8_t> data, uint16_t in_folder = 0);

}  // namespace cabtest
