// The builder's PE resource code on real MinGW programs: reading their
// resources, rebuilding the section with new ones, and checking the result
// with wrestool and objdump as outside readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "base/package_resources.h"
#include "builder/package_build.h"
#include "builder/pe_format.h"
#include "builder/pe_resources.h"
#include "cabinet/byte_order.h"
#include "tests/native/builder/test_util.h"

namespace {

std::vector<uint8_t> fixture(const char* path) {
  std::vector<uint8_t> bytes = read_bytes(path);
  return bytes;
}

#if defined(PENDREL_TINY_EXE)
#define NEED_TINY() (void)0
const char* tiny_exe = PENDREL_TINY_EXE;
const char* tiny_symbols_exe = PENDREL_TINY_SYMBOLS_EXE;
#else
#define NEED_TINY() GTEST_SKIP() << "MinGW is not installed: no test program"
const char* tiny_exe = "";
const char* tiny_symbols_exe = "";
#endif

Resource blob(const std::string& type, uint16_t name, size_t size, uint8_t seed) {
  Resource r{resource_string(type), resource_id(name), 0, 0, {}};
  for (size_t i = 0; i < size; ++i) r.data.push_back(static_cast<uint8_t>(seed + i * 7));
  return r;
}

std::vector<Resource> package_resources() {
  return {blob(setup_data_resource, package_resource_name, 1000, 1),
          blob(payload_piece_name(1), package_resource_name, 70001, 2),
          blob(payload_piece_name(2), package_resource_name, 3, 3),
          blob("IDR_OLD", package_resource_name, 5, 4)};  // the fixture has one of these already
}

uint32_t le32(const std::vector<uint8_t>& f, size_t at) { return at + 4 <= f.size() ? read_le32(f.data() + at) : 0; }
uint16_t le16(const std::vector<uint8_t>& f, size_t at) { return static_cast<uint16_t>(le32(f, at) & 0xFFFF); }

// File offsets of the COFF and the optional header.
uint32_t coff_header(const std::vector<uint8_t>& f) { return le32(f, dos_pe_offset_field) + pe_signature_size; }
uint32_t optional_header(const std::vector<uint8_t>& f) { return coff_header(f) + coff_header_size; }

// The file offset of the section that holds the resource directory.
uint32_t resource_data_offset(const std::vector<uint8_t>& f) {
  constexpr uint16_t pe32_plus_magic = 0x20B;
  constexpr uint32_t pe32_plus_directories = 112;
  const uint32_t coff = coff_header(f);
  const uint32_t optional = optional_header(f);
  const bool pe32_plus = le16(f, optional + optional_magic) == pe32_plus_magic;
  const uint32_t rva = le32(f, optional + (pe32_plus ? pe32_plus_directories : optional_directories) +
                                   resource_directory_index * directory_entry_size + directory_rva);
  const uint32_t sections = optional + le16(f, coff + coff_optional_header_size);
  for (uint32_t i = 0; i < le16(f, coff + coff_section_count); ++i) {
    const uint32_t header = sections + i * section_header_size;
    const uint32_t va = le32(f, header + section_va);
    const uint32_t size = std::max(le32(f, header + section_virtual_size), le32(f, header + section_raw_size));
    if (rva >= va && rva < va + size) return le32(f, header + section_raw_pointer);
  }
  return 1;  // not found: not page-aligned either
}

// A fixture program with the package resources added, written to
// `folder`/packed.exe.
[[maybe_unused]] void pack_fixture(const char* path, const std::filesystem::path& folder) {
  std::vector<Resource> resources;
  std::string error;
  std::vector<uint8_t> original = fixture(path);
  ASSERT_EQ(read_pe_resources(original, &resources, &error), 1) << error;
  merge_resources(&resources, package_resources());
  std::vector<uint8_t> packed;
  ASSERT_EQ(write_pe_resources(original, resources, &packed, &error), 1) << error;
  write_bytes(folder / "packed.exe", packed);
}

TEST(PeResources, ReadsTheResourcesWindresWrote) {
  NEED_TINY();
  std::vector<Resource> resources;
  std::string error;
  ASSERT_EQ(read_pe_resources(fixture(tiny_exe), &resources, &error), 1) << error;
  ASSERT_EQ(resources.size(), 4u);
  const Resource* hello = find_resource(resources, resource_id(10), resource_string("HELLO"));
  ASSERT_NE(hello, nullptr);
  EXPECT_EQ(std::string(hello->data.begin(), hello->data.end()), "hello resource");
  EXPECT_EQ(hello->language, 1033);
  const Resource* old = find_resource(resources, resource_id(package_resource_name), resource_string("IDR_OLD"));
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(std::string(old->data.begin(), old->data.end()), "old data");
  ASSERT_NE(find_resource(resources, resource_id(24), resource_id(1)), nullptr);
}

// Adds the package resources, writes, and reads back: the file holds the old
// resources and the new ones, byte for byte, for both fixture programs.
TEST(PeResources, MergedResourcesRoundTrip) {
  NEED_TINY();
  for (const char* path : {tiny_exe, tiny_symbols_exe}) {
    SCOPED_TRACE(path);
    std::vector<uint8_t> original = fixture(path);
    std::vector<Resource> resources;
    std::string error;
    ASSERT_EQ(read_pe_resources(original, &resources, &error), 1) << error;
    std::vector<Resource> expected = resources;
    merge_resources(&expected, package_resources());
    ASSERT_EQ(expected.size(), 8u);

    std::vector<uint8_t> packed;
    ASSERT_EQ(write_pe_resources(original, expected, &packed, &error), 1) << error;
    std::vector<Resource> back;
    ASSERT_EQ(read_pe_resources(packed, &back, &error), 1) << error;
    ASSERT_EQ(back.size(), expected.size());
    for (const Resource& r : expected) {
      const Resource* found = find_resource(back, r.type, r.name);
      ASSERT_NE(found, nullptr) << resource_name_text(r.type) << "/" << resource_name_text(r.name);
      EXPECT_EQ(found->data, r.data);
      EXPECT_EQ(found->language, r.language);
    }
    // The original code and data sections are untouched.
    EXPECT_TRUE(std::equal(original.begin() + 0x1000, original.begin() + 0x2000, packed.begin() + 0x1000));

    // The resources start on a page of the file, so that a loader can map
    // the payload instead of reading it into private memory.
    EXPECT_EQ(resource_data_offset(packed) % 4096, 0u);

    // Packing the packed file again rebuilds the same section the same way.
    std::vector<uint8_t> again;
    ASSERT_EQ(write_pe_resources(packed, expected, &again, &error), 1) << error;
    EXPECT_EQ(again, packed);
  }
}

// A section header as the file holds it.
struct SectionRow {
  std::string name;
  uint32_t header, virtual_size, va, raw_size, raw_pointer, characteristics;
};

std::vector<SectionRow> section_rows(const std::vector<uint8_t>& f) {
  const uint32_t coff = coff_header(f);
  const uint32_t table = optional_header(f) + le16(f, coff + coff_optional_header_size);
  std::vector<SectionRow> rows;
  for (uint32_t i = 0; i < le16(f, coff + coff_section_count); ++i) {
    const uint32_t h = table + i * section_header_size;
    std::string name(reinterpret_cast<const char*>(f.data() + h), section_name_size);
    name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
    rows.push_back({name, h, le32(f, h + section_virtual_size), le32(f, h + section_va), le32(f, h + section_raw_size),
                    le32(f, h + section_raw_pointer), le32(f, h + section_characteristics)});
  }
  return rows;
}

uint32_t directory_field(const std::vector<uint8_t>& f, uint32_t index, uint32_t field) {
  return le32(f, optional_header(f) + optional_directories + index * directory_entry_size + field);
}

size_t section_named(const std::vector<SectionRow>& rows, const std::string& name) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].name == name) return i;
  return rows.size();
}

