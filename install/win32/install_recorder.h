// The install record as the run makes it: each step that changes the
// system tells this module what it changed, and the uninstaller's files
// take the record along (base/install_record.h has its format). The
// entries live here, behind these functions, for the whole run. Win32
// side; `view64` is 1 for the 64-bit view (registry, or file-system
// redirection off).
#pragma once

#include <windows.h>

#include <cstdint>

#include "base/byte_buffer.h"

// Makes `folder` with its missing parents, as make_folder_path does, and
// records each folder that was missing. 1 when the folder is there.
int make_recorded_folder(const char* folder, int view64);

// `folder`, which this run made, is recorded as made: at the end of this
// run's entries, or (`first`) before them all, so that it is taken back
// after everything recorded so far.
void record_made_folder(const char* folder, int view64, int first);

// The existing `destination` was copied to `backup` before being replaced.
void record_backup(const char* destination, const char* backup);

// `destination` now holds the package's file (copied, or waiting for the
// restart); `existed`: a file was there before this run.
void record_installed_file(const char* destination, int existed, int view64);

// Before a shared count is raised (the counts' key may not be there yet).
void record_shared_count(const char* destination, int view64);
void record_font(const char* path);
void record_com_server(const char* path, int view64);
void record_service(const char* name, int view64);
// `cache_helper`: the helper kept for the uninstall when the assembly went
// into the cache, else "".
void record_assembly(const char* path, const char* cache_name, const char* cache_helper, unsigned flags,
                     int view64);

// Before a registry value is written: the keys that are missing (the write
// will create them) and the value as it is now.
void record_registry_value(HKEY root, const char* subkey, const char* name, int view64);

// The product's program (its file name) that must not run while it is
// removed.
void record_running_program(const char* file_name);

void record_shortcut(const char* path);
// A pin the shell made; `unpin_verb_string` names the verb that takes it away.
void record_pin(const char* path, uint32_t unpin_verb_string);
void record_internet_shortcut(const char* path);

// Before an INI entry is written: the value as it is now.
void record_ini_entry(const char* file, const char* section, const char* key);

// The system Path changed from `old_value` to `new_value`: every entry of
// the new value that the old lacked.
void record_path_change(const char* old_value, const char* new_value, int view64);

// The record at `path` (beside the uninstaller program): the union of the
// record already there and this run's entries, with the texts the
// uninstaller shows. 1 when written.
int write_install_record(const char* path);

// The file that stood at `destination` was moved aside to `aside` (beside
// it, same volume) before the package's file took its place: it goes when
// the run has completed, and comes back when the run is rolled back.
void record_kept_aside(const char* destination, const char* aside, int view64);

// The list of files kept aside is also written, before each is kept, into
// the install folder's list (base/aside_list.h), which the end of the run
// deletes (close_aside_journal): a run ended from outside leaves it to
// finish_earlier_aside_files (install/win32/earlier_aside_files.h).
void journal_aside_file(const char* destination, const char* aside, int view64);
void close_aside_journal();

// Before the run writes over `path` in place (a shortcut): an existing
// file is kept aside as a copy, put back by a rollback, dropped when the
// run completes. 1 when it was kept.
int keep_aside_copy(const char* path, int view64);

// Before the run writes a file of its own that the record does not name
// (the uninstaller's program, its data file and the record itself): an
// existing one is kept aside as a copy (put back by a rollback), a missing
// one is noted so that a rollback deletes what the run writes there.
void keep_own_file(const char* path, int view64);

// The files of keep_own_file, in order: the view flag ('0' or '1') and the
// path, NUL-terminated, one after another.
const ByteBuffer& own_files();

// This run's entries as encoded so far (base/install_record.h's entry
// form), and their count.
const ByteBuffer& run_record_entries(uint32_t* count);

// The files kept aside, in the order they were moved: for each, the
// 64-bit view flag ('0' or '1'), the destination and the aside path, each
// NUL-terminated, one after another.
const ByteBuffer& kept_aside_files();

// This run's entries are dropped (the clean-up's step).
void free_install_record();
