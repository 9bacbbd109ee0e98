// The INI entries of a package: the text rules of both ways of applying
// them. The profile way turns the INI text into profile-string writes; the
// rewrite merges the INI text into the file's own lines, keeping its layout,
// comments and order. Portable: the Win32 side (ini_entries.h) reads and
// writes the files and calls the profile functions.
#pragma once

#include <string>

#include "base/folder_token_rules.h"

// 1 when the INI text has no section at all: it then becomes the whole file.
int ini_text_is_whole_file(const char* ini_text);

// The profile-string form of token expansion: the text before the first
// '<', the folder of the token there, then the text after the first '>'.
std::string expand_ini_profile_text(const std::string& text, ExpandTokenFn expand, void* context);

// The rewrite form: the text before the first '<', the token's folder, a
// '\' unless the folder ends with one, then the text after the line's first
// '\' (or, without one, after the first '>'). A line without '<' is kept.
std::string expand_ini_rewrite_line(const std::string& line, ExpandTokenFn expand, void* context,
                                    LeadByteTest is_lead);

// One profile-string write: a null key deletes the section, a null value
// the key.
using IniProfileWriteFn = void (*)(const char* section, const char* key, const char* value,
                                   void* context);

// Walks the INI text in the profile way and calls `write` for every write,
// in order (texts token-expanded in the profile form).
void walk_ini_profile_writes(const char* ini_text, IniProfileWriteFn write, void* write_context,
                             ExpandTokenFn expand, void* expand_context);

// The rewrite: `file_text` is the INI file's whole content (CR LF or LF
// line ends; lines of any length); the result is the new content, lines
// ended by CR LF.
std::string rewrite_ini_text(const std::string& file_text, const char* ini_text, ExpandTokenFn expand,
                             void* expand_context, LeadByteTest is_lead);
