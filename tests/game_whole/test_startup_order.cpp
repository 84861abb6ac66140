// Start-up and shutdown as a trace: every call start-up makes is recorded by
// name, and the trace must be the fixed order in which the modules depend
// on one another; a fatal step must give back what the steps before it took.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_audio.h"
#include "game/main_loop.h"
#include "game/language_screen.h"
#include "game/startup.h"

namespace {

std::vector<std::string> g_trace;
// Ok compares this name with its own; the calls that record through Note, such as lng_load, ignore
// it, so setting it to their names changes nothing.
std::string g_fail;  // the call that fails, "" none
int g_has_language = 1;
// One object stands for every loaded effect: the fake load hands out its address again and again,
// so callers get a non-null pointer, and the fake free leaves it untouched.
JX_SOUND g_effect;

void Note(const char *name) { g_trace.emplace_back(name); }
// Records first and compares afterwards, so the failing call itself ends up in the trace. With
// g_fail = "dsp_init", Ok("dsp_init") appends the name and returns 0, while Ok("inp_init") returns
// 1; an empty g_fail matches no name.
int Ok(const char *name) {
    Note(name);
    return g_fail != name;
}

// The lambdas capture nothing and share their state through the globals above, which is why a test
// steers them by setting g_fail or g_has_language before Startup_Run. A failing timer_init returns
// handle 0, a successful one 7.
const STARTUP_CALLS k_trace = {
    .load_resource_string =
        [](int, char *out, size_t) {
            // Two bytes are written whatever size is passed, and before Ok decides, so the buffer
            // holds a terminated string even when this call is the one that fails.
            out[0] = 'r', out[1] = 0;
            return Ok("resource_string");
        },
    .message = [](const char *, const char *, uint32_t) { return Ok("message"); },
    .sys_check = [](JX_SYS_CONFIG *) { return Ok("sys_check"); },
    .error_init = [](JX_MODULE_CONFIG *) { return Ok("error_init"); },
    .list_init = [](JX_MODULE_CONFIG *) { return Ok("list_init"); },
    .mem_init = [](JX_MEM_CONFIG *) { return Ok("mem_init"); },
    .string_init = [](JX_MODULE_CONFIG *) { return Ok("string_init"); },
    .io_init = [](JX_IO_CONFIG *) { return Ok("io_init"); },
    .ini_get_string =
        [](const char *, const char *, char *out, int, const char *) {
            // Leaves no Note, so the expected lists hold regardless of how many settings start-up
            // reads; each read yields an empty string and length 0.
            out[0] = 0;
            return 0;
        },
    .ensure_settings = [](const char *, const char *) { return Ok("ensure_settings"); },
    .font_init = [](JX_MODULE_CONFIG *) { return Ok("font_init"); },
    .lng_load =
        [](const char *) {
            // The null list does not count as fatal: StartsAndStopsInOrder expects start-up to
            // succeed with it and lng_free still to be called at the end.
            Note("lng_load");
            return static_cast<JX_LANGUAGES *>(nullptr);
        },
    .settings_language =
        [](int32_t *) {
            Note("settings_language");
            return g_has_language;
        },
    .read_languages = [] { Note("read_languages"); },
    .splashon = [](const char *, const char *, JX_DSP_APP *) { return Ok("splashon"); },
    .dsp_init = [](JX_DSP_APP *) { return Ok("dsp_init"); },
    .inp_init = [](JX_INP_CONFIG *) { return Ok("inp_init"); },
    .play_init = [](JX_MODULE_CONFIG *) { return Ok("play_init"); },
    .snd_init = [](JX_SND_CONFIG *) { return Ok("snd_init"); },
    .effect_load =
        [](const char *) {
            Note("effect_load");
            return &g_effect;
        },
    .play_register = [](JX_PLAYER *) { return Ok("play_register"); },
    .dsp_open = [](JX_DSP_VIDEO_SETUP *) { return Ok("dsp_open"); },
    .timer_init = [](JX_TIMER_CALLBACK, uint32_t) { return static_cast<uint32_t>(Ok("timer_init") ? 7 : 0); },
    .game_init = [](int32_t, int32_t) { Note("game_init"); },
    .demo_init = [] { Note("demo_init"); },
    .game_state_reset = [] { Note("game_state_reset"); },
    .splashoff = [] { return Ok("splashoff"); },
    .show_main_window = [] { Note("show_main_window"); },
    .stop_timer =
        [](uint32_t *handle) {
            // Zeroing the handle mirrors timer_init, where 0 is the value for no timer, and leaves
            // the caller without the old 7.
            Note("stop_timer");
            *handle = 0;
        },
    .text_screen_close = [] { Note("text_screen_close"); },
    .music_stop = [](int32_t) { return Ok("music_stop"); },
    .game_data_free = [] { Note("game_data_free"); },
    .music_free = [](int32_t) { return Ok("music_free"); },
    .effect_free = [](JX_SOUND *) { return Ok("effect_free"); },
    .snd_deinit = [] { return Ok("snd_deinit"); },
    .font_deinit = [] { Note("font_deinit"); },
    .dsp_close = [] { Note("dsp_close"); },
    .window_destroy = [] { Note("window_destroy"); },
    .lng_free = [](JX_LANGUAGES *) { return Ok("lng_free"); },
    .play_deinit = [] { return Ok("play_deinit"); },
    .inp_deinit = [] { return Ok("inp_deinit"); },
    .io_deinit = [] { return Ok("io_deinit"); },
    .string_deinit = [] { return Ok("string_deinit"); },
    .mem_deinit = [] { return Ok("mem_deinit"); },
    .list_deinit = [] { return Ok("list_deinit"); },
    .error_deinit = [] { return Ok("error_deinit"); },
    .restore_access_keys = [] { return Ok("restore_access_keys"); },
};

const std::vector<std::string> k_start_core = {"resource_string", "sys_check",   "error_init",       "list_init",
                                               "mem_init",        "string_init", "io_init",          "ensure_settings",
                                               "font_init",       "lng_load",    "settings_language"};
// Stops after snd_init since the effect loads come next, and their number follows
// GAME_EFFECT_FILES instead of being spelled out.
const std::vector<std::string> k_start_display = {"splashon", "dsp_init", "inp_init", "play_init", "snd_init"};
const std::vector<std::string> k_start_rest = {"play_register", "dsp_open",         "timer_init", "game_init",
                                               "demo_init",     "game_state_reset", "splashoff",  "show_main_window"};
// Shutdown from the sound manager down.
const std::vector<std::string> k_stop_modules = {"snd_deinit", "font_deinit", "dsp_close"};
// The modules from play_deinit to error_deinit mirror their start backwards: error, list, mem,
// string, io, inp, play become play, inp, io, string, mem, list, error.
const std::vector<std::string> k_stop_core = {"lng_free",    "play_deinit",   "inp_deinit",
                                              "io_deinit",   "string_deinit", "mem_deinit",
                                              "list_deinit", "error_deinit",  "restore_access_keys"};

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<std::string> Repeat(const char *name, int n) { return std::vector<std::string>(n, name); }

class StartupOrder : public ::testing::Test {
protected:
    // Runs once per test, not per case, so tests that need more than one trace clear g_trace
    // themselves.
    void SetUp() override {
        g_trace.clear();
        g_fail.clear();
        g_has_language = 1;
        Startup_Set_Calls(&k_trace);
    }
    void TearDown() override { Startup_Set_Calls(nullptr); }
};

}  // namespace