std::vector<uint8_t> packed_with_package_resources(const std::vector<uint8_t>& original) {
  std::vector<Resource> resources;
  std::string error;
  EXPECT_EQ(read_pe_resources(original, &resources, &error), 1) << error;
  merge_resources(&resources, package_resources());
  std::vector<uint8_t> packed;
  EXPECT_EQ(write_pe_resources(original, resources, &packed, &error), 1) << error;
  return packed;
}

// The package's resources take the place of the stub's: the same sections
// in the same order, those before the resources untouched, the resource
// section at its address and on a page of the file, and the discardable
// sections after it (the relocation table, debug data) moved behind its
// new end byte for byte, with the relocation directory, the image size and
// the checksum following them. The file grows by what the resources add.
TEST(PeResources, ResourcesAreRebuiltWhereTheStubHadThem) {
  NEED_TINY();
  for (const char* path : {tiny_exe, tiny_symbols_exe}) {
    SCOPED_TRACE(path);
    const std::vector<uint8_t> original = fixture(path);
    const std::vector<uint8_t> packed = packed_with_package_resources(original);
    const std::vector<SectionRow> before = section_rows(original), after = section_rows(packed);
    ASSERT_EQ(after.size(), before.size());
    const size_t rsrc = section_named(before, ".rsrc");
    ASSERT_LT(rsrc, before.size());
    ASSERT_LT(rsrc + 1, before.size()) << "the fixture has sections after its resources";
    for (size_t i = 0; i < after.size(); ++i) {
      SCOPED_TRACE(before[i].name);
      EXPECT_EQ(after[i].name, before[i].name);
      EXPECT_EQ(after[i].characteristics & section_discardable, before[i].characteristics & section_discardable);
      if (i < rsrc) {
        EXPECT_EQ(after[i].va, before[i].va);
        EXPECT_EQ(after[i].raw_pointer, before[i].raw_pointer);
        EXPECT_EQ(after[i].raw_size, before[i].raw_size);
      } else if (i > rsrc) {
        const SectionRow& previous = after[i - 1];
        EXPECT_EQ(after[i].va, (previous.va + std::max(previous.virtual_size, previous.raw_size) + 0xFFF) / 0x1000 * 0x1000);
        EXPECT_EQ(after[i].raw_pointer, previous.raw_pointer + previous.raw_size);
        ASSERT_EQ(after[i].raw_size, before[i].raw_size);
        ASSERT_LE(uint64_t(after[i].raw_pointer) + after[i].raw_size, packed.size());
        EXPECT_TRUE(std::equal(original.begin() + before[i].raw_pointer,
                               original.begin() + before[i].raw_pointer + before[i].raw_size,
                               packed.begin() + after[i].raw_pointer));
      }
    }
    EXPECT_EQ(after[rsrc].va, before[rsrc].va);
    EXPECT_EQ(after[rsrc].raw_pointer % 4096, 0u);
    EXPECT_EQ(directory_field(packed, resource_directory_index, directory_rva), after[rsrc].va);

    // The relocation table at the same place in its moved section.
    const size_t reloc = section_named(before, ".reloc");
    ASSERT_GT(reloc, rsrc);
    EXPECT_EQ(directory_field(packed, relocation_directory_index, directory_rva) - after[reloc].va,
              directory_field(original, relocation_directory_index, directory_rva) - before[reloc].va);
    EXPECT_EQ(directory_field(packed, relocation_directory_index, directory_size),
              directory_field(original, relocation_directory_index, directory_size));

    const SectionRow& last = after.back();
    EXPECT_EQ(le32(packed, optional_header(packed) + optional_image_size),
              (last.va + std::max(last.virtual_size, last.raw_size) + 0xFFF) / 0x1000 * 0x1000);
    const uint32_t checksum_at = optional_header(packed) + optional_checksum;
    EXPECT_EQ(le32(packed, checksum_at), pe_checksum(packed, checksum_at));

    // Only the resource section's data grows, by at most a page beside it.
    EXPECT_LE(packed.size(), original.size() - before[rsrc].raw_size + after[rsrc].raw_size + 4096);
  }
}

