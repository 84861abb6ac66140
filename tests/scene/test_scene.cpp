// The game's set-up and scene: songs, a content level started, the failed
// load's guard, the camera, the credits and the particles' clock.
#include <filesystem>

#include "game/game_state.h"
#include "game/scene.h"
#include "game/world/level_pictures.h"
#include "game/world/world.h"
#include "game/world/world_render.h"
#include "scene/scene_fixture.h"
#include "world_view/gl_recorder.h"

namespace fs = std::filesystem;

namespace {

// Tests level starts, the set-up and freeing of game data, the camera, the credits and the
// particle clock. Scene adds a recorder for the particle links to the scene fixture, and
// ContentScene also moves into the game folder so that real levels load. Tests on plain Scene use
// the fixture's own sprites and objects, and rely on the current folder having no level when a
// load must fail. Calls to the particle links gather in g_particles, which SetUp empties.
struct PARTICLE_RECORD {
    std::vector<std::string> calls;
    std::vector<int32_t> updates;
} g_particles;

// Updates go into their own list, so tests can compare the calls as a whole. Floats are written by
// std::to_string with six decimals, so 1.5 reads "1.500000".
const PARTICLE_LINKS k_particle_recorder = {
    .particle_system_init = [](int32_t n) { g_particles.calls.push_back("init " + std::to_string(n)); },
    .particle_fx_init = [](const char *f) { g_particles.calls.push_back(std::string("fx_init ") + f); },
    .particle_fx_start =
        [](int32_t fx, float x, float y, uint32_t g) {
            g_particles.calls.push_back("start " + std::to_string(fx) + " " + std::to_string(x) + " " +
                                        std::to_string(y) + " " + std::to_string(g));
        },
    .particle_fx_stop = [](uint32_t g) { g_particles.calls.push_back("stop " + std::to_string(g)); },
    .particle_system_update = [](int32_t dt) { g_particles.updates.push_back(dt); },
    .particle_fx_deinit = [] { g_particles.calls.push_back("fx_deinit"); },
    .particle_system_deinit = [] { g_particles.calls.push_back("deinit"); },
};

class Scene : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        g_particles = {};
        Particle_Links_Install(&k_particle_recorder);
    }
    void TearDown() override {
        // The level goes first, while sprites and objects still point at its tables; the base
        // class then sets both to null.
        Level_Unload();
        Particle_Links_Install(nullptr);
        SceneTest::TearDown();
    }
};

// A content level in the game folder (the loader's own tables replace the
// fixture's sprites).
class ContentScene : public Scene {
protected:
    void SetUp() override {
        Scene::SetUp();
        here_ = fs::current_path();
        // The loader's names, such as "level\\level2.map", are relative to the current folder.
        fs::current_path(JX_GAME_DIR);
        sprites = nullptr;
        objects = nullptr;
    }
    void TearDown() override {
        Scene::TearDown();
        // The current folder belongs to the whole process. Left in the game folder, the tests that
        // expect a failed load would find the level.
        fs::current_path(here_);
    }
    fs::path here_;
};

TEST(SceneSongs, LevelsPlayTheSevenSongsInTurn) {
    // Songs repeat after seven levels: for 8, (8 - 1) % 7 + 1 = 1, and 49 gives 7.
    const int32_t k_songs[][2] = {{1, 1}, {2, 2}, {7, 7}, {8, 1}, {9, 2}, {15, 1}, {49, 7}};
    for (const auto &s : k_songs) EXPECT_EQ(Level_Song(s[0]), s[1]) << "level " << s[0];
}

