// The levels list.
#include "game/levels_list.h"

#include <cstdlib>
#include <string>

#include "engine/core/jx_io.h"
#include "game/world/game_errors.h"
#include "game/world/game_text.h"

// Turns the levels text into per-level arrays, driven by one table that maps a line's first
// character to an array, a default and a check. Levels_Init reads the whole file and hands it to
// Levels_Parse, which first fills the arrays with defaults, so a key left out of a record keeps
// its default. Both set level_params.level_count, and set_defaults does not.
LEVEL_PARAMS level_params;

namespace {

// The line buffer: lines of at most 999 characters.
constexpr int LEVELS_LINE_BUFFER = 1000;

// One row of the key table; values is a pointer to member that picks the array the key writes. A
// null message means the value is not checked.
struct LEVEL_KEY {
    char key;
    int16_t (LEVEL_PARAMS::*values)[LEVEL_PARAMS_MAX];
    int16_t fallback;
    int32_t minimum, maximum;  // the check (INT32_MIN / INT32_MAX: none)
    const char *message;       // its report, with the level number as %i where it has one
};

constexpr int32_t NONE_BELOW = INT32_MIN, NONE_ABOVE = INT32_MAX;

// Both the defaults and the parser go through this table. The doubled percent sign is there
// because the messages are used as formats.
const LEVEL_KEY kKeys[] = {
    {'!', &LEVEL_PARAMS::background, 1, 1, 4, "Level background should be 1 to 4!"},
    {'@', &LEVEL_PARAMS::sky, 1, 1, 4, "Level sky should be 1 to 4!"},
    {'#', &LEVEL_PARAMS::sky_scroll_a_speed, 0, NONE_BELOW, NONE_ABOVE, nullptr},
    {'$', &LEVEL_PARAMS::sky_scroll_b_speed, 0, NONE_BELOW, NONE_ABOVE, nullptr},
    {'%', &LEVEL_PARAMS::sky_param_a, 500, NONE_BELOW, NONE_ABOVE, nullptr},
    {'^', &LEVEL_PARAMS::sky_param_b, 80, NONE_BELOW, NONE_ABOVE, nullptr},
    {'&', &LEVEL_PARAMS::sky_altitude, 15, 1, NONE_ABOVE, "Sky altitude must be at least 1, level %i"},
    {'*', &LEVEL_PARAMS::sky_height, 33, 10, NONE_ABOVE, "Sky height must be at least 10%%, level %i"},
    {'{', &LEVEL_PARAMS::rows_before_darkening, 5, NONE_BELOW, NONE_ABOVE, nullptr},
    {'}', &LEVEL_PARAMS::darkening_per_row, 2, NONE_BELOW, NONE_ABOVE, nullptr},
};

// An empty line has a null first character, matches no row and is skipped.
const LEVEL_KEY *find_key(char c) {
    for (const LEVEL_KEY &k : kKeys) {
        if (k.key == c) {
            return &k;
        }
    }
    return nullptr;
}

// atoi's reading, held inside 32 bits, then kept in 16 bits as the arrays do.
int16_t level_value(const char *text) {
    // Text without digits gives 0. 70000 passes the 32-bit limits and is stored as 70000 - 65536 =
    // 4464.
    const long value = std::strtol(text, nullptr, 10);
    const long held = value < INT32_MIN ? INT32_MIN : (value > INT32_MAX ? INT32_MAX : value);
    return static_cast<int16_t>(held);
}

void set_defaults() {
    for (const LEVEL_KEY &k : kKeys) {
        for (int16_t &v : level_params.*k.values) {
            v = k.fallback;
        }
    }
}

}  // namespace

int32_t Levels_Parse(const char *text, uint64_t size) {
    set_defaults();
    char line[LEVELS_LINE_BUFFER];
    size_t position = 0;
    // Counting starts at 1, so entry 0 is never written after the defaults.
    int32_t record = 1;
    while (Read_Line_From_Memory(text, static_cast<size_t>(size), &position, line, LEVELS_LINE_BUFFER) == 0) {
        const LEVEL_KEY *key = find_key(line[0]);
        if (key == nullptr) {
            continue;
        }
        const int16_t value = level_value(line + 1);
        if (key->message != nullptr && (value < key->minimum || value > key->maximum)) {
            Show_Error(key->message, record);
        }
        (level_params.*key->values)[record] = value;
        // The value is stored before the record advances, so "}" still belongs to the level it
        // ends. Ending record 49 makes record 50, one past the last entry, and reading must stop
        // there.
        if (key->key == '}' && ++record == LEVEL_PARAMS_MAX) {
            Show_Error("Too many levels");
            break;
        }
    }
    // Two "}" lines give 3. Values after the last "}" sit in the entry at level_count and do not
    // count as a level.
    level_params.level_count = record;
    return record;
}

int32_t Levels_Init() {
    JX_FILE *file = jx_io_fopen(LEVELS_FILE_NAME, "rb");
    if (file == nullptr) {
        set_defaults();
        Show_Error("Cant open levels.txt file");
        level_params.level_count = 1;
        return 1;
    }
    std::string text;
    Read_File_Bytes(file, &text);
    jx_io_fclose(file);
    return Levels_Parse(text.data(), text.size());
}