// Rewritten at the file's own alignment (a program without a payload, such
// as the uninstaller with another manifest), the resource section keeps its
// file offset and the sections behind it follow at once: no page of padding.
TEST(PeResources, FileAlignmentKeepsTheResourcesWhereTheyStood) {
  NEED_TINY();
  for (const char* path : {tiny_exe, tiny_symbols_exe}) {
    SCOPED_TRACE(path);
    const std::vector<uint8_t> original = fixture(path);
    std::vector<Resource> resources;
    std::string error;
    ASSERT_EQ(read_pe_resources(original, &resources, &error), 1) << error;
    std::vector<uint8_t> packed;
    ASSERT_EQ(write_pe_resources(original, resources, &packed, &error, ResourceAlignment::file), 1) << error;
    const std::vector<SectionRow> before = section_rows(original), after = section_rows(packed);
    ASSERT_EQ(after.size(), before.size());
    const size_t rsrc = section_named(before, ".rsrc");
    ASSERT_LT(rsrc + 1, before.size());
    ASSERT_NE(before[rsrc].raw_pointer % 4096, 0u) << "the fixture's resources are not on a page";
    EXPECT_EQ(after[rsrc].raw_pointer, before[rsrc].raw_pointer);
    EXPECT_EQ(after[rsrc + 1].raw_pointer, after[rsrc].raw_pointer + after[rsrc].raw_size);
    EXPECT_EQ(packed.size(), original.size());
    std::vector<Resource> back;
    ASSERT_EQ(read_pe_resources(packed, &back, &error), 1) << error;
    ASSERT_EQ(back.size(), resources.size());
    for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i].data, resources[i].data);
    const uint32_t checksum_at = optional_header(packed) + optional_checksum;
    EXPECT_EQ(le32(packed, checksum_at), pe_checksum(packed, checksum_at));
  }
}

