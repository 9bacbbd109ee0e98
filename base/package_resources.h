// The resources a package adds to the stub, named once for the stub, the
// builder and the tests. Every one has a string type, the integer name
// package_resource_name and the neutral language. Portable.
#pragma once

#include <cstdint>

constexpr uint16_t package_resource_name = 10000;
constexpr uint16_t package_resource_language = 0;  // neutral

// Every string type of a package resource starts so: a new packing of a
// packed program drops the old ones.
inline constexpr char package_resource_prefix[] = "IDR_";

// The small cabinet holding the setup data file.
inline constexpr char setup_data_resource[] = "IDR_EXEDATA";
// The pieces of the payload cabinet: this prefix + 1, 2, ...
inline constexpr char payload_piece_prefix[] = "IDR_CAB";
// The cabinet holding the .NET cache helper program.
inline constexpr char gac_helper_resource[] = "IDR_GAC";
// Files carried for the program entries and the components, each a cabinet
// holding the one file: these prefixes + the entry's or component's number.
inline constexpr char embedded_program_prefix[] = "IDR_EMBED";
inline constexpr char embedded_document_prefix[] = "IDR_EMBEDDATA";
inline constexpr char component_program_prefix[] = "IDR_EMBEDCOMPONENTPROGRAM";
inline constexpr char component_data_prefix[] = "IDR_EMBEDCOMPONENTDATA";
inline constexpr char component_icon_prefix[] = "IDR_EMBEDCOMPONENTICON";
