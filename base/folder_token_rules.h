// The rules of the folder tokens ("<ProgramFiles>\App"), apart from the
// system: the token table, which expander knows which token, the fallbacks,
// the 64-bit marks and the text walks. The folders themselves come from a
// FolderTokenSources (the Win32 side fills one from the system and the run
// state; tests fill one with fakes). Portable.
#pragma once

#include <cstddef>

#include "base/path_text.h"

// Who expands: the general expander, or one of the two resolvers (install
// folder, backup folder). They differ in the tokens they know and in a few
// folders (see the table in folder_token_rules.cpp).
enum FolderTokenUse : int {
  token_use_general = 0,
  token_use_install = 1,
  token_use_backup = 2,
};

enum FolderTokenKind : int {
  token_windows,         // the Windows folder
  token_windows_sub,     // the Windows folder + `subfolder`
  token_sys64,           // system folder (general), Windows + System32 (resolvers)
  token_auto_sys,        // the system folder
  token_shell_folder,    // the first shell folder of `csidl` that exists
  token_fonts,           // CSIDL_FONTS, else the Windows folder + "Fonts"
  token_win_temp,        // the system temporary folder
  token_working_folder,  // the run's working folder
  token_program_files,   // "ProgramFilesDir" of the registry
  token_common_files,    // "CommonFilesDir" of the registry
  token_install_folder,  // the run's install folder
  token_exe_folder,      // the executable's folder
  token_previous_folder, // previous installation's folder, else install folder
};

struct FolderTokenEntry {
  const char* name;       // with its angle brackets
  FolderTokenKind kind;
  const char* subfolder;  // token_windows_sub
  int csidl[3];           // token_shell_folder, tried in order; -1 ends
  int view64;             // registry tokens: read through the 64-bit view
  unsigned uses;          // bit (1 << FolderTokenUse) for every use that knows it
};

extern const FolderTokenEntry folder_token_table[];
extern const int folder_token_count;

// Length of the token at the start of `text`: up to and including its
// first '>', or the whole text when it has none.
size_t folder_token_length(const char* text);

// The table entry named exactly by text[0..length) (case ignored) that
// `use` knows, or null.
const FolderTokenEntry* find_folder_token(const char* text, size_t length, FolderTokenUse use);

// Where the folders come from. Each query writes a NUL-terminated folder of
// at most capacity - 1 characters and returns 1, or returns 0.
struct FolderTokenSources {
  int (*windows_folder)(char* out, size_t capacity, void* context);
  int (*system_folder)(char* out, size_t capacity, void* context);
  int (*temp_folder)(char* out, size_t capacity, void* context);  // ends with '\'
  int (*special_folder)(int csidl, char* out, size_t capacity, void* context);
  int (*program_files)(int view64, char* out, size_t capacity, void* context);
  int (*common_files)(int view64, char* out, size_t capacity, void* context);
  void* context;
  LeadByteTest is_lead;

  int is_wow64;
  int is_64bit_package;
  int use_previous_folder;
  int per_user;  // a per-user package: the default install folder is the user's own
  const char* working_folder;
  const char* install_folder;
  const char* exe_folder;
  const char* previous_install_folder;
  const char* product_name;
};

// The folder of `entry` for `use`: written into `buffer`, or one of the
// run's own strings (install, exe and previous folder). A folder the
// system cannot give is empty. Sets *mark to 1 when the folder is the
// 64-bit system folder of a WOW64 run (never clears it).
const char* folder_of_token(const FolderTokenEntry* entry, FolderTokenUse use,
                            const FolderTokenSources* sources, char* buffer, size_t capacity,
                            int* mark);

// The general expander: the folder of the token at the start of `text`;
// an unknown token gives its own text, an empty text an empty result.
// `flag` (may be null) is set to 1 when the token earns the 64-bit mark.
const char* expand_folder_token(const char* text, const FolderTokenSources* sources, char* buffer,
                                size_t capacity, int* flag);

// The resolvers: `target` gets the folder named by `setting` (a token, a
// '\', and a subpath; or a plain path taken unchanged). An empty setting
// gives the Program Files folder + product_name (install; for a per-user
// package <LocalAppData>\Programs + product_name), or appends
// "Backup" to the current content of `target` (backup). `mark` may be null.
void resolve_folder_setting(const char* setting, FolderTokenUse use,
                            const FolderTokenSources* sources, char* target, size_t capacity,
                            int* mark);

// The whole-text expander: copies `text` into `out` (cut to its capacity)
// with every "<...>" replaced by what `expand` gives for the text from that
// '<'; a '<' without a later '>' is copied. Returns 1 when the text holds
// "<Fonts>" or "<fonts>" (exactly these spellings), else 0.
using ExpandTokenFn = const char* (*)(const char* text, int* flag, void* context);
int expand_tokens_in_text(const char* text, char* out, size_t capacity, int* flag,
                          ExpandTokenFn expand, void* context);