// A file whose sections after the resources cannot move keeps them and gets
// a new last resource section, as any PE file can: a section that is kept
// at run time, a fixup inside the resources, a table after them that
// something else points at.
TEST(PeResources, FilesWhoseSectionsCannotMoveGetANewLastSection) {
  NEED_TINY();
  const std::vector<uint8_t> good = fixture(tiny_exe);
  const std::vector<SectionRow> rows = section_rows(good);
  const size_t rsrc = section_named(rows, ".rsrc"), reloc = section_named(rows, ".reloc");
  ASSERT_LT(reloc, rows.size());
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  std::vector<uint8_t> kept = good;
  write_le32(kept.data() + rows[reloc].header + section_characteristics,
             rows[reloc].characteristics & ~section_discardable);
  cases.push_back({"a kept section after the resources", kept});
  std::vector<uint8_t> fixup = good;
  const uint32_t table = rows[reloc].raw_pointer +
                         (directory_field(good, relocation_directory_index, directory_rva) - rows[reloc].va);
  write_le32(fixup.data() + table + relocation_block_page, rows[rsrc].va);
  cases.push_back({"a fixup in the resources", fixup});
  std::vector<uint8_t> pointed = good;
  constexpr uint32_t debug_directory_index = 6;
  const uint32_t debug = optional_header(good) + optional_directories + debug_directory_index * directory_entry_size;
  write_le32(pointed.data() + debug + directory_rva, rows[reloc].va);
  write_le32(pointed.data() + debug + directory_size, 28);
  cases.push_back({"a debug directory after the resources", pointed});
  std::vector<uint8_t> overlapped = good;
  write_le32(overlapped.data() + rows[rsrc - 1].header + section_virtual_size,
             rows[rsrc].va - rows[rsrc - 1].va + 0x10);
  cases.push_back({"a section before the resources reaching into their image", overlapped});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> packed = packed_with_package_resources(c.bytes);
    const std::vector<SectionRow> after = section_rows(packed);
    ASSERT_EQ(after.size(), rows.size() + 1);
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(after[i].raw_pointer, rows[i].raw_pointer) << rows[i].name;
    EXPECT_EQ(after.back().name, ".rsrc");
    EXPECT_EQ(directory_field(packed, resource_directory_index, directory_rva), after.back().va);
    std::vector<Resource> back;
    std::string error;
    ASSERT_EQ(read_pe_resources(packed, &back, &error), 1) << error;
    EXPECT_NE(find_resource(back, resource_string(setup_data_resource), resource_id(package_resource_name)), nullptr);
  }
}

