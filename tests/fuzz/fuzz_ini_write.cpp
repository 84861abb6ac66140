// libFuzzer entry for the INI writer: an input is a section, a key and a value
// (each ended by a NUL byte) followed by the old file's bytes. The old file is
// written as "input.ini", the key is set, and when the writer says it wrote,
// the reader must give back what was written (CR and LF of the texts become
// blanks); any difference stops the run as a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/jx_io.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr const char *NAME = "input.ini";
constexpr int VALUE_SIZE = 1024;

// The next NUL-ended text of the input; false when there is none.
bool take(const uint8_t *&data, size_t &size, std::string *out) {
    const void *nul = std::memchr(data, 0, size);
    if (!nul) return false;
    size_t n = static_cast<const uint8_t *>(nul) - data;
    out->assign(reinterpret_cast<const char *>(data), n);
    data += n + 1;
    size -= n + 1;
    return true;
}

std::string one_line(std::string text) {
    for (char &c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string section, key, value;
    if (!jx_fuzz_ready() || !take(data, size, &section) || !take(data, size, &key) || !take(data, size, &value))
        return 0;
    if (value.size() > static_cast<size_t>(VALUE_SIZE) || !jx_fuzz_write(NAME, data, size)) return 0;
    if (!jx_io_ini_write_string(section.c_str(), key.c_str(), value.c_str(), NAME)) return 0;
    char back[VALUE_SIZE + 1] = {};
    std::string s = one_line(section), k = one_line(key), v = one_line(value);
    int n = jx_io_ini_get_string(s.c_str(), k.c_str(), back, VALUE_SIZE, NAME);
    if (n != static_cast<int>(v.size()) || v != back) {
        std::fprintf(stderr, "written [%s] %s=%s, read back %d bytes: %s\n", s.c_str(), k.c_str(), v.c_str(), n, back);
        std::abort();
    }
    return 0;
}
