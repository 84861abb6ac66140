// Attract mode: the demos list, demo files, the lost life and the menu key.
#include "game/demos.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/jx_io.h"
#include "game/game_hooks.h"
#include "game/game_objects.h"
#include "game/game_rules.h"
#include "game/game_state.h"
#include "game/keys.h"
#include "game/main_loop.h"
#include "game/world/game_errors.h"
#include "game/world/game_memory.h"
#include "game/world/game_text.h"

// Runs attract mode from a list file that each Demo_Init call reads again from the top; demo_index
// carries the place in the list from one call to the next. A recorded demo is staged, checked and
// copied into the movement and random tables before its level starts, while a background show
// loads a level by file names and sets fly_by_time. fly_by_level_loaded tells the next demo
// whether a show's level has to be unloaded first. The per-frame functions share input_cooldown,
// which keeps Esc from opening the menu until it reaches 0.
int32_t demo_index;
uint8_t fly_by_level_loaded;
uint8_t fly_by_background;

namespace {

constexpr int SOUND_MENU_OPEN = 3;
constexpr float MENU_IDLE_TIME = 1000.0f;
constexpr float MENU_COOLDOWN = 75.0f;
constexpr int DEMO_HEADER_SIZE = 12;

const char *list_file = DEMO_LIST_FILE;

enum ENTRY_KIND { ENTRY_NONE, ENTRY_DEMO, ENTRY_SHOW, ENTRY_EMPTY };

struct DEMO_ENTRY {
    ENTRY_KIND kind;
    int32_t show_time;
    char name[DEMO_NAME_SIZE];
};

struct LIST_SCAN {
    DEMO_ENTRY taken;  // entry 0, replaced by entry demo_index when there is one
    bool reached;      // the list has an entry demo_index
    bool any_entry;
    bool any_show;  // a "#" entry, or a "$" with a name
};

// One line as an entry; ENTRY_NONE for a line that is none.
DEMO_ENTRY parse_entry(const char *line) {
    DEMO_ENTRY e = {};
    if (line[0] == '#') {
        e.kind = ENTRY_DEMO;
        // Copies at most size - 1 characters into a zeroed entry, so a name that fills the buffer
        // still ends in a null.
        std::strncpy(e.name, line + 1, sizeof e.name - 1);
    } else if (line[0] == '$') {
        char digits[4] = {};
        // For "$050 cave.def" the digits are "050", giving 50 ticks, and the name starts at offset
        // 5; "$050 " is only five characters long and so names nothing.
        std::strncpy(digits, line + 1, 3);
        e.show_time = std::atoi(digits);
        if (e.show_time < 1) {
            e.show_time = 1;  // a show must end by itself
        }
        // "$", three digits, one separator, then the name; none left: nothing to show.
        if (std::strlen(line) > 5) {
            e.kind = ENTRY_SHOW;
            std::strncpy(e.name, line + 5, sizeof e.name - 1);
        } else {
            e.kind = ENTRY_EMPTY;
        }
    } else if (line[0] == '@') {
        e.kind = ENTRY_EMPTY;
        e.show_time = 1;
    }
    return e;
}

// Reads on after the wanted entry is found, because any_show has to take in the whole list. On
// false the reason has been reported and the scan must not be used.
bool scan_list(LIST_SCAN *scan) {
    char *line = static_cast<char *>(Mem_Alloc(DEMO_NAME_SIZE, "buffer for demo init"));
    if (line == nullptr) {
        Show_Error("Not enough memory for buffer in Demo_Init()");
        return false;
    }
    JX_FILE *in = jx_io_fopen(list_file, "rb");
    if (in == nullptr) {
        Show_Error("Cant open demo file %s", list_file);
        Mem_Free(line);
        return false;
    }
    *scan = {};
    // k counts entries, not lines: it advances only at the end of the body, which ignored lines
    // skip.
    for (int32_t k = 0; Read_Line(in, line, DEMO_NAME_SIZE) == 0;) {
        const DEMO_ENTRY e = parse_entry(line);
        if (e.kind == ENTRY_NONE) {
            continue;
        }
        scan->any_entry = true;
        scan->any_show = scan->any_show || e.kind == ENTRY_DEMO || e.kind == ENTRY_SHOW;
        // Entry 0 is kept as the fallback. With two entries and demo_index 2, entry 0 is taken at
        // k = 0, nothing replaces it, and reached stays false.
        if (k == 0 || k == demo_index) {
            scan->taken = e;
            scan->reached = k == demo_index;
        }
        k++;
    }
    jx_io_fclose(in);
    Mem_Free(line);
    if (!scan->any_show) {
        Show_Error("There should be at least 1 demo is demos.dat!");
        return false;
    }
    return true;
}

// Assembles the value byte by byte, so the result does not depend on the machine's byte order; the
// shifts are done unsigned because a top byte of 128 or more would not fit a signed int. Bytes 2C
// 01 00 00 give 300.
int32_t le32(const uint8_t *p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void put32(std::vector<uint8_t> *out, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; i++) {
        out->push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// A demo file staged whole before anything of it is used.
struct DEMO_STAGE {
    uint8_t moves[DEMO_STEPS_MAX];
    uint8_t rands[DEMO_RANDS_MAX * 4];
};
// Kept in static storage because of its size, and overwritten by each demo read.
DEMO_STAGE stage;

bool read_demo(JX_FILE *in, const char *name, int32_t *level, int32_t *steps, int32_t *rands) {
    uint8_t header[DEMO_HEADER_SIZE];
    if (jx_io_fread(header, 1, sizeof header, in) != sizeof header) {
        Show_Error("Cant open demo file %s: it is shorter than its header", name);
        return false;
    }
    *level = le32(header);
    *steps = le32(header + 4);
    *rands = le32(header + 8);
    // Both counts must be checked before the reads below: they become read lengths into the fixed
    // stage arrays, and a negative one would turn into a huge size_t.
    if (*steps < 0 || *steps > DEMO_STEPS_MAX) {
        Show_Error("Cant open demo file %s: %d steps (at most %d)", name, *steps, DEMO_STEPS_MAX);
        return false;
    }
    if (*rands < 0 || *rands > DEMO_RANDS_MAX) {
        Show_Error("Cant open demo file %s: %d random values (at most %d)", name, *rands, DEMO_RANDS_MAX);
        return false;
    }
    if (*level < 1 || *level > level_count - 1) {
        Show_Error("Cant open demo file %s: level %d (levels 1 to %d)", name, *level, level_count - 1);
        return false;
    }
    const size_t step_bytes = static_cast<size_t>(*steps), rand_bytes = static_cast<size_t>(*rands) * 4;
    // The moves come first in the file, so the order of the two reads matters. A count of 0 reads
    // 0 bytes and passes.
    if (jx_io_fread(stage.moves, 1, step_bytes, in) != step_bytes ||
        jx_io_fread(stage.rands, 1, rand_bytes, in) != rand_bytes) {
        Show_Error("Cant open demo file %s: it is shorter than its counts", name);
        return false;
    }
    return true;
}

// Builds both file names from the part before the first dot: "cave.def" and "cave" alike give
// "cave.def" and "cave.map". A long stem is cut to size - 5, which leaves room for the extension
// and its null.
void level_names(const char *name, char *definition, char *map, size_t size) {
    size_t stem = std::strcspn(name, ".");
    if (stem > size - 5) {
        stem = size - 5;
    }
    std::memcpy(definition, name, stem);
    std::memcpy(map, name, stem);
    std::memcpy(definition + stem, ".def", 5);
    std::memcpy(map + stem, ".map", 5);
}

// Relies on Demo_Read_File having already set level_number and the tables.
void start_demo() {
    if (fly_by_level_loaded) {
        Game_Hooks()->level_unload();
        fly_by_level_loaded = 0;
    }
    Game_Hooks()->level_start();
    fly_by_time = 0;
}

void start_show(const DEMO_ENTRY &e) {
    char definition[DEMO_NAME_SIZE], map[DEMO_NAME_SIZE];
    level_names(e.name, definition, map, sizeof definition);
    Game_Hooks()->level_unload();
    // Set before the load, so that code run by the load already finds the level marked as a
    // background.
    fly_by_background = 1;
    Game_Hooks()->load_level_files(definition, map);
    fly_by_level_loaded = 1;
    fly_by_time = static_cast<float>(e.show_time);
}

}  // namespace

// Keeps the pointer, not a copy, so the string must stay valid for as long as Demo_Init may be
// called.
void Demo_Set_List(const char *file) { list_file = file != nullptr ? file : DEMO_LIST_FILE; }

int Demo_Read_File(const char *name) {
    JX_FILE *in = jx_io_fopen(name, "rb");
    if (in == nullptr) {
        Show_Error("Cant open demo file %s", name);
        return 0;
    }
    int32_t level = 0, steps = 0, rands = 0;
    const bool ok = read_demo(in, name, &level, &steps, &rands);
    jx_io_fclose(in);
    if (!ok) {
        return 0;
    }
    // From here on nothing can fail, which is why the globals are first written at this point.
    level_number = level;
    demo_length = steps;
    demo_rand_count = rands;
    std::memcpy(Player_Movement_Table, stage.moves, static_cast<size_t>(steps));
    // Clears the moves after the recording's end, so that a 300-step demo keeps nothing of a
    // longer one played before it.
    std::memset(Player_Movement_Table + steps, 0, static_cast<size_t>(DEMO_STEPS_MAX - steps));
    for (int32_t i = 0; i < rands; i++) {
        Rand_Table[i] = le32(stage.rands + 4 * i);
    }
    return 1;
}

// Writes the layout that read_demo expects: 300 moves and 10 random values make 12 + 300 + 40 =
// 352 bytes. The limits are not checked here; a file beyond them is refused when read.
std::vector<uint8_t> Demo_File_Bytes(int32_t level, const std::vector<uint8_t> &moves,
                                     const std::vector<int32_t> &rands) {
    std::vector<uint8_t> out;
    put32(&out, level);
    put32(&out, static_cast<int32_t>(moves.size()));
    put32(&out, static_cast<int32_t>(rands.size()));
    out.insert(out.end(), moves.begin(), moves.end());
    for (int32_t r : rands) {
        put32(&out, r);
    }
    return out;
}

// Loops only over entries that show nothing; a demo, a show or a reported failure ends the call.
void Demo_Init() {
    for (;;) {
        game_over_timer = 0;
        fly_by_background = 0;
        demo_over = 0;
        paused = 0;
        attract_mode = 1;
        LIST_SCAN scan;
        if (!scan_list(&scan)) {
            return;
        }
        if (!scan.reached) {
            demo_index = 0;  // past the last entry: the list starts over with entry 0
        }
        // Advanced before the demo file is opened, so a file that cannot be read is passed over by
        // the next call. After a wrap the index goes from 0 to 1, as entry 0 is the one being
        // used.
        demo_index++;
        const DEMO_ENTRY &e = scan.taken;
        if (e.kind == ENTRY_DEMO && !Demo_Read_File(e.name)) {
            return;
        }
        // The music request waits through empty entries and is used up by the first one that shows
        // something.
        if (e.kind != ENTRY_EMPTY && play_demo_music) {
            Game_Hooks()->play_music(DEMO_MUSIC);
            play_demo_music = 0;
        }
        rand_index = 0;
        demo_step = 0;
        if (e.kind == ENTRY_DEMO || e.kind == ENTRY_SHOW) {
            if (e.kind == ENTRY_DEMO) {
                start_demo();
            } else {
                start_show(e);
            }
            // Cleared after the level has loaded, so that ticks counted during the load do not
            // carry over into the new entry.
            pending_ticks = 0;
            return;
        }
        // With the menu open, an empty entry leaves the current level in place.
        if (!menu_open) {
            Game_Hooks()->level_unload();
            fly_by_level_loaded = 0;
        }
    }
}

void Game_State_Reset() {
    input_cooldown = 0;
    lives = 0;
    life_lost = 0;
    menu_open = 0;
    menu_page = 0;
    menu_selection = 0;
    paused = 0;
    attract_mode = 1;
}

// The input cooldown runs down by dt and stops at 0.
static void cooldown_run_down(float dt) {
    input_cooldown -= dt;
    if (input_cooldown < 0) {
        input_cooldown = 0;
    }
}

void Cooldown_Update(float dt) {
    if (input_cooldown > 0) {
        cooldown_run_down(dt);
    }
}

void Life_And_Menu_Update(float dt) {
    if (life_lost && attract_mode && lives - 1 < 1) {
        // A demo hero's last life ends the demo, not a game: no game over, no
        // high-score entry made of a demo's points.
        lives--;
        dying = 0;
        life_lost = 0;
        demo_over = 1;
    } else {
        Life_Lost_Update();
    }
    // Outside the menu this is the second decrease in the frame, after Cooldown_Update: with dt 1,
    // a cooldown of 10 lasts 5 frames here but 10 in the menu.
    if (!menu_open) {
        cooldown_run_down(dt);
    }
    if (attract_mode && !menu_open) {
        for (uint8_t entry : mapa_teclado) {
            if (entry == 1) {
                mapa_teclado[KEY_ESC] = 1;
                break;
            }
        }
    }
    // The exact comparison with 0 works because cooldown_run_down clamps to 0. The key press is
    // used up even when a condition below keeps the menu shut.
    if (mapa_teclado[KEY_ESC] == 1 && input_cooldown == 0) {
        mapa_teclado[KEY_ESC] = 0;
        if (!menu_open && !name_entry && game_over_timer == 0 && end_countdown <= 0) {
            World_Play_Sound(SOUND_MENU_OPEN);
            menu_idle_timer = MENU_IDLE_TIME;
            input_cooldown = MENU_COOLDOWN;
            menu_open = 1;
            // A demo is not paused and goes on behind the menu.
            if (!attract_mode) {
                paused = 1;
            }
        }
    }
}
