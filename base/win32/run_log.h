// The run log: a plain-text account of the run, written when the command
// line asks for one (-log FILE). Every line goes to the file as it is
// written (nothing waits in a buffer of the program), and each step's start
// and end also flushes the file, so that a run that crashes or is killed
// leaves what it did so far. Without a log every call returns at once.
// Package texts are arguments of the stub's own formats, never formats;
// no secret (a service password) is ever passed. Win32 side.
#pragma once

#include "base/text_format.h"

// Creates (or empties) the log at `path`; with `append`, the lines follow
// what the file holds (the continuation run after a restart adds to the
// log of the run before it). A path that cannot be written is remembered
// for report_run_log_failure; the run goes on without a log.
void open_run_log(const char* path, int append);

// One line: the time of day, then the formatted text (base/log_line.h).
void log_line(const char* format, ...) PENDREL_FORMAT_CHECK(1, 2);

// "step NAME: STATE" (as "start", "done", "failed"), and a flush.
void log_step(const char* name, const char* state);

// Once, in a run that shows windows: a plain message box naming the log
// file that could not be written. Nothing when the log is open or none
// was asked for.
void report_run_log_failure();

// Flushes and closes the log at the run's end.
void close_run_log();
