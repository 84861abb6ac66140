// The OpenGL back end's logs: "history.txt" (driver information, written
// at every start) and "error.txt" (a fatal error, after which the program
// ends).
//
// Both files live in the write folder of bare names (the U3 or per-user
// folder, engine/core/jx_io.h). The first write of a run builds both paths
// and deletes an old file of each name, so "history.txt" always holds this
// run only and "error.txt" exists only after a fatal error of this run. The
// text is formatted into one shared buffer, `gen_info_buffer`, that grows to
// fit (first 100 bytes, then doubling) and is freed by gen_info_deinit.
// Files are written in text mode with LF line ends. Main thread only.
#pragma once
#include <cstddef>

// printf-style; appends the text, verbatim, to "history.txt" (the run's first
// write creates it). When the file cannot be written the error is fatal:
// gen_error("gen_history: cant create or modify history file: %s", path).
void gen_history(const char *format, ...) __attribute__((format(printf, 1, 2)));

// printf-style; writes "error.txt" and ends the program with exit code 1
// (through exit, so that the exit hooks restore the desktop mode). The file:
//   * * * E R R O R ! * * *
//   ---------------------------------------------------------------
//   <the message>
//   CallStack Disabled in this version---------------------------------------------------------------
// Never returns; also when "error.txt" cannot be created.
[[noreturn]] void gen_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Frees the formatting buffer; the next write allocates it again.
void gen_info_deinit();

// The buffer's current size in bytes (0 while it is not allocated): tests.
size_t gen_info_buffer_size();
