// Putting a package together: the setup data cabinet, the payload cabinet
// cut into pieces, the extra resources, all merged into a copy of the stub.
// Native code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/package_resources.h"
#include "cabinet/cabinet_format.h"
#include "builder/package_model.h"
#include "builder/pe_resources.h"

// The stored name of the setup data file inside the setup data resource.
constexpr const char* setup_data_file_name = "pdsetup.dat";

// The type of payload piece `number`: "IDR_CAB1", "IDR_CAB2", ...
std::string payload_piece_name(size_t number);

// The files of the payload folder in a fixed order (sorted by stored name),
// with stored names relative to the folder ("sub\app.exe").
int collect_payload(const std::string& folder, std::vector<CabFile>* files, std::string* error);

// The resources the package adds to the stub: "IDR_EXEDATA", "IDR_CAB1"...,
// and the extra resources of the description.
// `side_files`, when given, receives the files to write beside the program.
int package_resources(const PackageModel& model, std::vector<Resource>* out, std::string* error,
                      std::vector<SideFile>* side_files = nullptr);

// The finished setup program: the stub with the package's resources.
int build_package(const PackageModel& model, const std::vector<uint8_t>& stub, std::vector<uint8_t>* out,
                  std::string* error, std::vector<SideFile>* side_files = nullptr);

// How pack_package works: threads compressing segments of the payload side
// by side (the bytes do not depend on it), the uncompressed size of one
// folder of the payload (files are never cut: a folder closes after the file
// that reaches this size; by default one folder as long as the format's
// offsets reach), and a progress report (uncompressed payload bytes done, of
// total) now and then.
struct PackOptions {
  int threads = 1;
  uint64_t folder_size = cabinet_max_folder_size;
  std::function<void(uint64_t done, uint64_t total)> progress;
};

// The largest payload cabinet a package carries as resources: the stub maps
// its whole file, and under Wine a 32-bit program of 1.95 GB started while
// one of 2.04 GB did not (a larger payload goes beside the program:
// "embed": false).
constexpr uint64_t max_embedded_cabinet = 1950ull << 20;
// The largest single cabinet the stub's reader can seek through (31-bit
// offsets); beyond it, a cabinet set.
constexpr uint64_t max_reader_cabinet = 0x7FFFFFFFu;

// Builds the package and writes it to `output` (through a temporary file
// beside it, renamed at the end), with the files that go beside it. The
// payload streams from its files through the compressor into the output (or
// into the cabinets of a set beside it), so memory does not grow with it; a
// cabinet past its limit (max_embedded_cabinet inside the program,
// max_reader_cabinet beside it) is refused as soon as it passes it. Only
// raw pieces are built in memory. 1 on success; 0 with `error` (nothing is
// left under the output's name).
int pack_package(const PackageModel& model, const std::vector<uint8_t>& stub, const std::string& output,
                 const PackOptions& options, std::string* error);

// Writes `bytes` to `path` through a temporary file beside it, renamed at the
// end. 1 on success; 0 with `error`.
int write_output_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);