TEST_F(ContentScene, ALevelStartsWithItsSongHeroAndParticlesStopped) {
    level_number = 2;
    Level_Start_Screen();
    ASSERT_EQ(level_loaded, 1);
    // The text after << is evaluated only when the check fails, so messages[0] is not read from an
    // empty list.
    EXPECT_TRUE(boxes_.messages.empty()) << boxes_.messages[0].text;
    EXPECT_EQ(g_scene_record.music, (std::vector<std::string>{"snd\\2.s3m"}));
    EXPECT_STREQ(current_level_names[0], "level\\vandrel.def");
    EXPECT_STREQ(current_level_names[1], "level\\level2.map");
    EXPECT_EQ(view_tilt, LEVEL_VIEW_TILT);
    EXPECT_EQ(rows_before_darkening, 5);
    EXPECT_EQ(darkening_per_row, 2);
    EXPECT_GT(player_object, 0);
    // The whole list is compared: a start stops groups 0 to 4 and does not set the particle system
    // up again.
    EXPECT_EQ(g_particles.calls, (std::vector<std::string>{"stop 0", "stop 1", "stop 2", "stop 3", "stop 4"}));
    // The sprite font is ready for the level's glyphs.
    EXPECT_EQ(sprite_font_table[static_cast<unsigned char>('Q')], 216);
    // A level started in attract mode plays no music; unloading shows the
    // loading message at once.
    g_scene_record.music.clear();
    attract_mode = 1;
    set_message(MESSAGE_LOADING, "LOADING");
    // The first start has drawn and recorded too; what follows must come from the second.
    clear();
    // A level is still loaded, so this start has to unload it first.
    Level_Start_Screen();
    EXPECT_TRUE(g_scene_record.music.empty());
    const DRAWN_LINE *loading = line("LOADING");
    ASSERT_NE(loading, nullptr);
    // Seven characters of 6 units that end at 155, so the text begins at 113.
    EXPECT_DOUBLE_EQ(loading->x, 155 - 6 * 7);
    EXPECT_DOUBLE_EQ(loading->y, 108);
    EXPECT_TRUE(called("Present_Frame"));
}

std::vector<std::string> g_backgrounds;

// Records background names and loads no picture. load_texture returns 0 and leaves its id argument
// unwritten.
const LEVEL_PICTURE_LOADER k_background_recorder = {
    .load_texture = [](uint32_t *, char *, int) { return 0; },
    .load_background = [](const char *name) { g_backgrounds.emplace_back(name); },
    .unload_background = [] {},
    .delete_texture = [](uint32_t) {},
};

TEST_F(ContentScene, TheBackgroundIsTheLevelsListedPicture) {
    Level_Pictures_Install(&k_background_recorder);
    for (int32_t background : {1, 7}) {
        g_backgrounds.clear();
        g_scene_record.background = background;  // "!7" is reported by the list and kept
        level_number = 1;
        Level_Start_Screen();
        ASSERT_EQ(level_loaded, 1);
        // Must stop the test here, since back() on an empty vector is undefined.
        ASSERT_FALSE(g_backgrounds.empty());
        EXPECT_EQ(g_backgrounds.back(), "gfx\\backgrou\\" + std::to_string(background) + ".png");
    }
    // A particle start of the rules reaches the game's pool.
    g_particles.calls.clear();
    Scene_Particle_Start(3, 1.5f, -2.0f, 4);
    EXPECT_EQ(g_particles.calls, (std::vector<std::string>{"start 3 1.500000 -2.000000 4"}));
    Level_Pictures_Install(nullptr);
}

TEST_F(Scene, AFailedLoadStopsTheStart) {
    level_number = 3;
    player_object = 0;
    Level_Start_Screen();
    EXPECT_EQ(level_loaded, 0);
    // Exactly one report: the start gives up at the first file and does not go on to the map.
    ASSERT_EQ(boxes_.messages.size(), 1u);
    EXPECT_EQ(boxes_.messages[0].text, "Error: Error opening the level file : level\\vandrel.def");
    EXPECT_TRUE(g_scene_record.music.empty());
    EXPECT_TRUE(g_particles.calls.empty());
    EXPECT_EQ(player_object, 0);
    // Nothing runs on the freed level.
    Draw_Scene();
    Scene_Game_Step();
    EXPECT_TRUE(g_particles.updates.empty());
}

TEST_F(ContentScene, GameInitAndTheDataFree) {
    Game_Init(0, 319, 199);
    EXPECT_EQ(level_loaded, 1);
    EXPECT_STREQ(current_level_names[1], "level\\level1.map");
    EXPECT_EQ(extra_life_scores[0], 10000);
    EXPECT_EQ(extra_life_scores[10], 5000000);
    EXPECT_TRUE(called("Read_Preferences"));
    EXPECT_TRUE(called("Levels_Init"));
    // Game_Init loads level 1, yet the list has no "stop" entries: those belong to
    // Level_Start_Screen.
    EXPECT_EQ(g_particles.calls, (std::vector<std::string>{"init 50", "fx_init data\\part_fx.txt"}));
    g_particles.calls.clear();
    // Drops the calls made by Game_Init, so the links found below come from the freeing.
    clear();
    Game_Data_Free();
    EXPECT_EQ(level_loaded, 0);
    // The reverse of the set-up: the effects go before the system they run on.
    EXPECT_EQ(g_particles.calls, (std::vector<std::string>{"fx_deinit", "deinit"}));
    for (const char *c : {"Write_Preferences", "Free_Game_Messages", "Hiscores_Free", "Free_Credits"})
        EXPECT_TRUE(called(c)) << c;
    EXPECT_TRUE(boxes_.messages.empty());
}

