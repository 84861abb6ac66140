// The front end through the recording sink: the menu's transitions, the
// volume bars, the name entry, game over and the overlay's messages.
#include <cstring>

#include "game/front_end.h"
#include "game/game_state.h"
#include "game/keys.h"
#include "game/scene.h"
#include "scene/scene_fixture.h"

namespace {

using FrontEnd = SceneTest;

// Plays the menu, name entry, game over and overlay through the scene fixture, mostly by setting
// the game's global state, running frame() with some keys, and comparing the state, link calls and
// drawn lines afterwards. Tables of cases cover the menu transitions, the volume steps and the
// score ranks. State carries over from frame to frame within a test, so cases either set up the
// fixture again or clear the log and cooldown first. NameEntry starts its tests with a name
// already being entered.
struct TRANSITION {
    const char *name;
    uint8_t attract;
    int page, selection, key;
    // Expected afterwards.
    uint8_t open;
    int page_after, selection_after;
    uint8_t paused_after;
    const char *call;  // a link that must have been called, or NULL
};

// Rows with attract 0 begin paused, as for a menu opened during play, and stay paused unless the
// menu closes. Selections on the two question boxes are 4 and 5, not 0 and 1, so wrapping there
// goes from 5 to 4.
const TRANSITION k_transitions[] = {
    {"esc on main closes and unpauses", 0, MENU_PAGE_MAIN, 2, KEY_ESC, 0, MENU_PAGE_MAIN, 2, 0, nullptr},
    {"end game asks first", 0, MENU_PAGE_MAIN, 0, KEY_ENTER, 1, MENU_PAGE_END_GAME, 5, 1, nullptr},
    {"end game confirmed", 0, MENU_PAGE_END_GAME, 4, KEY_ENTER, 1, MENU_PAGE_MAIN, 0, 1, "Demo_Init"},
    {"end game refused", 0, MENU_PAGE_END_GAME, 5, KEY_SPACE, 1, MENU_PAGE_MAIN, 0, 1, nullptr},
    {"options", 0, MENU_PAGE_MAIN, 1, KEY_ENTER, 1, MENU_PAGE_OPTIONS, 0, 1, nullptr},
    {"options left saves", 0, MENU_PAGE_OPTIONS, 2, KEY_ESC, 1, MENU_PAGE_MAIN, 1, 1, "Write_Preferences"},
    {"options back saves", 0, MENU_PAGE_OPTIONS, 3, KEY_ENTER, 1, MENU_PAGE_MAIN, 1, 1, "Write_Preferences"},
    {"high scores", 1, MENU_PAGE_MAIN, 2, KEY_ENTER, 1, MENU_PAGE_HISCORES, 0, 0, "Hiscores_Load"},
    {"any key leaves the scores", 1, MENU_PAGE_HISCORES, 0, KEY_A, 1, MENU_PAGE_MAIN, 2, 0, "Hiscores_Free"},
    {"help", 1, MENU_PAGE_MAIN, 3, KEY_ENTER, 1, MENU_PAGE_MAIN, 3, 0, "Show_Text_Screen 110"},
    {"sound", 1, MENU_PAGE_MAIN, 4, KEY_ENTER, 1, MENU_PAGE_SOUND, 0, 0, nullptr},
    {"sound back", 1, MENU_PAGE_SOUND, 5, KEY_ENTER, 1, MENU_PAGE_MAIN, 4, 0, nullptr},
    {"quit asks, on its second choice", 1, MENU_PAGE_MAIN, 5, KEY_ENTER, 1, MENU_PAGE_QUIT, 5, 0, nullptr},
    {"quit refused", 1, MENU_PAGE_QUIT, 5, KEY_ENTER, 1, MENU_PAGE_MAIN, 5, 0, nullptr},
    {"esc on a box goes to main", 1, MENU_PAGE_QUIT, 4, KEY_ESC, 1, MENU_PAGE_MAIN, 0, 0, nullptr},
    {"down wraps within the box", 1, MENU_PAGE_QUIT, 5, KEY_DOWN, 1, MENU_PAGE_QUIT, 4, 0, nullptr},
    {"up wraps on main", 1, MENU_PAGE_MAIN, 0, KEY_UP, 1, MENU_PAGE_MAIN, 5, 0, nullptr},
    {"down skips the blank sound lines", 1, MENU_PAGE_SOUND, 1, KEY_DOWN, 1, MENU_PAGE_SOUND, 5, 0, nullptr},
    {"a selection below the range is clamped", 1, MENU_PAGE_OPTIONS, 0, 0, 1, MENU_PAGE_OPTIONS, 2, 0, nullptr},
};

TEST_F(FrontEnd, TheMenuTransitionTable) {
    for (const TRANSITION &t : k_transitions) {
        // Each row needs fresh game state and an empty call log, or a link called by an earlier
        // row would satisfy called(). The framework runs SetUp and TearDown around the loop as
        // well, so both must bear repeating.
        SetUp();
        attract_mode = t.attract;
        paused = !t.attract;
        menu_open = 1;
        menu_page = static_cast<uint8_t>(t.page);
        menu_selection = t.selection;
        // Key 0 stands for no key; the clamping row uses it, since the selection must be corrected
        // without any input.
        frame(t.key != 0 ? std::vector<int>{t.key} : std::vector<int>{});
        EXPECT_EQ(menu_open, t.open) << t.name;
        EXPECT_EQ(menu_page, t.page_after) << t.name;
        EXPECT_EQ(menu_selection, t.selection_after) << t.name;
        EXPECT_EQ(paused, t.paused_after) << t.name;
        if (t.call != nullptr) {
            EXPECT_TRUE(called(t.call)) << t.name;
        }
        if (t.key != 0) {
            EXPECT_GT(input_cooldown, 0) << t.name;
        }
        TearDown();
    }
}

TEST_F(FrontEnd, KeysWaitForTheCooldown) {
    menu_open = 1;
    // Above the one unit that the frame lasts, so the cooldown is still running when the keys are
    // looked at.
    input_cooldown = 3;
    frame({KEY_ESC, KEY_ENTER});
    EXPECT_EQ(menu_open, 1);
    EXPECT_EQ(menu_selection, 0);
    EXPECT_TRUE(g_scene_record.effects.empty());
}

TEST_F(FrontEnd, ANewGameFromTheAttractMenu) {
    attract_mode = 1;
    menu_open = 1;
    // Not zero, so that the reset by the new game shows.
    score = 77;
    // The first entry of the main page starts a game in attract mode; during play the same entry
    // asks about ending it, as in the transition table.
    frame({KEY_ENTER});
    EXPECT_EQ(attract_mode, 0);
    EXPECT_EQ(menu_open, 0);
    EXPECT_EQ(score, 0);
    EXPECT_EQ(lives, 3);
    EXPECT_EQ(level_number, 1);
    EXPECT_TRUE(called("background_show_end"));
    // The test's folder has no level: the start stops after its report.
    EXPECT_EQ(level_loaded, 0);
    ASSERT_FALSE(boxes_.messages.empty());
    EXPECT_EQ(boxes_.messages[0].text, "Error: Error opening the level file : level\\vandrel.def");
    // The song comes after a successful load, so a failed one must leave the music alone.
    EXPECT_TRUE(g_scene_record.music.empty());
}

TEST_F(FrontEnd, TheIdleAttractMenuClosesAfter1000Units) {
    attract_mode = 1;
    menu_open = 1;
    menu_idle_timer = MENU_IDLE_TIME;
    frame({}, 600);
    EXPECT_EQ(menu_open, 1);
    // After 600 units 400 are left. The key refills the timer to 1000, so the next 999 leave 1 and
    // the last unit closes the menu; without the refill it would close during the 999.
    frame({KEY_A}, 1);  // a key: the full time again
    frame({}, 999);
    EXPECT_EQ(menu_open, 1);
    frame({}, 1);
    EXPECT_EQ(menu_open, 0);
}

TEST_F(FrontEnd, VolumeBars) {
    const struct {
        const char *bar;
        int32_t volume;
        bool found;
        // Ten dashes cover 10 to 100 in steps of ten: 20 puts the star on the second and 100 on
        // the tenth. 5 is below the first step and still gets the first dash.
        const char *expected;
    } k_cases[] = {
        {"V ----------", 100, true, "V ---------*"},
        {"V ----------", 5, true, "V *---------"},
        {"V ----------", 10, true, "V *---------"},
        {"V ----------", 20, true, "V -*--------"},
        {"V --", 100, true, "V --"},  // too short: the text unchanged
        {"none", 50, false, "none"},
    };
    for (const auto &k : k_cases) {
        char out[64];
        // The result tells whether the text has a dash at all, not whether a star was placed: "V
        // --" gives true although its text stays the same.
        EXPECT_EQ(Volume_Bar_Text(k.bar, k.volume, out, sizeof out), k.found) << k.bar << " " << k.volume;
        EXPECT_STREQ(out, k.expected) << k.bar << " " << k.volume;
    }
    // On the sound page: the messages for unavailable, switched off and silent.
    menu_open = 1;
    menu_page = MENU_PAGE_SOUND;
    const struct {
        int32_t volume;
        const char *text;
    } k_states[] = {{-1, "M43"}, {-2, "M44"}, {0, "M25"}};
    for (const auto &s : k_states) {
        // The line of the previous state must go, or it could be found again.
        clear();
        g_scene_record.music_volume = s.volume;
        frame();
        EXPECT_NE(line(s.text), nullptr) << s.volume;
    }
    // A bar message without "-" is reported.
    clear();
    // At 50 the page wants the bar itself, but the fixture's texts are "M" and a number, with no
    // dash to find.
    g_scene_record.music_volume = 50;
    frame();
    bool reported = false;
    // The list is searched as a whole because other reports may stand in it too.
    for (const JX_RECORDED_MESSAGE &m : boxes_.messages) reported |= m.text == "Error: Cant find volume bar for music!";
    EXPECT_TRUE(reported);
}

TEST_F(FrontEnd, TheSoundPageStepsTheVolumes) {
    menu_open = 1;
    menu_page = MENU_PAGE_SOUND;
    // Enter steps up by ten and goes from 100 round to 0, while the arrow keys stop at the ends. A
    // volume of -2 is switched off: either key toggles it on, and 75 is what the fixture's toggle
    // sets, with no step added.
    const struct {
        int selection, key;
        int32_t before, after;
        bool toggled;
    } k_cases[] = {
        {0, KEY_ENTER, 100, 0, false}, {0, KEY_ENTER, 40, 50, false}, {0, KEY_RIGHT, 100, 100, false},
        {0, KEY_LEFT, 0, 0, false},    {0, KEY_LEFT, 50, 40, false},  {0, KEY_ENTER, -2, 75, true},
        {0, KEY_RIGHT, -2, 75, true},
    };
    for (const auto &k : k_cases) {
        clear();
        input_cooldown = 0;
        menu_selection = k.selection;
        g_scene_record.music_volume = k.before;
        // Menu() is called here without the overlay, so the keys are set by hand as frame() would
        // do it.
        std::memset(mapa_teclado, 0, sizeof mapa_teclado);
        mapa_teclado[k.key] = 1;
        Menu(1);
        EXPECT_EQ(g_scene_record.music_volume, k.after) << k.key << " at " << k.before;
        EXPECT_EQ(called("music_toggle"), k.toggled) << k.key << " at " << k.before;
    }
    // The effects bar likewise.
    clear();
    input_cooldown = 0;
    // Selection 1 steps the effects volume, so 30 becomes 40 by the other link.
    menu_selection = 1;
    g_scene_record.sound_volume = 30;
    std::memset(mapa_teclado, 0, sizeof mapa_teclado);
    mapa_teclado[KEY_RIGHT] = 1;
    Menu(1);
    EXPECT_EQ(g_scene_record.sound_volume, 40);
}

TEST_F(FrontEnd, MenuItemsAreCentredWithTheSelectionGlyph) {
    menu_open = 1;
    set_message(2, "OPTIONS");
    menu_selection = 1;
    frame();
    const DRAWN_LINE *item = line("OPTIONS");
    ASSERT_NE(item, nullptr);
    // L 7, g 14: 12 x 7 = 84 <= 115; x = 79 - 42, y = 14 + 16.
    EXPECT_DOUBLE_EQ(item->x, 37);
    EXPECT_DOUBLE_EQ(item->y, 30);
    // The selected item has colour 0 and is opaque; the others have colour 7 and translucency 2,
    // as M3 shows below.
    EXPECT_EQ(item->colour, 0);
    EXPECT_EQ(item->translucency, 0);
    // line() reuses its storage, so item must not be read after this call.
    const DRAWN_LINE *other = line("M3");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->colour, 7);
    EXPECT_EQ(other->translucency, 2);
    const SPRITE_GLYPH *selection = nullptr;
    for (const SPRITE_GLYPH &g : g_scene_record.glyphs)
        if (g.sprite == SPRITE_MENU_SELECTION) selection = &g;
    ASSERT_NE(selection, nullptr);
    // At 26 and 11 wide, the glyph ends at 37, just where the text begins.
    EXPECT_DOUBLE_EQ(selection->x, 68 - 42);
    EXPECT_DOUBLE_EQ(selection->y, 30);
    EXPECT_EQ(selection->flip_x, 1);
    EXPECT_DOUBLE_EQ(selection->width, 11);
}

