// Playing the game without a window: frames, digests, scripts.
#include "tools/headless/headless_play.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "engine/core/jx_io.h"
#include "engine/core/jx_message.h"
#include "engine/core/jx_rand.h"
#include "engine/core/jx_string.h"
#include "game/demos.h"
#include "game/game_hooks.h"
#include "game/game_rules.h"
#include "game/game_state.h"
#include "game/keys.h"
#include "game/main_loop.h"
#include "game/world/game_errors.h"
#include "game/world/level_load.h"
#include "game/world/world.h"

// Plays the game's levels and logic steps without a window: its own level loading, held controls,
// random generator and message handler are installed in the game, and the state after a frame can
// be hashed. Headless_Install comes first, then a new game or attract mode, then frames, and
// Headless_Uninstall last. The callbacks get no context argument, so they and the play loops share
// g_run and the game's globals, which allows one game at a time. The play loops pass controls from
// a script or the autopilot to Headless_Frame, then read those globals to decide whether to stop.
static struct {
    uint32_t lava_seed;
    uint8_t held;
    uint8_t press_invulnerable;
    int level_started;  // Level_Start calls since the game began
    int level_failed;
    // An entry here ends a play as failed. Only Headless_Install empties it; a new game does not.
    std::vector<std::string> messages;
    JX_MESSAGE_HANDLER previous_handler;
    // 1 while a level waits for Free_Level. The code that frees tests and clears it, so a level is
    // not freed twice.
    uint8_t loaded;
    uint8_t autopilot_after_script;
    // Holds its own copy of the name, so the pointer given to Demo_Set_List outlives the caller's
    // string.
    std::string attract_list;
} g_run;

// Answers IDOK at once, so no one has to dismiss the message.
static int record_message(const char *text, const char *, uint32_t) {
    std::fprintf(stderr, "kelmora_headless: %s\n", text);
    g_run.messages.emplace_back(text);
    return IDOK;
}

// ---- Input: the held controls as the player record's bytes ----

// Ctrl+Shift+I, once: held Ctrl and Shift with I just released.
static int cheat_held(int code) { return g_run.press_invulnerable && (code == KEY_LCTRL || code == KEY_LSHIFT); }

static int cheat_released(int code) { return g_run.press_invulnerable && code == KEY_I; }

static int nothing_pressed() { return 0; }

// The array is static so that the returned pointer stays valid; the next call overwrites it.
// Controls not set here stay 0.
static const uint8_t *held_controls() {
    static uint8_t bytes[CONTROL_COUNT];
    const uint8_t full = 0x80;
    bytes[CONTROL_UP] = (g_run.held & MOVE_UP) ? full : 0;
    bytes[CONTROL_DOWN] = (g_run.held & MOVE_DOWN) ? full : 0;
    bytes[CONTROL_LEFT] = (g_run.held & MOVE_LEFT) ? full : 0;
    bytes[CONTROL_RIGHT] = (g_run.held & MOVE_RIGHT) ? full : 0;
    bytes[CONTROL_FIRE] = (g_run.held & MOVE_FIRE) ? full : 0;
    return bytes;
}

// The lava bubbles' generator, restarted with every level so that runs
// repeat (the game seeds the C library's from the clock).
static int lava_rand() {
    // Unsigned arithmetic wraps at 32 bits. From seed 1 the new seed is 1103527590, and its upper
    // half gives 16838; results lie in 0 to 32767.
    g_run.lava_seed = g_run.lava_seed * 1103515245u + 12345u;
    return static_cast<int>((g_run.lava_seed >> 16) & 0x7FFF);
}

// ---- Levels ----

static void level_name(int level, char *out, size_t size) { std::snprintf(out, size, "level\\level%d.map", level); }

// Counts up to the first gap: with levels 1, 2 and 4 present it returns 2.
int Headless_Level_Count() {
    int n = 0;
    char name[64];
    for (;;) {
        level_name(n + 1, name, sizeof name);
        JX_FILE *f = jx_io_fopen(name, "rb");
        if (f == nullptr) {
            return n;
        }
        jx_io_fclose(f);
        n++;
    }
}

