// The rules for a destination file that already exists: keep it, replace
// it, or ask which (and with which message). The Win32 side supplies the
// facts (read-only, newer) and carries out the result. Portable.
#pragma once

#include <cstdint>

enum ExistingFileAction : int {
  existing_keep = 0,     // leave the file; the install counts as done
  existing_replace = 1,  // go on to the backup, in-use test and copy
  existing_ask = 2,      // ask with `message`
};

struct ExistingFileFacts {
  int32_t replace_mode;     // the package's replace_mode
  int overwrite_read_only;  // the package's overwrite_read_only
  int never_overwrite;      // file_flag_never_overwrite when the row sets it, else 0
  int yes_to_all;           // Yes To All was given in this loop
  int read_only;            // the existing file is read-only
};

struct ExistingFileDecision {
  ExistingFileAction action;
  int message;        // existing_ask: message_file_exists, _file_exists_read_only or _file_newer_exists
  int newer_tested;   // the newer test was made
};

// Decides for an existing file. `is_newer` is called (at most once) only
// when the mode needs the comparison: it returns 1 when the existing file
// is newer than the new one.
ExistingFileDecision decide_existing_file(const ExistingFileFacts* facts, int (*is_newer)(void* context),
                                          void* context);

// What an answer to a replacement question means.
enum AnswerEffect : int {
  answer_keeps = 0,        // No: the existing file stays, success
  answer_replaces = 1,     // Yes and any other answer
  answer_replaces_all = 2, // Yes To All: replace, and do not ask again
  answer_cancels = 3,      // Cancel: set the cancel request, failure
};
AnswerEffect replacement_answer_effect(int answer);

// Fixed file versions (most and least significant 32-bit words): 1 when the
// existing one is higher (unsigned, most significant word first).
int existing_version_is_newer(uint32_t existing_ms, uint32_t existing_ls, uint32_t new_ms, uint32_t new_ls);
