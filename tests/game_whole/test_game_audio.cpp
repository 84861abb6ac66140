// The sound wrappers' effect slots and music, and the About box's formats.
#include <gtest/gtest.h>

#include <string>

#include "game/about_box.h"
#include "game/game_audio.h"
#include "game/main_loop.h"

// Checks the effect slot table, the hand-over between music tracks and the formatting of About box
// texts. Music goes through an installed table of callbacks whose fakes count their calls, so a
// test can tell a stop from a free. The format tests compare the returned text with the expected
// one.
TEST(GameAudio, EffectSlotsAreOneToEighteen) {
    EXPECT_EQ(game_effect_files[0], nullptr);
    EXPECT_STREQ(game_effect_files[1], "snd\\gamestar.wav");
    EXPECT_STREQ(game_effect_files[18], "snd\\walking.wav");
    EXPECT_EQ(game_effect_files[19], nullptr);
    // Without loaded effects nothing plays whatever the number (0, 19, 20
    // and negative numbers are never read as slots).
    for (int n : {-1, 0, 1, 18, 19, 20, 1000}) Play_Sound(n);
}

namespace {
int g_loads, g_plays, g_stops, g_frees;
}

TEST(GameAudio, PlayMusicStopsTheLastTrack) {
    g_loads = g_plays = g_stops = g_frees = 0;
    // The lambdas capture nothing, so they can serve as plain callbacks; that is why their counts
    // are globals, zeroed above. A name starting with 'x' gives handle 0, a refused load, and
    // other names give 5.
    static const GAME_MUSIC music = {
        .load =
            [](const char *name) {
                ++g_loads;
                return name[0] == 'x' ? 0 : 5;
            },
        .play = [](int32_t) { return ++g_plays; },
        .stop = [](int32_t) { return ++g_stops; },
        .free = [](int32_t) { return ++g_frees; },
    };
    Game_Music_Install(&music);
    Play_Music("snd\\menu.s3m");
    EXPECT_EQ(current_music.load(), 5);
    EXPECT_EQ(Music_Started_By_Game(), 1);
    Play_Music("");  // stops and starts none
    EXPECT_EQ(current_music.load(), 0);
    EXPECT_EQ(g_stops, 1);
    EXPECT_EQ(g_frees, 1);
    EXPECT_EQ(g_loads, 1);
    Play_Music("x refused");
    EXPECT_EQ(Music_Started_By_Game(), 0);
    Stop_Music();  // nothing started: nothing stopped
    EXPECT_EQ(g_stops, 1);
    Game_Music_Install(nullptr);
    Play_Music("snd\\menu.s3m");  // no music side: refused
    EXPECT_EQ(current_music.load(), 0);
}

// A format is filled in when it holds one accepted conversion; otherwise it comes back unchanged,
// even its double percent: "100%% %s" gives "100% Kelmora" but "%%s" stays "%%s".
TEST(AboutBox, OnlyOneCheckedConversionIsFormatted) {
    char out[128];
    struct TEXT_CASE {
        const char *format, *expected;
    } texts[] = {
        {"About %s", "About Kelmora"},
        {"100%% %s", "100% Kelmora"},
        {"About", "About"},
        {"%s%n", "%s%n"},
        {"%s %s", "%s %s"},
        {"%d", "%d"},
        {"%10s", "%10s"},
        {"%%s", "%%s"},
        {"trailing %", "trailing %"},
    };
    for (const auto &c : texts) {
        EXPECT_STREQ(About_Format_Text(c.format, "Kelmora", out, sizeof out), c.expected) << c.format;
    }
    // Integers may have a width or an l: "%8u" pads the six digits of 123456 with two spaces. A
    // precision, a star or four l's leave the format as it is.
    struct INT_CASE {
        const char *format, *expected;
    } ints[] = {
        {"Memory: %d bytes", "Memory: 123456 bytes"},
        {"Memory: %ld", "Memory: 123456"},
        {"%8u", "  123456"},
        {"%s", "%s"},
        {"%d %d", "%d %d"},
        {"%n", "%n"},
        {"%.3d", "%.3d"},
        {"%*d", "%*d"},
        {"%lllld", "%lllld"},
        {"50%% %d", "50% 123456"},
    };
    for (const auto &c : ints) {
        EXPECT_STREQ(About_Format_Integer(c.format, 123456, out, sizeof out), c.expected) << c.format;
    }
}