// Level_Start without pictures or music: the level's files, then the rules.
static void headless_level_start() {
    if (g_run.loaded) {
        Free_Level();
        g_run.loaded = 0;
    }
    char map[64];
    level_name(level_number, map, sizeof map);
    if (Load_Level("level\\vandrel.def", map, 1) != 0) {
        Show_Error("Error opening the level file : %s", "level\\vandrel.def");
        // loaded is still 0 here, so nothing is freed later, and level_started does not move, so
        // the failure cannot pass for a finished level.
        g_run.level_failed = 1;
        return;
    }
    g_run.loaded = 1;
    // Each level's lava bubbles start alike, so that a demo replays as it was
    // recorded whatever played before it.
    g_run.lava_seed = 1;
    Level_Rules_Init();
    Level_Rules_Start();
    // Headless_Play and Headless_Record_Demo notice a new level by this count differing from the
    // one they read on entry.
    g_run.level_started++;
}

// Load_Level_Files and Level_Unload of the attract mode's background shows.
static void headless_level_files(const char *definition, const char *map) {
    if (g_run.loaded) {
        Free_Level();
        g_run.loaded = 0;
    }
    if (Load_Level(definition, map, 1) != 0) {
        Show_Error("Error opening the level file : %s", definition);
        g_run.level_failed = 1;
        return;
    }
    g_run.loaded = 1;
    Level_Rules_Init();
}

static void headless_level_unload() {
    if (g_run.loaded) {
        Free_Level();
        g_run.loaded = 0;
    }
}

void Headless_Install() {
    GAME_HOOKS hooks = {};
    hooks.level_start = headless_level_start;
    hooks.load_level_files = headless_level_files;
    hooks.level_unload = headless_level_unload;
    hooks.c_rand = lava_rand;
    Game_Hooks_Install(&hooks);
    static const KEYS_INPUT input = {
        .held = cheat_held,
        .released = cheat_released,
        .first_pressed = nothing_pressed,
        .controls = held_controls,
        .mouse_swapped = nothing_pressed,
    };
    Keys_Set_Input(&input);
    g_run.messages.clear();
    // Pair each install with an uninstall: a second install in a row would save record_message
    // itself as the previous handler.
    g_run.previous_handler = jx_message_set_handler(record_message);
}

void Headless_Uninstall() {
    if (g_run.loaded) {
        Free_Level();
        g_run.loaded = 0;
    }
    Game_Hooks_Install(nullptr);
    Keys_Set_Input(nullptr);
    Demo_Set_List(nullptr);
    g_run.autopilot_after_script = 0;
    jx_message_set_handler(g_run.previous_handler);
}

const std::vector<std::string> &Headless_Messages() { return g_run.messages; }

int Headless_New_Game(int level) {
    Game_State_Defaults();
    std::memset(mapa_teclado, 0, sizeof mapa_teclado);
    last_step_count = 0;
    score = 0;
    lives = 3;
    // Must be set before headless_level_start, which builds the map's file name from it.
    level_number = level;
    level_count = Headless_Level_Count() + 1;
    // Cleared before the level starts, so a successful start leaves level_started at 1 and the
    // return value speaks of this game alone.
    g_run.level_started = 0;
    g_run.level_failed = 0;
    g_run.lava_seed = 1;
    jx_rand_seed(1);
    headless_level_start();
    return !g_run.level_failed;
}

void Headless_Press_Invulnerable() { g_run.press_invulnerable = 1; }

