// Emitters, sub-emitters and particles with a fixed random seed, drawn
// through the recorder of the world's OpenGL calls.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <string>

#include <unistd.h>

#include "game/particles/particle.h"
#include "game/world/world_render.h"
#include "particles/particle_fixture.h"
#include "support/temp_dir.h"
#include "world_view/gl_recorder.h"

namespace {

class ParticleTest : public ::testing::Test {
protected:
    void SetUp() override { std::srand(17); }
    void TearDown() override { particle_system_deinit(&pool); }
    // The pool's records in use.
    int running() const {
        int n = 0;
        for (int i = 0; i < pool.count; i++) n += (pool.emiters[i].flags & PARTICLE_IN_USE) ? 1 : 0;
        return n;
    }
    FAKE_TEXTURES fake;
    GL_RECORDER gl;
    EM_FX_LIST pool{};
};

// An emitter (fx definition 0, living for ever unless its lines say
// otherwise) that creates definition 1 particles; the caller gives the
// emitter's lines and the particle's.
std::string fx_text(const std::string &emiter, const std::string &particle) {
    return "@1\r\n%1=p.png\r\n%2=a.png,100,b.png,50\r\n!2\r\n## 0\r\n#A -1\r\n" + emiter + "#J 1\r\n## 1\r\n" +
           particle;
}

TEST_F(ParticleTest, RangeGivesEveryValueBetweenItsEndsAndNoOther) {
    PARTICLE_NUM range{}, fixed{};
    particle_mov_set_num(&range, "5#2");
    particle_mov_set_num(&fixed, "7");
    std::set<int32_t> seen;
    for (int i = 0; i < 1000; i++) {
        seen.insert(particle_mov_get_num(&range));
        ASSERT_EQ(particle_mov_get_num(&fixed), 7);
    }
    EXPECT_EQ(seen, (std::set<int32_t>{2, 3, 4, 5}));
    // The widest range: its span does not fit 32 bits.
    PARTICLE_NUM wide{1, INT32_MIN, INT32_MAX};
    for (int i = 0; i < 100; i++) particle_mov_get_num(&wide);  // no overflow (sanitizer build)
    PARTICLE_NUM reversed{1, INT32_MAX, INT32_MIN};
    const int32_t v = particle_mov_get_num(&reversed);
    EXPECT_LE(v, INT32_MAX);
    // A fixed value keeps the b of a range it replaces.
    particle_mov_set_num(&range, "9");
    EXPECT_EQ(range.kind, 0);
    EXPECT_EQ(range.b, 2);
}

// Interval 0 fills every free slot in one update, up to the total; the
// quads are squares (height -1), at depth -1, in thousandths of the view.
TEST_F(ParticleTest, IntervalZeroFillsTheSlotsInOneUpdate) {
    parse_fx(fx_text("#C 8\r\n#E 0\r\n#B 100 200\r\n", "#A 1000\r\n#I 1 40 0 -1 0 50 0 0 0 0 0\r\n"));
    particle_system_init(&pool, 4);
    particle_fx_start(&pool, 0, 0.0f, 0.0f, 0);
    particle_system_update(&pool, 10);
    EXPECT_EQ(pool.emiters[0].alive, 8);
    EXPECT_EQ(pool.emiters[0].created, 8);
    ASSERT_EQ(gl.primitives.size(), 8u);
    for (const RECORDED_PRIMITIVE &q : gl.primitives) {
        ASSERT_EQ(q.vertices.size(), 4u);
        EXPECT_EQ(q.mode, 0x0007u);
        EXPECT_EQ(q.texture, kFirstFakeTexture);
        EXPECT_TRUE(q.textured && q.blended);
        EXPECT_FLOAT_EQ(q.colour[3], 0.5f);
        EXPECT_FLOAT_EQ(q.vertices[0].x, (100 - 20) * 0.001f);
        EXPECT_FLOAT_EQ(q.vertices[0].y, (200 - 20) * 0.001f);
        EXPECT_FLOAT_EQ(q.vertices[2].x, (100 + 20) * 0.001f);
        EXPECT_FLOAT_EQ(q.vertices[2].y, (200 + 20) * 0.001f);
        EXPECT_FLOAT_EQ(q.vertices[0].z, -1.0f);
        EXPECT_FLOAT_EQ(q.vertices[2].s, 1.0f);
    }

    particle_fx_stop(&pool, 0);
    parse_fx(fx_text("#C 8\r\n#D 5\r\n#E 0\r\n", "#A 1000\r\n"));
    particle_fx_start(&pool, 0, 0.0f, 0.0f, 0);
    particle_system_update(&pool, 10);
    EXPECT_EQ(pool.emiters[0].alive, 5);
}

// With an interval the emitter makes one particle whenever its countdown
// runs out; each ballistic particle moves by its speed between draws.
TEST_F(ParticleTest, IntervalAndBallisticMovement) {
    parse_fx(fx_text("#C 10\r\n#E 30\r\n", "#A 1000\r\n#G 1 0 500 0 0 0\r\n#I 1 10 0 10 0 100 0 0 0 0 0\r\n"));
    particle_system_init(&pool, 1);
    particle_fx_start(&pool, 0, 0.0f, 0.0f, 0);
    for (int i = 0; i < 7; i++) particle_system_update(&pool, 10);
    EXPECT_EQ(pool.emiters[0].created, 3);  // at 0, 30 and 60 ms
    // The first particle moves 0.5 per ms along x: drawn at 0, 5, 10, ...
    gl.clear();
    particle_system_update(&pool, 10);
    ASSERT_FALSE(gl.primitives.empty());
    EXPECT_NEAR((gl.primitives[0].vertices[0].x + gl.primitives[0].vertices[2].x) / 2, 35 * 0.001f, 1e-5);
    EXPECT_NEAR(gl.primitives[0].vertices[0].y, -5 * 0.001f, 1e-5);
}

TEST_F(ParticleTest, StartOfCreatingMinusOneWaitsForVisibleFrom) {
    parse_fx(fx_text("#C 4\r\n#E 0\r\n#F -1\r\n#I 0 0 0 0 0 0 0 0 0 50 0\r\n", "#A 1000\r\n"));
    particle_system_init(&pool, 1);
    particle_fx_start(&pool, 0, 0.0f, 0.0f, 0);
    for (int age = 0; age < 50; age += 10) {
        particle_system_update(&pool, 10);
        ASSERT_EQ(pool.emiters[0].created, 0) << "age " << age;
    }
    particle_system_update(&pool, 10);  // age 50
    EXPECT_EQ(pool.emiters[0].created, 4);
}

TEST_F(ParticleTest, LifeMinusTwoEndsWhenItsTotalIsMadeAndGone) {
    parse_fx(fx_text("#A -2\r\n#C 4\r\n#D 10\r\n#E 0\r\n", "#A 30\r\n"));
    particle_system_init(&pool, 1);
    particle_fx_start(&pool, 0, 0.0f, 0.0f, 0);
    int updates = 0;
    while (running() == 1 && updates < 100) {
        particle_system_update(&pool, 10);
        updates++;
        if (running() == 1) {
            EXPECT_TRUE(pool.emiters[0].created < 10 || pool.emiters[0].alive > 0);
        }
    }
    // Three rounds of four, four and two particles, each living 0..30 ms
    // (four updates): the last dies in update 12 and the emitter with it.
    EXPECT_EQ(updates, 12);
}

TEST_F(ParticleTest, LifeEndsTheEmitterAtItsAge) {
    parse_fx(fx_text("#A 50\r\n#C 4\r\n#E 100\r\n", "#A 1000\r\n"));
    particle_system_init(&pool, 1);
    particle_fx_start(&pool, 0, 0.0f, 0.0f, 0);
    for (int i = 0; i < 5; i++) particle_system_update(&pool, 10);
    EXPECT_EQ(running(), 1);
    particle_system_update(&pool, 10);  // age 50
    EXPECT_EQ(running(), 0);
}

// A kind 2 definition starts a sub-emitter at the creator's place and group,
// and the slot that made it is released in the same update.
TEST_F(ParticleTest, SubEmitterStartsAtTheCreatorsPlaceAndGroup) {
    parse_fx(
        "@1\r\n%1=p.png\r\n!3\r\n## 0\r\n#A -1\r\n#C 1\r\n#D 1\r\n#B 30 40\r\n#J 1\r\n"
        "## 2\r\n#A -1\r\n#C 3\r\n#E 0\r\n#J 2\r\n## 1\r\n#A 100\r\n#I 1 10 0 -1 0 100 0 0 0 0 0\r\n");
    particle_system_init(&pool, 4);
    particle_fx_start(&pool, 0, 100.0f, 200.0f, 3);
    particle_system_update(&pool, 10);
    ASSERT_EQ(running(), 2);
    const EM_FX &creator = pool.emiters[0], &sub = pool.emiters[1];
    EXPECT_EQ(creator.alive, 0);
    EXPECT_EQ(creator.created, 1);
    EXPECT_EQ(sub.group, 3);
    EXPECT_FLOAT_EQ(sub.x, 130.0f);
    EXPECT_FLOAT_EQ(sub.y, 240.0f);
    EXPECT_EQ(sub.slots, 3);
    EXPECT_EQ(sub.alive, 3);  // it ran in the same pass, after its creator
}

// With the pool full a new fx takes over the last record, whose particles
// are freed (the sanitizer build sees no leak).
TEST_F(ParticleTest, FullPoolReplacesTheLastRecord) {
    parse_fx(fx_text("#C 4\r\n#E 0\r\n", "#A 1000\r\n"));
    particle_system_init(&pool, 3);
    for (uint32_t group = 1; group <= 4; group++) particle_fx_start(&pool, 0, float(group), 0.0f, group);
    ASSERT_EQ(running(), 3);
    EXPECT_EQ(pool.emiters[0].group, 1);
    EXPECT_EQ(pool.emiters[1].group, 2);
    EXPECT_EQ(pool.emiters[2].group, 4);
    particle_system_update(&pool, 10);
    EXPECT_EQ(pool.emiters[2].alive, 4);
    particle_fx_start(&pool, 0, 0.0f, 0.0f, 5);
    EXPECT_EQ(pool.emiters[2].group, 5);
    EXPECT_EQ(pool.emiters[2].alive, 0);
}

// A sub-emitter never takes over the record of the emitter creating it (its
// particles are being walked): with the pool full it is not started.
TEST_F(ParticleTest, SubEmitterNeverTakesOverItsCreator) {
    parse_fx("@1\r\n!2\r\n## 0\r\n#A -1\r\n#C 3\r\n#E 0\r\n#J 1\r\n## 2\r\n#A -1\r\n#C 2\r\n#E 0\r\n#J 1\r\n");
    particle_system_init(&pool, 2);
    particle_fx_start(&pool, 0, 0.0f, 0.0f, 1);
    particle_system_update(&pool, 10);
    // Record 0 made the sub-emitter of record 1; that one, full pool and last
    // record, makes none, and neither record was replaced.
    EXPECT_EQ(running(), 2);
    EXPECT_EQ(pool.emiters[0].created, 3);
    EXPECT_EQ(pool.emiters[1].created, 2);
    EXPECT_EQ(pool.emiters[1].slots, 2);
    for (int i = 0; i < 5; i++) particle_system_update(&pool, 10);
    EXPECT_EQ(running(), 2);
}

TEST_F(ParticleTest, StopDeletesOnlyItsGroup) {
    parse_fx(fx_text("#C 2\r\n#E 0\r\n", "#A 1000\r\n"));
    particle_system_init(&pool, 5);
    particle_fx_start(&pool, 0, 0.0f, 0.0f, 1);
    particle_fx_start(&pool, 0, 0.0f, 0.0f, 2);
    particle_fx_start(&pool, 0, 0.0f, 0.0f, 1);
    particle_system_update(&pool, 10);
    particle_fx_stop(&pool, 1);
    ASSERT_EQ(running(), 1);
    EXPECT_EQ(pool.emiters[1].group, 2);
    EXPECT_EQ(pool.emiters[1].alive, 2);
}

// Texture 2 is a.png for 100 ms and b.png for 50 ms, in turn.
TEST_F(ParticleTest, AnimatedTextureCyclesItsFrames) {
    parse_fx(fx_text("#C 1\r\n#D 1\r\n", "#A 100000\r\n#I 2 10 0 -1 0 100 0 0 0 0 0\r\n"));
    particle_system_init(&pool, 1);
    particle_fx_start(&pool, 0, 0.0f, 0.0f, 0);
    std::string shown;
    for (int i = 0; i < 30; i++) particle_system_update(&pool, 10);
    for (const RECORDED_PRIMITIVE &q : gl.primitives) shown += q.texture == kFirstFakeTexture + 1 ? 'a' : 'b';
    EXPECT_EQ(shown, std::string(10, 'a') + std::string(5, 'b') + std::string(10, 'a') + std::string(5, 'b'));
}

// Texture numbers that name nothing draw nothing, as 0 does (their age and
// sizes stay too): 0, one the file left undefined, numbers outside 0..127.
TEST_F(ParticleTest, UndefinedAndOutOfRangeTexturesDrawNothing) {
    for (const char *texture : {"0", "5", "128", "-3", "100000"}) {
        SCOPED_TRACE(texture);
        parse_fx(fx_text("#C 1\r\n#D 1\r\n#I " + std::string(texture) + " 10 0 -1 0 100 0 0 0 0 0\r\n",
                         "#A 1000\r\n#I " + std::string(texture) + " 10 0 -1 0 100 0 0 0 0 0\r\n"));
        particle_system_init(&pool, 1);
        particle_fx_start(&pool, 0, 0.0f, 0.0f, 0);
        gl.clear();
        for (int i = 0; i < 3; i++) particle_system_update(&pool, 10);
        EXPECT_TRUE(gl.primitives.empty());
        EXPECT_EQ(pool.emiters[0].alive, 1);
        EXPECT_EQ(pool.emiters[0].particles[0].tex.age, 0);  // as for texture 0: nothing at all
    }
}

// Visible from / until: drawn only between the two ages; sizes, opacity and
// angle change per ms (the file gives them per second).
TEST_F(ParticleTest, AppearanceChangesAndVisibility) {
    parse_fx(fx_text("#C 1\r\n#D 1\r\n", "#A 1000\r\n#I 1 10 1000 20 0 100 -2000 90 0 20 40\r\n"));
    particle_system_init(&pool, 1);
    particle_fx_start(&pool, 0, 0.0f, 0.0f, 0);
    for (int i = 0; i < 6; i++) particle_system_update(&pool, 10);
    // Drawn at ages 20, 30 and 40 only; first at its starting size.
    ASSERT_EQ(gl.primitives.size(), 3u);
    const RECORDED_PRIMITIVE &q = gl.primitives[0];
    EXPECT_FLOAT_EQ(q.colour[3], 1.0f);
    // Turned by 90 degrees: the corner (-5, -10) lies near (10, -5).
    EXPECT_NEAR(q.vertices[0].x, 0.010f, 1e-5);
    EXPECT_NEAR(q.vertices[0].y, -0.005f, 1e-5);
    EXPECT_NEAR(gl.primitives[1].colour[3], 0.8f, 1e-5);  // 100 - 2 x 10 ms, in percent
}

// ---- Runtime fatal errors --------------------------------------------------

TEST(ParticleRunDeathTest, MisuseAndBadDefinitionsAreFatal) {
    struct ROW {
        const char *text;
        int32_t fx;
        int32_t pool_count;
        const char *message;
    };
    const ROW rows[] = {
        {"@2\r\n!1\r\n## 0\r\n#C 1\r\n", 1, 2, "particle_fx_start: fx number 1 is not defined or has no emiters"},
        {"@1\r\n!1\r\n## 0\r\n#C 1\r\n", 1, 2, "particle_fx_start: fx number 1 is out of range"},
        {"@1\r\n!1\r\n## 0\r\n#C 1\r\n", -1, 2, "particle_fx_start: fx number -1 is out of range"},
        {"@1\r\n!1\r\n## 0\r\n", 0, 2,
         "em_fx_init: max_particles=0 (maybe you defined more emiters than you actually used?)"},
        {"@1\r\n!1\r\n## 0\r\n#C 1\r\n", 0, 0,
         "em_fx_init: cant create more emiters, increase that number when initing the particle system"},
        {"@1\r\n!1\r\n## 0\r\n#C 1\r\n#J 4\r\n", 0, 2, "error when creating particle, type 4 out of range"},
        {"@1\r\n!1\r\n## 0\r\n#C 1\r\n#G 2 1 2 3\r\n", 0, 2, "particle_init_mov: unknown type 2"},
    };
    for (const ROW &row : rows) {
        SCOPED_TRACE(row.message);
        FATAL_LOG log;
        EXPECT_EXIT(
            {
                parse_fx(row.text);
                EM_FX_LIST pool{};
                particle_system_init(&pool, row.pool_count);
                particle_fx_start(&pool, row.fx, 0, 0, 0);
                particle_system_update(&pool, 10);
            },
            testing::ExitedWithCode(1), "");
        EXPECT_EQ(log.message(), row.message);
    }
    FATAL_LOG log;
    EXPECT_EXIT(particle_fx_start(nullptr, 0, 0, 0, 0), testing::ExitedWithCode(1), "");
    EXPECT_EQ(log.message(), "particle_fx_start: particle system not inited");
    EXPECT_EXIT(
        {
            particle_fx_deinit();
            EM_FX_LIST pool{};
            particle_system_init(&pool, 1);
            particle_fx_start(&pool, 0, 0, 0, 0);
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EQ(log.message(), "particle_fx_start: particle_fx_init() has not been used yet");
}

}  // namespace

// The content's own effects file reads without a fatal message, names only
// pictures the content makes, and every effect the rules start (0 to 6)
// runs its emitters and draws particles.
TEST_F(ParticleTest, ContentEffectsFileRunsEveryEffectTheRulesStart) {
    std::string text;
    ASSERT_TRUE(jx_test_read_file(JX_GAME_DIR "/data/part_fx.txt", &text));
    parse_fx(text);
    ASSERT_GE(particle_fx_count(), 7);
    for (const std::string &name : fake.loaded) {
        std::string path = JX_GAME_DIR "/" + name;
        for (char &c : path)
            if (c == '\\') c = '/';
        EXPECT_EQ(access(path.c_str(), R_OK), 0) << name << " is not made by the content";
    }
    particle_system_init(&pool, 50);
    for (int fx = 0; fx <= 6; fx++) {
        SCOPED_TRACE(fx);
        particle_fx_start(&pool, fx, 0.0f, 0.0f, 1);
        EXPECT_GT(running(), 0) << "the effect started no emitter";
        size_t drawn = 0;
        for (int step = 0; step < 30; step++) {
            gl.clear();
            particle_system_update(&pool, 10);
            drawn += gl.count("begin");
        }
        EXPECT_GT(drawn, 0u) << "the effect drew nothing in 300 ms";
        particle_fx_stop(&pool, 1);
    }
}

// The burn (5) and the stomp (6) as the rules start them: at the enemy's foot
// from Project_Point (which projects with the screen's centre) plus 1000 up.
// The world draws the enemy with its horizon moved by the view tilt, so the
// start point lies above the enemy's foot by 1000 less that move; the
// effects' emitters stand where the enemy is drawn. Over the effect's first
// 400 ms the middle of what it draws lies inside the enemy's drawn box, on
// the smallest and on the default screen.
TEST_F(ParticleTest, ContentBurnAndStompShowOverTheEnemy) {
    std::string text;
    ASSERT_TRUE(jx_test_read_file(JX_GAME_DIR "/data/part_fx.txt", &text));
    parse_fx(text);
    particle_system_init(&pool, 50);
    const int32_t saved_tilt = view_tilt_offset;
    for (const int32_t height : {479, 767}) {
        Set_3d_Viewport(height, height * 4 / 3);
        view_tilt_offset = -37;  // the game step's value for the view tilt of every level (85)
        // The scene's camera for a hero 11 high at (100, 50, 60) from the play
        // distance 80; an enemy 12 high and 14 wide beside the hero.
        const double d = 80, t = screen_centre_y + view_tilt_offset * screen_max_y / 100;
        const float cx = 100, cy = float(50 + ((screen_max_y * 40 / 100 + (11 * focal_y / d) * 0.5 - t) * d) / focal_y),
                    cz = float(60 + d);
        const float ex = 110, ey = 50, ez = 60, eh = 12, ew = 14;
        float sx = 0, sy = 0;
        Project_Point(ex, ey, ez, cx, cy, cz, &sx, &sy);
        // The enemy as the world draws it: the same projection about the moved horizon.
        const int32_t centre = screen_centre_y;
        screen_centre_y += screen_max_y * view_tilt_offset / 100;
        float left = 0, right = 0, foot = 0, top = 0;
        Project_Point(ex - ew / 2, ey, ez, cx, cy, cz, &left, &foot);
        Project_Point(ex + ew / 2, ey + eh, ez, cx, cy, cz, &right, &top);
        screen_centre_y = centre;
        for (int fx : {5, 6}) {
            SCOPED_TRACE("fx " + std::to_string(fx) + " on a screen " + std::to_string(height + 1) + " high");
            particle_fx_start(&pool, fx, sx * 1000, sy * 1000 + 1000, 4);
            double mx = 0, my = 0;
            int drawn = 0;
            for (int step = 0; step < 40; step++) {
                gl.clear();
                particle_system_update(&pool, 10);
                for (const RECORDED_PRIMITIVE &p : gl.primitives) {
                    for (const RECORDED_VERTEX &v : p.vertices)
                        mx += v.x / p.vertices.size(), my += v.y / p.vertices.size();
                    drawn++;
                }
            }
            ASSERT_GT(drawn, 0);
            mx /= drawn, my /= drawn;
            EXPECT_TRUE(mx >= left && mx <= right)
                << "the middle at x " << mx << ", the enemy from " << left << " to " << right;
            EXPECT_TRUE(my >= foot && my <= top) << "the middle at y " << my << ", the enemy from " << foot << " to "
                                                 << top << " (the rules' start point " << sy + 1 << ")";
            particle_fx_stop(&pool, 4);
        }
    }
    view_tilt_offset = saved_tilt;
}