// Begins in the middle of entering a name for rank 2, the third row, without playing through the
// game over. The base SetUp has to run first, because it resets the state that is set here.
class NameEntry : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        game_over_timer = 1;
        name_entry = 1;
        new_rank = 2;
        name_position = 0;
    }
    // The buffer the front end edits, reached from there through the hi_score_name link; fixture
    // and game share it.
    char *name() { return g_scene_record.names[2]; }
    void press(int key) {
        // The press before has started a cooldown, which would swallow this one.
        input_cooldown = 0;
        frame({key});
    }
};

TEST_F(NameEntry, TheAlphabetWrapsBothWays) {
    // Four bytes, so the terminator is copied too. The letters form a ring in which '=' is
    // followed by the space and the space by 'A'.
    std::memcpy(name(), "=AB", 4);
    press(KEY_UP);
    EXPECT_STREQ(name(), " AB");
    press(KEY_DOWN);
    EXPECT_STREQ(name(), "=AB");
    press(KEY_UP);
    press(KEY_UP);
    EXPECT_STREQ(name(), "AAB");
    EXPECT_EQ(g_scene_record.effects.back(), EFFECT_NAME_LETTER);
    EXPECT_EQ(input_cooldown, COOLDOWN_SHORT);
    // Right to the confirm position: up and down change nothing there.
    press(KEY_RIGHT);
    press(KEY_RIGHT);
    press(KEY_RIGHT);
    // A fourth press for three letters: the position must stop at the confirm place, from which
    // one step left is the last letter, 2.
    press(KEY_RIGHT);
    EXPECT_EQ(name_position, NAME_CONFIRM_POSITION);
    press(KEY_UP);
    press(KEY_DOWN);
    EXPECT_STREQ(name(), "AAB");
    press(KEY_LEFT);
    EXPECT_EQ(name_position, 2);
    EXPECT_EQ(input_cooldown, COOLDOWN_MEDIUM);
}