void Headless_Frame(uint8_t held) {
    g_run.held = held;
    Keys_Clear();
    Keys_Map();
    // Cleared once Keys_Map has run, so the key press lasts a single frame.
    g_run.press_invulnerable = 0;
    Life_And_Menu_Update(1.0f);
    step_speed = MAIN_LOOP_STEP_SPEED;
    // While the game is paused or the game-over timer runs, no logic step is made, but the frame
    // still counts as a step for the play loops.
    if (!paused && game_over_timer == 0) {
        Game_Step();
    }
    Arrow_Keys_Decay();
    Keys_Clear();
    last_step_count = 1;
}

// ---- Digest ----

struct FNV {
    uint64_t h = 14695981039346656037ull;
    void bytes(const void *p, size_t n) {
        const uint8_t *b = static_cast<const uint8_t *>(p);
        for (size_t i = 0; i < n; i++) {
            // XOR before multiplying is what makes this the 1a variant; the product wraps at 64
            // bits.
            h = (h ^ b[i]) * 1099511628211ull;
        }
    }
    template <typename T>
    void add(const T &v) {
        // Hashes the value's bytes as they lie in memory, so digests depend on byte order and type
        // width. Pass plain scalars: padding inside a struct would be hashed too.
        bytes(&v, sizeof v);
    }
};

// The order and width of the fields are part of the result; adding, moving or resizing one makes
// earlier digests incomparable.
uint64_t Headless_Digest() {
    FNV d;
    for (int32_t v : {score, lives, enemies_left, level_number, fire_timer, death_phase, next_extra_life}) {
        d.add(v);
    }
    for (uint8_t v : {dying, life_lost, level_entering, level_leaving, paused}) {
        d.add(v);
    }
    d.add(end_countdown);
    d.add(camera_distance);
    d.bytes(keys_held, sizeof keys_held);
    d.bytes(start_point, sizeof start_point);
    // object_count is itself a valid index here: with 3, objects 0 to 3 are hashed. A null array
    // skips the loop, so a digest can be taken with no level.
    for (int i = 0; objects != nullptr && i <= object_count; i++) {
        const WORLD_OBJECT &o = objects[i];
        d.add(o.type);
        d.add(o.sprite_bitmap);
        d.add(o.height);
        d.add(o.width);
        d.add(o.translucency);
        d.bytes(o.game_value, sizeof o.game_value);
        d.add(o.x);
        d.add(o.y);
        d.add(o.z);
    }
    for (int32_t i = 0; world != nullptr && i < world_columns * world_rows; i++) {
        d.bytes(world[i].floor_height, sizeof world[i].floor_height);
        d.bytes(world[i].ceiling_height, sizeof world[i].ceiling_height);
    }
    return d.h;
}

// ---- Playing ----

void Headless_Autopilot_After_Script(int on) { g_run.autopilot_after_script = on != 0; }

// The controls of step `step`: the script's, then none or the autopilot's;
// the autopilot's throughout when there is no script.
static uint8_t next_held(const HEADLESS_SCRIPT *script, int32_t step) {
    if (script != nullptr && static_cast<size_t>(step) < script->size()) {
        return (*script)[static_cast<size_t>(step)];
    }
    // The || binds tighter than the ?:, so either condition selects the autopilot. An empty script
    // that is not null holds nothing from step 0 on, unless the autopilot follows scripts.
    return script == nullptr || g_run.autopilot_after_script ? Headless_Autopilot() : 0;
}

