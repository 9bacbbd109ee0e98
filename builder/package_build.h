// Putting a package together: the setup data cabinet, the payload cabinet
// cut into pieces, the extra resources, all merged into a copy of the stub.
// Native code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/package_resources.h"
#include "builder/package_model.h"
#include "builder/pe_resources.h"

// The stored name of the setup data file inside the setup data resource.
constexpr const char* setup_data_file_name = "pdsetup.dat";

// The type of payload piece `number`: "IDR_CAB1", "IDR_CAB2", ...
std::string payload_piece_name(size_t number);

// The files of the payload folder in a fixed order (sorted by stored name),
// with stored names relative to the folder ("sub\app.exe").
int collect_payload(const std::string& folder, std::vector<struct CabinetFile>* files, std::string* error);

// The resources the package adds to the stub: "IDR_EXEDATA", "IDR_CAB1"...,
// and the extra resources of the description.
// `side_files`, when given, receives the files to write beside the program.
int package_resources(const PackageModel& model, std::vector<Resource>* out, std::string* error,
                      std::vector<SideFile>* side_files = nullptr);

// The finished setup program: the stub with the package's resources.
int build_package(const PackageModel& model, const std::vector<uint8_t>& stub, std::vector<uint8_t>* out,
                  std::string* error, std::vector<SideFile>* side_files = nullptr);