TEST_F(NameEntry, EnterOnTheConfirmPositionSavesAndEndsTheGame) {
    name_position = NAME_CONFIRM_POSITION;
    press(KEY_ENTER);
    // called() shows that a link was used, not when, so the order of saving and freeing is not
    // checked here.
    EXPECT_TRUE(called("Hiscores_Save"));
    EXPECT_TRUE(called("Hiscores_Free"));
    EXPECT_TRUE(called("Demo_Init"));
    EXPECT_EQ(name_entry, 0);
    // -1 means that no row is being entered.
    EXPECT_EQ(new_rank, -1);
    EXPECT_EQ(game_over_timer, 0);
    EXPECT_EQ(menu_open, 1);
    EXPECT_EQ(menu_page, MENU_PAGE_MAIN);
    EXPECT_EQ(play_demo_music, 1);
}

TEST_F(NameEntry, TheCursorBlinksAboveAndBelowTheLetter) {
    name_position = 1;
    cursor_blink = 1;
    // Long enough that the cursor does not change its state within this one frame of one unit.
    cursor_blink_timer = 10;
    input_cooldown = 5;
    frame();
    std::vector<double> ys;
    for (const SPRITE_GLYPH &g : g_scene_record.glyphs)
        if (g.sprite == 237) {
            EXPECT_DOUBLE_EQ(g.x, 38 + 9);
            ys.push_back(g.y);
        }
    // Comparing the whole list also fixes the number of marks, two, and their order: 71 first,
    // then 51.
    EXPECT_EQ(ys, (std::vector<double>{33 + 38, 13 + 38}));
    EXPECT_TRUE(called("Hiscores_Draw"));
}