HEADLESS_RESULT Headless_Play(const HEADLESS_SCRIPT *script, int32_t max_steps, HEADLESS_END stop_at,
                              std::vector<uint64_t> *digests, HEADLESS_SCRIPT *record) {
    HEADLESS_RESULT r = {};
    const int started = g_run.level_started;
    bool ending_seen = false;
    for (r.steps = 0; r.steps < max_steps; r.steps++) {
        const uint8_t held = next_held(script, r.steps);
        if (record != nullptr) {
            record->push_back(held);
        }
        Headless_Frame(held);
        if (digests != nullptr) {
            digests->push_back(Headless_Digest());
        }
        // Remembered across frames, because the countdown may be back at 0 when the game-over
        // timer starts; it tells a finished game from a lost one.
        ending_seen = ending_seen || end_countdown > 0;
        // The order of these tests settles frames where several hold: failure comes before game
        // over, then a hit, then a finished level.
        if (g_run.level_failed || !g_run.messages.empty()) {
            r.end = HEADLESS_FAILED;
        } else if (game_over_timer > 0) {
            r.end = ending_seen ? HEADLESS_GAME_ENDED : HEADLESS_GAME_OVER;
        } else if (dying && stop_at == HEADLESS_HIT) {
            r.end = HEADLESS_HIT;
        } else if (g_run.level_started != started && (stop_at == HEADLESS_LEVEL_DONE || stop_at == HEADLESS_HIT)) {
            r.end = HEADLESS_LEVEL_DONE;
        }
        if (r.end != HEADLESS_RUNNING) {
            // The break skips the loop's own increment, so the last frame is counted here; an end
            // in the first frame gives steps 1.
            r.steps++;
            break;
        }
    }
    if (r.end == HEADLESS_RUNNING) {
        r.end = HEADLESS_STEP_LIMIT;
    }
    r.score = score;
    r.lives = lives;
    r.level = level_number;
    r.digest = Headless_Digest();
    return r;
}

// ---- Demos ----

static std::vector<int32_t> *g_drawn;

// The recorder is handed only the value, so the target list is reached through g_drawn.
static void record_rand(int32_t value) {
    if (g_drawn != nullptr) {
        g_drawn->push_back(value);
    }
}

HEADLESS_RESULT Headless_Record_Demo(const HEADLESS_SCRIPT *script, int32_t max_steps, HEADLESS_DEMO *demo,
                                     std::vector<uint64_t> *digests) {
    HEADLESS_RESULT r = {};
    demo->level = level_number;
    demo->moves.clear();
    demo->rands.clear();
    demo->hit = 0;
    g_drawn = &demo->rands;
    const GAME_RAND_RECORDER previous = Game_Rand_Set_Recorder(record_rand);
    const int started = g_run.level_started;
    // -1 means leaving has not begun, and 0 ends the loop. The frame that first sees level_leaving
    // sets 100 and the following ones count down, so 100 more frames are played.
    int32_t tail = -1;  // steps left after the leave sequence began
    for (r.steps = 0; r.steps < max_steps && tail != 0; r.steps++) {
        const uint8_t held = next_held(script, r.steps);
        // Read before the frame, since Headless_Frame may change both; the move is stored
        // according to the state the step began in.
        const bool entering = level_entering != 0, leaving = level_leaving != 0;
        Headless_Frame(held);
        if (digests != nullptr) {
            digests->push_back(Headless_Digest());
        }
        demo->hit = demo->hit || dying;
        if (entering && !level_entering) {
            // The frame that ends the glide stores no move either, so the first move and the first
            // value kept both come from the frame after it.
            demo->rands.clear();  // the replay's values start where the glide ends
        }
        if (!entering) {
            demo->moves.push_back(leaving ? 0 : Demo_Move_Get(0));
        }
        if (level_leaving && tail < 0) {
            tail = HEADLESS_DEMO_LEAVE_TAIL;
        } else if (tail > 0) {
            tail--;
        }
        if (life_lost || g_run.level_started != started || !g_run.messages.empty() ||
            demo->moves.size() >= static_cast<size_t>(DEMO_STEPS_MAX)) {
            r.steps++;
            break;
        }
    }
    Game_Rand_Set_Recorder(previous);
    g_drawn = nullptr;
    // The loop bounds the moves but not the random values, so the latest ones beyond the limit are
    // dropped here.
    if (demo->rands.size() > static_cast<size_t>(DEMO_RANDS_MAX)) {
        demo->rands.resize(DEMO_RANDS_MAX);
    }
    // A lost life or a won level also reports the step limit; demo->hit and the lives tell them
    // apart.
    r.end = !g_run.messages.empty() ? HEADLESS_FAILED : HEADLESS_STEP_LIMIT;
    r.score = score;
    r.lives = lives;
    r.level = level_number;
    r.digest = Headless_Digest();
    return r;
}

