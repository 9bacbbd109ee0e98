// What the continuation run ("-s" and a path) may do with the file it is
// handed and with itself. The command line is outside input: a slip or a
// shortcut may name any file, and only the pair the finish step made (its
// executable copy and its pending-operations file, side by side in the
// installing user's temporary folder) is ever replayed or removed. Portable: the Win32 side
// (pending_file.cpp) gathers the facts and carries out the action.
#pragma once

#include <cstddef>
#include <cstdint>

#include "finish/pending_operations.h"

// What the file's bytes are.
enum PendingFileVerdict {
  // The layout read back exactly to the last byte, every replacement item
  // whole ("new;destination|"): it can be replayed.
  pending_file_whole,
  // The layout cut short (a block or the file ends early), or read back with
  // bytes past its end or a replacement item without its ';': nothing of it
  // may be replayed.
  pending_file_damaged,
  // Bytes the layout cannot hold (a flag neither 0 nor 1, a text block
  // without its NUL, a command longer than its buffer).
  pending_file_foreign,
};

// The verdict on `data`; `out` is filled as by parse_pending_operations.
PendingFileVerdict pending_file_verdict(const uint8_t* data, size_t length, PendingOperations* out);

// `name` (no folder) is one the system's unique temporary names gives the
// finish step's file: "sfx", one to four hexadecimal digits, ".tmp".
int is_pending_file_name(const char* name);

// The RunOnce value name of a waiting continuation. Every pending run has a
// value of its own (two packages waiting for one restart each get theirs):
// run_once_value_prefix, '-', and the pending-operations file's name
// without its ".tmp" ("Pendrel-sfx1A2B"). The continuation run finds its
// own value from the file it is handed. The text is cut to `capacity`;
// the length it needs is returned.
inline constexpr char run_once_value_prefix[] = "Pendrel";
size_t run_once_value_name(const char* pending_name, char* out, size_t capacity);

// The name of the setup program's copy beside the pending-operations file:
// the program's name with the file's name (without ".tmp") before its
// extension ("setup-sfx1A2B.exe"), so that two packages of one name that
// wait for the same restart keep a copy each. Cut like run_once_value_name.
size_t continuation_copy_name(const char* program_name, const char* pending_name, char* out, size_t capacity);

// `a` and `b` name the same folder, ignoring case and a final '\'.
int same_folder(const char* a, const char* b);

struct ContinuationFacts {
  int program_is_copy;        // the running program lies in the file's folder, as the finish step's copy does
  int file_named_as_ours;     // the file has is_pending_file_name's name
  int file_read;              // the whole file was read (it exists and is not too large)
  PendingFileVerdict verdict;  // when read
};

enum ContinuationAction {
  continuation_replay,   // replay, then delete the file and start the self-delete
  continuation_discard,  // our own damaged file: delete it and self-delete, replay nothing
  continuation_leave,    // not our pair: touch neither file, fail
};

// The action for `facts`; `reason` gets the log's words for anything but
// a replay (null for a replay).
ContinuationAction continuation_action(const ContinuationFacts& facts, const char** reason);
