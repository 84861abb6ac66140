// libFuzzer entry for the INI reader: each input becomes "input.ini" of the
// private folder; every section and key named in it (and the game's own
// start-up keys) is read as a string and as an integer, once with the file
// opened per read and once kept open.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/jx_io.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr const char *NAME = "input.ini";
constexpr size_t MAX_QUERIES = 64;

// [section] key pairs: the game's own, then those the input's lines name.
std::vector<std::pair<std::string, std::string>> queries(const uint8_t *data, size_t size) {
    std::vector<std::pair<std::string, std::string>> out = {
        {"Application", "Title"}, {"Application", "INIFile"}, {"Display", "Resolution"}, {"English", "Name"}};
    std::string text(reinterpret_cast<const char *>(data), size), section;
    size_t at = 0;
    while (at < text.size() && out.size() < MAX_QUERIES) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (line.find('\0') != std::string::npos) continue;
        if (!line.empty() && line[0] == '[') {
            size_t close = line.find(']');
            if (close != std::string::npos) section = line.substr(1, close - 1);
        } else if (size_t eq = line.find('='); eq != std::string::npos) {
            out.emplace_back(section, line.substr(0, eq));
        }
    }
    return out;
}

void read_all(const std::vector<std::pair<std::string, std::string>> &pairs, int size) {
    char value[300];
    for (const auto &[section, key] : pairs) {
        jx_io_ini_get_string(section.c_str(), key.c_str(), value, size, NAME);
        int32_t number = 0;
        jx_io_ini_get_int(section.c_str(), key.c_str(), &number, NAME);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!jx_fuzz_ready() || !jx_fuzz_write(NAME, data, size)) return 0;
    const auto pairs = queries(data, size);
    read_all(pairs, 255);
    if (jx_io_ini_set_mode(NAME, KEEP_OPEN)) {
        read_all(pairs, 8);  // short buffers: values are cut
        jx_io_ini_set_mode(NAME, KEEP_CLOSE);
    }
    return 0;
}
