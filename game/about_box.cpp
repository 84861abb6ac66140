// The About box.
#include "game/about_box.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/jx_io.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_message.h"

namespace {

constexpr const char *TEXTS_FILE = "data\\texts.txt";
constexpr int VALUE_SIZE = 81;  // 80 characters and the terminator

// The conversions of a format other than "%%": their count, and where the
// last one starts ('%'), where its length ("l", "ll") starts and its
// conversion character. A conversion may hold flags and a width, never a
// "*" or a precision (those take arguments or are not wanted here);
// *plain is 0 for any other form.
struct CONVERSIONS {
    int count = 0;
    int plain = 1;
    size_t start = 0, length_at = 0, at = 0;
};

CONVERSIONS Find_Conversions(const char *format) {
    CONVERSIONS c;
    for (size_t i = 0; format[i]; ++i) {
        if (format[i] != '%') continue;
        if (format[i + 1] == '%') {
            ++i;
            continue;
        }
        c.start = i++;
        while (format[i] && std::strchr("-+ 0#", format[i])) ++i;
        while (format[i] >= '0' && format[i] <= '9') ++i;
        c.length_at = i;
        int longs = 0;
        while (format[i] == 'l') ++i, ++longs;
        c.at = i;
        ++c.count;
        if (longs > 2 || format[i] == '\0') {
            c.plain = 0;
            return c;
        }
    }
    return c;
}

void Copy(const char *text, char *out, size_t size) {
    if (size == 0) return;
    std::snprintf(out, size, "%s", text);
}

void Read_Value(const char *section, const char *key, char *out) {
    out[0] = '\0';
    jx_io_ini_get_string(section, key, out, VALUE_SIZE, TEXTS_FILE);
}

}  // namespace

char *About_Format_Text(const char *format, const char *argument, char *out, size_t size) {
    const CONVERSIONS c = Find_Conversions(format);
    // Only a bare "%s": flags or a width on a text are not what the box shows.
    if (c.count == 1 && c.plain && format[c.at] == 's' && c.at == c.start + 1) {
        // Checked: the format holds this one conversion and otherwise "%%".
        std::snprintf(out, size, format, argument);  // NOLINT(format-nonliteral)
        return out;
    }
    Copy(format, out, size);
    return out;
}

char *About_Format_Integer(const char *format, int64_t argument, char *out, size_t size) {
    const CONVERSIONS c = Find_Conversions(format);
    const char kind = c.count == 1 ? format[c.at] : 0;
    if (!c.plain || (kind != 'd' && kind != 'i' && kind != 'u')) {
        Copy(format, out, size);
        return out;
    }
    // The same format with the conversion's length made "ll", whatever the
    // text named, so that the argument always matches it.
    std::string checked(format, c.length_at);
    checked += "ll";
    checked += format + c.at;
    if (kind == 'u')
        std::snprintf(out, size, checked.c_str(), static_cast<unsigned long long>(argument));
    else
        std::snprintf(out, size, checked.c_str(), static_cast<long long>(argument));
    return out;
}

void About_Box_Texts(const char *abbreviation, uint32_t memory_used, char *caption, size_t caption_size, char *body,
                     size_t body_size) {
    char section[VALUE_SIZE];
    std::snprintf(section, sizeof section, "AboutBox_%s", abbreviation != nullptr ? abbreviation : "");
    char title[VALUE_SIZE], version[VALUE_SIZE], value[VALUE_SIZE], memory[2 * VALUE_SIZE];
    Read_Value("Application", "Title", title);
    Read_Value("Application", "Version", version);
    Read_Value(section, "Title", value);
    About_Format_Text(value, title, caption, caption_size);
    Read_Value(section, "Memory", value);
    About_Format_Integer(value, memory_used, memory, sizeof memory);
    char lines[4][VALUE_SIZE];
    const char *keys[4] = {"Copyright1", "Copyright2", "Reserved", "License"};
    for (int i = 0; i < 4; ++i) Read_Value(section, keys[i], lines[i]);
    std::snprintf(body, body_size, "%s\n%s\n%s\n%s\n%s\n%s\n%s", title, version, memory, lines[0], lines[1], lines[2],
                  lines[3]);
}

void About_Box_Show(const char *abbreviation) {
    char caption[2 * VALUE_SIZE], body[8 * VALUE_SIZE];
    About_Box_Texts(abbreviation, jx_mem_get_used(), caption, sizeof caption, body, sizeof body);
    jx_dsp_message(body, caption, 0x40);  // the information icon
}