TEST_F(StartupOrder, StartsAndStopsInOrder) {
    ASSERT_EQ(Startup_Run(""), 1);
    EXPECT_EQ(game_ready, 1);
    EXPECT_EQ(language_chosen, 1);
    const auto start = Join({k_start_core, k_start_display, Repeat("effect_load", GAME_EFFECT_FILES), k_start_rest});
    EXPECT_EQ(g_trace, start);
    g_trace.clear();
    // A non-zero value makes the later check for 0 meaningful: it shows that shutdown itself
    // resets the music number.
    current_music = 3;
    Game_Shutdown();
    // Timer first, music stopped before the game's data and freed after it,
    // every effect freed, display closed but its window left to WM_CLOSE.
    EXPECT_EQ(g_trace, Join({{"stop_timer", "text_screen_close", "music_stop", "game_data_free", "music_free"},
                             Repeat("effect_free", GAME_EFFECT_FILES),
                             k_stop_modules,
                             k_stop_core}));
    EXPECT_EQ(app_running, 0);
    EXPECT_EQ(current_music.load(), 0);
    g_trace.clear();
    Game_Shutdown();  // WM_CLOSE a second time: nothing more
    EXPECT_TRUE(g_trace.empty());
}

TEST_F(StartupOrder, FirstStartPreparesTheLanguageScreen) {
    g_has_language = 0;
    ASSERT_EQ(Startup_Run(""), 1);
    EXPECT_EQ(language_chosen, 0);
    auto read = std::find(g_trace.begin(), g_trace.end(), "read_languages");
    // Ends the test if the call is absent, because the neighbours read below do not exist around
    // end().
    ASSERT_NE(read, g_trace.end());
    EXPECT_EQ(*(read - 1), "settings_language");
    EXPECT_EQ(*(read + 1), "splashon");
    // Stops the started game while the fakes are still installed; TearDown withdraws them right
    // after.
    Game_Shutdown();
}