// Files the fuzzer kept: each is refused with a message, or reads back with
// the resource added. Among them, stubs whose sections take no room in the
// image and one whose sections end at 4 GB, where the new section used to
// land at address 0 (which reads as "no resources"), and one whose file
// alignment would pad the program to half a gigabyte.
TEST(PeResources, KeptFuzzInputsRoundTripOrAreRefused) {
  const std::map<std::string, std::string> refused = {
      {"sections-up-to-4gb", "the program would pass the 4 GB a PE file can address"},
      {"file-alignment-256mb", "file alignment above 64 KB"}};
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(PENDREL_PE_RESOURCE_SEEDS)) inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  ASSERT_FALSE(inputs.empty());
  for (const std::filesystem::path& input : inputs) {
    const std::string name = input.filename().string();
    SCOPED_TRACE(name);
    const std::vector<uint8_t> file = read_bytes(input);
    std::vector<Resource> resources;
    std::string error;
    if (!read_pe_resources(file, &resources, &error)) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    const Resource added = blob(setup_data_resource, package_resource_name, 3, 1);
    merge_resources(&resources, {added});
    std::vector<uint8_t> packed;
    const int written = write_pe_resources(file, resources, &packed, &error);
    const auto refusal = refused.find(name);
    if (refusal != refused.end()) {
      EXPECT_EQ(written, 0);
      EXPECT_EQ(error, refusal->second);
      continue;
    }
    ASSERT_EQ(written, 1) << error;
    EXPECT_GE(directory_field(packed, resource_directory_index, directory_rva), 0x1000u);
    std::vector<Resource> back;
    ASSERT_EQ(read_pe_resources(packed, &back, &error), 1) << error;
    const Resource* found = find_resource(back, added.type, added.name);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->data, added.data);
  }
}

