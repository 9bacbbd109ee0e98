// A component of the component menu as the Choose Setup page keeps it: its
// icon, the program or data file to start and how. Filled by
// read_component_record, run by run_component_programs. Portable.
#pragma once

#include <cstdint>

#include "base/path_text.h"

struct ComponentRecord {
  char icon_path[path_capacity];     // icon file of the component
  char program_path[path_capacity];  // program to start; empty = none
  char options[path_capacity];       // arguments|show|batch|wait|
  char data_path[path_capacity];     // document for the program; empty = none
  int32_t icon_embedded;             // the icon was unpacked from its resource for this run
  int32_t program_embedded;          // the program comes from its resource
  int32_t data_embedded;             // the data file comes from its resource
  int32_t component_number;          // n of the resources and the blocks
  int32_t redirection;               // a path lies in the 64-bit system folder
};
