// Files written once: during the extraction phase an entry whose file row
// puts it where no file is yet is written straight to its destination,
// made new there (so it takes that folder's inherited security, as a copy
// would), instead of into the extraction folder and copied from there.
// The install loop's row then finds it in place. Everything else (a
// destination that is there, a source named by two rows, a destination
// named twice, the 64-bit system folder, a package that uses its working
// folder's files or keeps what was installed on a cancel) goes the
// extraction folder's way.
#pragma once

#include <cstdint>

#include "payload/win32/payload.h"

// The destinations for the extraction phase of `extraction_folder`, or
// null when this package's files all go through the extraction folder.
const EntryDestinations* begin_direct_writes(const char* extraction_folder);

// After the extraction phase: a file left half-written by a failed phase is
// deleted.
void end_direct_writes();

// The loop has reached row `index` of the file list (counted from 0, every
// row), whose destination is `destination`: the folders the extraction made
// for it are recorded, and when its file was written there, complete, it is
// recorded as created by this run and the result is 1.
int reach_direct_write(int32_t index, const char* destination);

// The loop ended before row `index`: the files written for it and the rows
// after it are deleted, so that the loop leaves what it always left (the
// rollback then takes the rest back).
void withdraw_direct_writes_from(int32_t index);

// The tables go (the install loop's end).
void free_direct_writes();