// Each fatal step: the steps before it are given back in reverse order, and
// nothing after it runs.
TEST_F(StartupOrder, FatalStepsReleaseWhatWasTaken) {
    struct CASE {
        const char *fails;
        std::vector<std::string> expected;
    };
    // A failed start destroys the window itself, unlike Game_Shutdown after a good start, which
    // leaves it to WM_CLOSE.
    const std::vector<std::string> display_release = {"dsp_close", "window_destroy"};
    // Two neighbouring cases show the rule: when dsp_open fails, the effects are freed straight
    // away; when timer_init fails, game_data_free comes first, although game_init has not run yet.
    // A failed sys_check releases nothing, as no module was started, and of these cases only the
    // missing resource string leads to a message.
    const CASE cases[] = {
        {"resource_string", {"resource_string", "message"}},
        {"sys_check", {"resource_string", "sys_check"}},
        // Input was not started yet: its modules are not stopped.
        {"dsp_init", Join({k_start_core,
                           {"splashon", "dsp_init", "font_deinit"},
                           display_release,
                           {"lng_free", "io_deinit", "string_deinit", "mem_deinit", "list_deinit", "error_deinit",
                            "restore_access_keys"}})},
        {"dsp_open", Join({k_start_core,
                           k_start_display,
                           Repeat("effect_load", GAME_EFFECT_FILES),
                           {"play_register", "dsp_open"},
                           Repeat("effect_free", GAME_EFFECT_FILES),
                           {"snd_deinit", "font_deinit"},
                           display_release,
                           k_stop_core})},
        {"timer_init", Join({k_start_core,
                             k_start_display,
                             Repeat("effect_load", GAME_EFFECT_FILES),
                             {"play_register", "dsp_open", "timer_init", "game_data_free"},
                             Repeat("effect_free", GAME_EFFECT_FILES),
                             {"snd_deinit", "font_deinit"},
                             display_release,
                             k_stop_core})},
    };
    // All cases run in one process without a fresh SetUp, so each also relies on the failed start
    // before it having left nothing behind.
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.fails);
        g_trace.clear();
        g_fail = c.fails;
        EXPECT_EQ(Startup_Run(""), 0);
        EXPECT_EQ(game_ready, 0);
        EXPECT_EQ(g_trace, c.expected);
        g_trace.clear();
        Game_Shutdown();  // nothing is left to stop
        EXPECT_TRUE(g_trace.empty());
    }
}

TEST_F(StartupOrder, RepaintBeforeReadyWaits) {
    // Both flags are globals that the fixture does not reset, so the starting state is set by
    // hand.
    game_ready = 0;
    repaint_pending = 0;
    Repaint_Request();
    EXPECT_EQ(repaint_pending, 1);
}
