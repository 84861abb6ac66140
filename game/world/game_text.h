// The game's text-file helpers, shared by all its text readers and loaders
// (level definition, messages, credits, levels list, demos list, effects).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct JX_FILE;

// The longest line any reader takes, whatever its buffer.
inline constexpr int READ_LINE_MAX = 9999;

// Reads one line into buffer (capacity bytes, the NUL included). A line ends
// at CR, LF or CR LF; bytes below 32 are dropped (a TAB disappears); byte 255
// is an ordinary byte. 1 when the file was at its end and nothing was stored,
// else 0. A line of more than min(capacity - 1, READ_LINE_MAX) kept bytes is
// reported ("ERROR : Line is too long! ( maximun %d )") and ends the program.
int Read_Line(JX_FILE *file, char *buffer, int capacity);
// The same rules over bytes already in memory: reads from text[*position]
// (size bytes in all) and moves *position past the line end.
int Read_Line_From_Memory(const char *text, size_t size, size_t *position, char *buffer, int capacity);
// Reads the rest of an open file into text (replacing what it held), for
// the readers that split a whole file into lines in memory.
void Read_File_Bytes(JX_FILE *file, std::string *text);
// The number of bytes from text on, of `size` at most, before the first byte
// below 32 (a line end or a byte the line rules drop): the run that a line
// reader copies at once.
size_t Text_Run_Length(const char *text, size_t size);
// Upper-cases a NUL-terminated string in place (a..z only).
void Str_Upper(char *text);