TEST_F(Scene, TheCameraFollowsTheHeroAtItsDistance) {
    objects[1].x = 100;
    objects[1].y = 40;
    objects[1].z = 200;
    objects[1].height = 12;
    object_count = 1;
    player_object = 1;
    camera_distance = 80;
    Set_3d_Viewport(199, 319);
    view_tilt_offset = -37;
    double c[3];
    Scene_Camera(c);
    // t = 100 + trunc(-37 x 199 / 100) = 27; trunc(199 x 40 / 100) = 79.
    const double f = focal_y;
    // The hero's 12 units cover 12 x f / 80 on the screen at distance 80. Half of that is added to
    // row 79 and the tilt's 27 taken off; x 80 / f turns the result back into world units above
    // the hero's y of 40.
    const double expected_y = 40 + ((79 + (12.0 * f / 80) * 0.5 - 27) * 80) / f;
    EXPECT_DOUBLE_EQ(c[0], 100);
    EXPECT_DOUBLE_EQ(c[1], expected_y);
    // The hero's z of 200 plus the distance of 80.
    EXPECT_DOUBLE_EQ(c[2], 280);
    // Standing still, the camera stays at the same height above the hero.
    objects[1].x = 130;
    Scene_Camera(c);
    EXPECT_DOUBLE_EQ(c[1], expected_y);
    // Nearer during the entry glide: the camera is lower and closer.
    camera_distance = 25;
    Scene_Camera(c);
    EXPECT_DOUBLE_EQ(c[2], 225);
}

TEST_F(Scene, CreditLinesFadeAtTheTopAndBottom) {
    const struct {
        double s;
        int32_t line;
        int translucency;
    } k_cases[] = {
        {0, 0, -1},   {0, 1, 0},    {0, 7, 0},    {0, 8, -1},    {0.45, 8, 1},  {0.45, 0, -1},
        {0.45, 1, 0}, {0.35, 8, 2}, {0.25, 8, 3}, {0.15, 8, -1}, {-0.25, 0, 3},
    };
    for (const auto &k : k_cases)
        EXPECT_EQ(Credit_Line_Translucency(k.line, k.s), k.translucency) << k.s << " line " << k.line;
}

TEST_F(Scene, TheCreditsScrollFromTheirFirstLine) {
    std::vector<std::string> credits;
    for (int i = 0; i < 20; i++) credits.push_back("C" + std::to_string(i));
    set_credits(credits);
    credits_scroll = -150;  // the scroll's start: nothing below line 0 is read
    Draw_Credits();
    EXPECT_TRUE(g_scene_record.glyphs.empty());
    credits_scroll = 5.4f;
    Draw_Credits();
    const DRAWN_LINE *eight = line("C8");
    ASSERT_NE(eight, nullptr);
    EXPECT_EQ(eight->translucency, 1);
    EXPECT_NEAR(eight->y, 96 - 5.4, 1e-5);
    EXPECT_EQ(line("C0"), nullptr);
    EXPECT_EQ(line("C9"), nullptr);
    // A short list: no line past its end.
    set_credits({"C0", "C1"});
    clear();
    credits_scroll = 0;
    Draw_Credits();
    // C0 sits at the very top and is not drawn, so C1 is the one line left.
    EXPECT_EQ(lines().size(), 1u);
}

// Global because the clock is a lambda without captures, which could not reach a local variable.
uint32_t g_now;

TEST_F(Scene, ParticlesAdvanceByTheClockWithin1To100Ms) {
    Scene_Set_Clock([] { return g_now; });
    GL_RECORDER gl;
    particle_clock = 0;
    for (uint32_t now : {1000u, 1000u, 1050u, 1051u, 5000u}) {
        g_now = now;
        Particles_Frame();
    }
    // The steps are the differences held within 1 to 100: 1000 gives 100, 0 gives 1, 50 and 1 pass
    // unchanged, and 3949 gives 100.
    EXPECT_EQ(g_particles.updates, (std::vector<int32_t>{100, 1, 50, 1, 100}));
    EXPECT_EQ(gl.count("push_matrix"), 5);
    EXPECT_EQ(gl.count("pop_matrix"), 5);
    // The clock takes the last reading, not the sum of the steps, so time cut off by the limit is
    // not made up later.
    EXPECT_EQ(particle_clock, 5000u);
}

}  // namespace
