// Texts from the description file used as formats. A translator's template
// must never read past the values the program passes: only the expected
// conversions are accepted ("%d" for a number, "%s" for a text, and "%%"), in
// at most the expected number and in order; a template with anything else is
// written literally, unchanged.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct SETUP_ARG {
    char kind;         // 'd' or 's'
    int64_t number;    // for 'd'
    const char *text;  // for 's'
};

inline SETUP_ARG setup_arg(int64_t n) { return SETUP_ARG{'d', n, nullptr}; }
inline SETUP_ARG setup_arg(const char *s) { return SETUP_ARG{'s', 0, s ? s : ""}; }

// The template with its conversions replaced by the values, or the template
// itself when it asks for anything else.
std::string setup_format(const char *format, const SETUP_ARG *args, size_t count);

template <typename... T>
std::string setup_format_with(const char *format, T... values) {
    const SETUP_ARG args[] = {setup_arg(values)..., SETUP_ARG{0, 0, nullptr}};
    return setup_format(format, args, sizeof...(T));
}
