// The INI entries of a package: the text rules of both ways of applying
// them. The profile way turns the INI text into profile-string writes; the
// rewrite merges the INI text into the file's own lines, keeping its layout,
// comments and order. Portable: the Win32 side (ini_entries.h) reads and
// writes the files and calls the profile functions.
#pragma once

#include <cstddef>

#include "base/byte_buffer.h"
#include "base/folder_token_rules.h"

// 1 when the INI text has no section at all: it then becomes the whole file.
int ini_text_is_whole_file(const char* ini_text);

// The profile-string form of token expansion of text[0..length): the text
// before the first '<', the folder of the token there, then the text after
// the first '>'. Appended to `out`; 0 when `out` could not grow.
int expand_ini_profile_text(const char* text, size_t length, ExpandTokenFn expand, void* context,
                            ByteBuffer* out);

// The rewrite form: the text before the first '<', the token's folder, a
// '\' unless the folder ends with one, then the text after the line's first
// '\' (or, without one, after the first '>'). A line without '<' is kept.
// Appended to `out`; 0 when `out` could not grow.
int expand_ini_rewrite_line(const char* line, size_t length, ExpandTokenFn expand, void* context,
                            LeadByteTest is_lead, ByteBuffer* out);

// One profile-string write: a null key deletes the section, a null value
// the key.
using IniProfileWriteFn = void (*)(const char* section, const char* key, const char* value,
                                   void* context);

// Walks the INI text in the profile way and calls `write` for every write,
// in order (texts token-expanded in the profile form). 0 when memory ran
// out (the writes stop there).
int walk_ini_profile_writes(const char* ini_text, IniProfileWriteFn write, void* write_context,
                             ExpandTokenFn expand, void* expand_context);

// The rewrite: file_text[0..file_length) is the INI file's whole content
// (CR LF or LF line ends; lines of any length); the new content, lines
// ended by CR LF, is appended to `out`. 0 when memory ran out (the file
// must then stay as it is).
int rewrite_ini_text(const char* file_text, size_t file_length, const char* ini_text, ExpandTokenFn expand,
                     void* expand_context, LeadByteTest is_lead, ByteBuffer* out);
