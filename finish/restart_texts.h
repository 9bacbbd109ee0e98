// Texts of the restart: the WININIT.INI that older Windows reads at
// start-up to replace files, and the batch file that removes the
// continuation run's executable copy once it has ended. Portable.
#pragma once

#include <cstddef>

#include "base/byte_buffer.h"

// WININIT.INI with `line` (and its CR LF) at the top of its "[rename]"
// section: the old text (null: there was no file) is copied byte for
// byte up to the line that starts with "[rename]" (case ignored), which is
// replaced by "[rename]" CR LF and the new line (none when `line` is
// null); then the rest follows
// unchanged. Without a section it is added at the end (a last line
// without its line break gets one first). 0 when `out` could not grow.
int wininit_with_rename_line(const char* old_text, size_t old_length, const char* line, ByteBuffer* out);

// The self-delete batch: repeat deleting `exe_path` until it is gone, then
// delete `batch_path` itself; four lines joined by CR LF. 0 when it does
// not fit `capacity`.
int self_delete_batch_text(const char* exe_path, const char* batch_path, char* out, size_t capacity);
