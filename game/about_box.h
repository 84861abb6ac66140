// The About box: the title, version, memory in use and the copyright lines
// of "data\texts.txt" ([Application] and [AboutBox_<abbr>]), shown modally
// through the platform's message box.
//
// The caption and the memory line are texts of a data file that hold one
// conversion: the caption "%s" (the title), the memory line one integer
// conversion. Such a text is used as a format only when it holds exactly
// that one conversion (and "%%" otherwise); any other text is shown as it is.
#pragma once
#include <cstddef>
#include <cstdint>

// Formats `format` with the text argument when it holds exactly one "%s".
// Otherwise copies it unchanged. Returns out.
char *About_Format_Text(const char *format, const char *argument, char *out, size_t size);
// Likewise with one integer conversion (d or i or u, with flags, width and
// an l length allowed).
char *About_Format_Integer(const char *format, int64_t argument, char *out, size_t size);

// The box's caption and its seven lines (items 101 to 107 in the order
// 101, 102, 107, 104, 105, 106, 103 joined by newlines), read for the
// current language's abbreviation.
void About_Box_Texts(const char *abbreviation, uint32_t memory_used, char *caption, size_t caption_size, char *body,
                     size_t body_size);
// Shows the box and returns when it is closed.
void About_Box_Show(const char *abbreviation);
