// The small formatter for texts and value templates of the description file.
#include "setup/setup_text.h"

std::string setup_format(const char *format, const SETUP_ARG *args, size_t count) {
    if (!format) return "";
    std::string out;
    size_t used = 0;
    for (const char *c = format; *c; c++) {
        if (*c != '%') {
            out += *c;
            continue;
        }
        char kind = c[1];
        if (kind == '%') {
            out += '%';
        } else if ((kind == 'd' || kind == 's') && used < count && args[used].kind == kind) {
            out += kind == 'd' ? std::to_string(args[used].number) : std::string(args[used].text);
            used++;
        } else {
            // Gives up the whole result, including values already put in: "%d of %f" comes back
            // unchanged. A lone "%" at the end also lands here, so the skip below never passes the
            // terminator.
            return format;
        }
        c++;
    }
    return out;
}