TEST_F(FrontEnd, GameOverWithAScoreBelowEveryShownRowGoesBackToTheAttractMode) {
    // Below even the lowest score in the table, 1000.
    score = 50;
    game_over_timer = GAME_OVER_TIME;
    // Frames last one unit: after 149 the countdown still runs and the caption shows, and the next
    // frame ends it.
    for (int i = 0; i < 149; i++) frame();
    EXPECT_FALSE(called("Demo_Init"));
    EXPECT_NE(line("M21"), nullptr);
    frame();
    EXPECT_TRUE(called("Hiscores_Load"));
    EXPECT_TRUE(called("Demo_Init"));
    EXPECT_EQ(menu_open, 1);
    EXPECT_EQ(name_entry, 0);
    EXPECT_EQ(game_over_timer, 0);
}

TEST_F(FrontEnd, GameOverPutsABetterScoreIntoTheTable) {
    const struct {
        int32_t score;
        int rank;  // -1: not entered
    } k_cases[] = {{8500, 2}, {20000, 0}, {6000, -1}, {6001, 4}};
    for (const auto &k : k_cases) {
        // An entry shifts the table, so each case needs the original scores again.
        SetUp();
        score = k.score;
        // Runs out within the first frame, which lasts one unit.
        game_over_timer = 0.5f;
        frame();
        EXPECT_EQ(new_rank, k.rank) << k.score;
        EXPECT_EQ(name_entry, k.rank >= 0) << k.score;
        if (k.rank >= 0) {
            EXPECT_EQ(g_scene_record.hi_scores[k.rank], k.score);
            EXPECT_STREQ(g_scene_record.names[k.rank], "AAA");
            // The rows below moved down one; the tenth dropped out.
            EXPECT_EQ(g_scene_record.hi_scores[k.rank + 1], 1000 * (10 - k.rank));
            EXPECT_EQ(g_scene_record.hi_scores[9], 2000);
            EXPECT_EQ(g_scene_record.names[k.rank + 1][0], 'A' + k.rank);
            // The timer is held at 1 while the name is entered, the same state NameEntry starts
            // from.
            EXPECT_EQ(game_over_timer, 1);
            EXPECT_EQ(g_scene_record.music, (std::vector<std::string>{"snd\\hiscore.s3m"}));
        }
        TearDown();
    }
}

