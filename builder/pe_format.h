// The places in a 32-bit PE file that the builder reads and rewrites: the
// DOS header's pointer to the PE header, the COFF header, the PE32 optional
// header with its data directories, the section table and the resource
// directory. Offsets are in bytes from the start of their structure.
// Native code.
#pragma once

#include <cstdint>

// DOS header.
constexpr uint32_t dos_header_size = 64;
constexpr uint32_t dos_pe_offset_field = 0x3C;  // e_lfanew: file offset of "PE\0\0"
constexpr uint32_t pe_signature_size = 4;

// COFF header, right after the signature.
constexpr uint32_t coff_section_count = 2;
constexpr uint32_t coff_time_stamp = 4;    // seconds since 1970 (the stub's link time)
constexpr uint32_t coff_symbol_table = 8;  // file offset of the symbol table, or 0
constexpr uint32_t coff_symbol_count = 12;
constexpr uint32_t coff_optional_header_size = 16;
constexpr uint32_t coff_header_size = 20;

// PE32 optional header, right after the COFF header.
constexpr uint32_t optional_magic = 0;
constexpr uint16_t pe32_magic = 0x10B;
constexpr uint32_t optional_section_alignment = 32;
constexpr uint32_t optional_file_alignment = 36;
constexpr uint32_t optional_image_size = 56;
constexpr uint32_t optional_headers_size = 60;
constexpr uint32_t optional_checksum = 64;
constexpr uint32_t optional_directory_count = 92;
constexpr uint32_t optional_directories = 96;  // the data directories; also the least size of the header

// A data directory entry: where a table lies and how long it is.
constexpr uint32_t directory_entry_size = 8;
constexpr uint32_t directory_rva = 0;
constexpr uint32_t directory_size = 4;
constexpr uint32_t resource_directory_index = 2;
constexpr uint32_t security_directory_index = 4;  // the signature, by file offset
constexpr uint32_t relocation_directory_index = 5;

// Section header.
constexpr uint32_t section_header_size = 40;
constexpr uint32_t section_name = 0;
constexpr uint32_t section_name_size = 8;
constexpr uint32_t section_virtual_size = 8;
constexpr uint32_t section_va = 12;
constexpr uint32_t section_raw_size = 16;
constexpr uint32_t section_raw_pointer = 20;
constexpr uint32_t section_relocations = 24;  // relocation and line-number pointers and counts
constexpr uint32_t section_relocations_size = 12;
constexpr uint32_t section_characteristics = 36;
constexpr uint32_t section_initialized_readable = 0x40000040u;  // initialized data, readable
constexpr uint32_t section_discardable = 0x02000000u;

// Base relocation table: blocks of a page's RVA and the block's size, then
// 16-bit entries, the type in the top 4 bits (0 pads a block) and the
// offset in the page below.
constexpr uint32_t relocation_block_page = 0;
constexpr uint32_t relocation_block_size = 4;
constexpr uint32_t relocation_block_header_size = 8;
constexpr uint32_t relocation_entry_size = 2;
constexpr uint32_t relocation_type_shift = 12;
constexpr uint32_t relocation_offset_mask = 0x0FFF;

// Resource directory: a table header with its entry counts, then the
// entries (named ones first); an entry's high bit marks a string name or a
// subtable.
constexpr uint32_t resource_table_size = 16;
constexpr uint32_t resource_table_named_count = 12;
constexpr uint32_t resource_table_id_count = 14;
constexpr uint32_t resource_entry_size = 8;
constexpr uint32_t resource_entry_name = 0;
constexpr uint32_t resource_entry_target = 4;
constexpr uint32_t resource_high_bit = 0x80000000u;
// A data entry: where the bytes lie, how many, their code page.
constexpr uint32_t resource_data_entry_size = 16;
constexpr uint32_t resource_data_rva = 0;
constexpr uint32_t resource_data_size = 4;
constexpr uint32_t resource_data_codepage = 8;
// Strings are a 16-bit length, then that many UTF-16 units.
constexpr uint32_t resource_string_length_size = 2;
