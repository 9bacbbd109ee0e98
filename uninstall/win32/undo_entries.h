// The undo of one install record entry: what the uninstaller does for each
// entry, and what a rollback of a cancelled install would do. Win32 side;
// the rules they follow are in uninstall/uninstall_rules.h.
#pragma once

#include <cstddef>

#include "base/byte_buffer.h"
#include "base/install_record.h"

// What the undo left, for the last message and the exit code.
struct UndoOutcome {
  ByteBuffer at_restart;    // files and folders removed at the next restart, one a line
  ByteBuffer kept_folders;  // folders kept because they hold other files, one a line
  int refused;              // entries refused (outside the install, or not acceptable)
  int failed;               // entries that could not be undone
  int restart_needed;
  char drives[27];          // the drives the record may name
  ByteBuffer shared_paths;  // the record's shared files, one a line: their count decides, not their file entry
  const char* own_program;  // the uninstaller itself, removed after it ends (or null)
  ByteBuffer own_folders;   // folders holding only the way to it, removed after it ends, one a line
  int keys_tried_again;     // a later pass retries the keys: one left non-empty now is not told kept
};

// Undoes one entry. The entry's texts are copied before use (they are not
// NUL-terminated).
void undo_entry(const RecordEntry& entry, UndoOutcome* outcome);

// The drives of the system folder and of `program_path` into
// outcome->drives.
void set_accepted_drives(UndoOutcome* outcome, const char* program_path);