TEST_F(FrontEnd, TheOverlaysMessagesInTheirPlaces) {
    level_title_timer = 50;
    level_number = 3;
    set_message(22, "LEVEL");
    frame();
    const DRAWN_LINE *title = line("LEVEL 3");
    ASSERT_NE(title, nullptr);
    // Seven characters of 8 units centred on 80: 80 - 28 = 52.
    EXPECT_DOUBLE_EQ(title->x, 80 - 8 * 7 / 2);
    EXPECT_DOUBLE_EQ(title->y, 25);

    clear();
    level_title_timer = 0;
    level_leaving = 1;
    level_complete_timer = 30;
    frame();
    ASSERT_NE(line("M45"), nullptr);
    EXPECT_DOUBLE_EQ(line("M45")->y, 65);
    level_leaving = 0;

    clear();
    paused = 1;
    frame({KEY_ENTER, KEY_SPACE, KEY_A});  // only P unpauses (or the menu)
    EXPECT_EQ(paused, 1);
    EXPECT_EQ(line("M45"), nullptr);
    ASSERT_NE(line("M18"), nullptr);
    EXPECT_DOUBLE_EQ(line("M18")->y, 45);
    EXPECT_DOUBLE_EQ(line("M18")->height, 14);
    // The keys ignored in the frame before must not have started a cooldown, or P would be lost.
    frame({KEY_P});
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(input_cooldown, COOLDOWN_LONG);

    clear();
    attract_mode = 1;
    frame();
    ASSERT_NE(line("M19"), nullptr);
    // Three characters of 6 units that end at 155.
    EXPECT_DOUBLE_EQ(line("M19")->x, 155 - 6 * 3);
    EXPECT_DOUBLE_EQ(line("M19")->y, 95);
    ASSERT_NE(line("M20"), nullptr);
    EXPECT_EQ(line("M20")->colour, 7);
    for (const SPRITE_GLYPH &g : g_scene_record.glyphs) EXPECT_NE(g.sprite, 294);  // no score display

    clear();
    attract_mode = 0;
    // The first frame leaves 0.5 and still shows the message; the second passes zero, and the
    // timer must stop at exactly 0.
    extra_life_timer = 1.5;
    frame();
    EXPECT_NE(line("M38"), nullptr);
    frame();
    EXPECT_EQ(extra_life_timer, 0);

    clear();
    end_countdown = 100;
    frame();
    // The fixture's last eight messages, M46 to M53, stand 13 apart from 7 down to 98.
    for (int i = 0; i < 8; i++) {
        const DRAWN_LINE *l = line("M" + std::to_string(46 + i));
        ASSERT_NE(l, nullptr) << i;
        EXPECT_DOUBLE_EQ(l->y, 7 + 13 * i);
    }
}

TEST_F(FrontEnd, TheShowTimeRunsOutIntoTheNextDemo) {
    attract_mode = 1;
    // Gives one frame within the show and one that ends it, with the time held at 0 rather than
    // going to -0.5.
    fly_by_time = 1.5f;
    frame();
    EXPECT_FLOAT_EQ(fly_by_time, 0.5f);
    EXPECT_EQ(line("M19"), nullptr);  // the top caption waits for the show's end
    EXPECT_NE(line("M20"), nullptr);
    frame();
    EXPECT_EQ(fly_by_time, 0);
    EXPECT_EQ(demo_over, 1);
    EXPECT_TRUE(called("Demo_Init"));
}

}  // namespace