TEST(PeResources, WrestoolSeesTheNewResources) {
  NEED_TINY();
#if !defined(PENDREL_WRESTOOL)
  GTEST_SKIP() << "wrestool (icoutils) is not installed";
#else
  std::filesystem::path folder = test_folder("wrestool");
  ASSERT_NO_FATAL_FAILURE(pack_fixture(tiny_exe, folder));

  CommandResult list = run_command(std::string(PENDREL_WRESTOOL) + " -l " + (folder / "packed.exe").string());
  ASSERT_EQ(list.status, 0) << list.output;
  EXPECT_NE(list.output.find(wrestool_entry(setup_data_resource)), std::string::npos) << list.output;
  EXPECT_NE(list.output.find(wrestool_entry(payload_piece_name(1)) + " [offset="), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("size=70001]"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("--type=10 --name='HELLO' --language=1033"), std::string::npos) << list.output;

  for (const Resource& r : package_resources()) {
    std::string name = resource_name_text(r.type);
    std::filesystem::path out = folder / (name + ".bin");
    CommandResult x = run_command(std::string(PENDREL_WRESTOOL) + " -x -R --type=" + name + " --name=" +
                                  std::to_string(package_resource_name) + " -o " +
                                  out.string() + " " + (folder / "packed.exe").string());
    ASSERT_EQ(x.status, 0) << x.output;
    EXPECT_EQ(read_bytes(out), r.data) << name;
  }
#endif
}

TEST(PeResources, SymbolTableAndSectionNamesSurvive) {
  NEED_TINY();
#if !defined(PENDREL_MINGW_OBJDUMP)
  GTEST_SKIP() << "MinGW objdump is not installed";
#else
  std::filesystem::path folder = test_folder("objdump");
  ASSERT_NO_FATAL_FAILURE(pack_fixture(tiny_symbols_exe, folder));
  CommandResult headers = run_command(std::string(PENDREL_MINGW_OBJDUMP) + " -h " + (folder / "packed.exe").string());
  ASSERT_EQ(headers.status, 0) << headers.output;
  EXPECT_NE(headers.output.find(".debug_info"), std::string::npos) << headers.output;  // long name from the string table
  size_t rsrc = headers.output.find(".rsrc");
  ASSERT_NE(rsrc, std::string::npos);
  EXPECT_EQ(rsrc, headers.output.rfind(".rsrc")) << "one resource section";
  EXPECT_LT(rsrc, headers.output.find(".debug_info")) << "the resources stay before the debug data";
  CommandResult dwarf = run_command(std::string(PENDREL_MINGW_OBJDUMP) + " --dwarf=info " + (folder / "packed.exe").string());
  EXPECT_NE(dwarf.output.find("tiny.c"), std::string::npos) << "the moved debug data still reads";
  CommandResult symbols = run_command(std::string(PENDREL_MINGW_OBJDUMP) + " -t " + (folder / "packed.exe").string());
  EXPECT_NE(symbols.output.find("_main"), std::string::npos);
#endif
}

TEST(PeResources, DamagedFilesAreRefused) {
  NEED_TINY();
  std::vector<uint8_t> good = fixture(tiny_exe);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"cut after the DOS header", std::vector<uint8_t>(good.begin(), good.begin() + 100)});
  cases.push_back({"cut inside the sections", std::vector<uint8_t>(good.begin(), good.begin() + 0x2000)});
  std::vector<uint8_t> bad_magic = good;
  const uint32_t optional = optional_header(good);
  bad_magic[optional + optional_magic] = 0x0B;
  bad_magic[optional + optional_magic + 1] = 0x02;  // PE32+
  cases.push_back({"64-bit optional header", bad_magic});
  std::vector<uint8_t> far_directory = good;
  // The resource directory's RVA far outside.
  far_directory[optional + optional_directories + resource_directory_index * directory_entry_size + directory_rva + 3] = 0x7F;
  cases.push_back({"resource directory outside the image", far_directory});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Resource> resources;
    std::string error;
    EXPECT_EQ(read_pe_resources(c.bytes, &resources, &error), 0);
    EXPECT_FALSE(error.empty());
  }
  // Garbage inside the resource section: every read ends in an error or a result, never a crash.
  std::vector<Resource> resources;
  std::string error;
  ASSERT_EQ(read_pe_resources(good, &resources, &error), 1);
  for (size_t at = 0x3600; at < 0x3600 + 0x100; ++at) {
    std::vector<uint8_t> bytes = good;
    bytes[at] ^= 0xA5;
    read_pe_resources(bytes, &resources, &error);
  }
}

TEST(PeResources, ChecksumMatchesTheKnownAlgorithm) {
  // 16-bit one's-complement-style sum with carries folded, plus the length;
  // the checksum field itself is left out.
  std::vector<uint8_t> image = {0x01, 0x00, 0xFF, 0xFF, 0xAA, 0xBB, 0xCC, 0xDD, 0x02};
  // words: 0x0001, 0xFFFF, [skipped 0xBBAA 0xDDCC], 0x0002 -> 0x0001 + 0xFFFF = 0x10000 -> 0x0001, + 2 = 3
  EXPECT_EQ(pe_checksum(image, 4), 3u + 9u);
}

}  // namespace