// Sets up the same fresh state as Headless_New_Game but leaves level_number alone and starts no
// level itself; Demo_Init runs last, once the list and index are set.
int Headless_Start_Attract(const char *list_file) {
    Game_State_Defaults();
    std::memset(mapa_teclado, 0, sizeof mapa_teclado);
    last_step_count = 0;
    score = 0;
    lives = 3;
    level_count = Headless_Level_Count() + 1;
    g_run.level_started = 0;
    g_run.level_failed = 0;
    g_run.lava_seed = 1;
    jx_rand_seed(1);
    g_run.attract_list = list_file;
    Demo_Set_List(g_run.attract_list.c_str());
    demo_index = 0;
    Demo_Init();
    return g_run.messages.empty() && !g_run.level_failed;
}

void Headless_Attract_Frame() {
    if (fly_by_time > 0) {
        Keys_Clear();
        // One unit per frame: from 3, the third frame reaches 0, sets demo_over and so calls
        // Demo_Init within that same frame.
        fly_by_time -= 1;
        if (fly_by_time <= 0) {
            fly_by_time = 0;
            demo_over = 1;
        }
    } else {
        Headless_Frame(0);
    }
    if (demo_over) {
        Demo_Init();
    }
}

// ---- Scripts ----

// The controls a script holds, with their letters.
static const struct {
    uint8_t bit;
    char letter;
} k_controls[] = {{MOVE_UP, 'u'}, {MOVE_DOWN, 'd'}, {MOVE_LEFT, 'l'}, {MOVE_RIGHT, 'r'}, {MOVE_FIRE, 'f'}};

std::string Headless_Script_Format(const HEADLESS_SCRIPT &script) {
    std::string out;
    // Advances by whole runs: two steps of MOVE_UP and one of 0 become "2 u" and "1 -". Whole
    // bytes are compared, so steps differing only in unwritten bits get separate lines.
    for (size_t i = 0; i < script.size();) {
        size_t n = 1;
        while (i + n < script.size() && script[i + n] == script[i]) {
            n++;
        }
        std::string keys;
        for (const auto &c : k_controls) {
            if (script[i] & c.bit) {
                keys += c.letter;
            }
        }
        out += std::to_string(n) + " " + (keys.empty() ? "-" : keys) + "\n";
        i += n;
    }
    return out;
}

// The control of a script letter; 0 for any other byte (a NUL included).
static uint8_t control_bit(char letter) {
    for (const auto &c : k_controls) {
        if (c.letter == letter) {
            return c.bit;
        }
    }
    return 0;
}

// Steps are appended line by line, so after a return of 0 the script still holds those of the
// lines before the bad one.
int Headless_Script_Parse(const std::string &text, HEADLESS_SCRIPT *script) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // getline leaves the carriage return of a CRLF line ending, which would otherwise make a
        // blank line fail.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        long count = 0;
        std::string keys;
        std::string extra;
        // count < 1 is tested before the cast, which would turn a negative count into a huge one.
        // Subtracting avoids overflow but needs a script no longer than the maximum: with
        // 1,999,990 steps held, 10 more pass and 11 fail.
        if (!(fields >> count >> keys) || count < 1 || (fields >> extra) ||
            static_cast<size_t>(count) > HEADLESS_SCRIPT_MAX - script->size()) {
            return 0;
        }
        uint8_t held = 0;
        for (char c : keys) {
            const uint8_t bit = control_bit(c);
            // A "-" adds no bits wherever it stands, so "u-" reads as "u"; letters may come in any
            // order or repeat.
            if (bit == 0 && c != '-') {
                return 0;
            }
            held = static_cast<uint8_t>(held | bit);
        }
        script->insert(script->end(), static_cast<size_t>(count), held);
    }
    return 1;
}
