// The game's logic step, against the 10 ms tick it must fit in.
//
// BM_GameStep: one Game_Step on the content level with the most enemies,
// all of them alive (the hero invulnerable and standing on its start; the
// level's objects and cells are put back every 500 steps, outside the
// timing, so that no enemy is lost to a stomp). Aim: under 0.5% of a tick.
//
// BM_AnimationStep: the animation part of a step (Animate_Bitmaps,
// Animate_Moving_Cells, Animate_Objects) on a 128 x 128 world whose every
// cell shows an animated bitmap, with the tables full: 299 animations, 200
// moving cells and 200 path objects.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "bench/bench_common.h"
#include "game/game_objects.h"
#include "game/game_rules.h"
#include "game/game_state.h"
#include "game/main_loop.h"
#include "game/world/world.h"
#include "game/world/world_anim.h"
#include "game/world/world_objects.h"
#include "tools/headless/headless_play.h"

namespace {

namespace fs = std::filesystem;

// Counts the objects whose type lies in 60 to 99, both ends included, by adding each comparison's
// 0 or 1. The table is read from slot 1 up to and including object_count, so slot 0 never counts.
int enemies_in_level() {
    int n = 0;
    for (int i = 1; i <= object_count; i++) {
        n += objects[i].type >= 60 && objects[i].type <= 99;
    }
    return n;
}

// load() picks the level and copies its tables once; restore() writes those copies back over the
// live arrays. A level of 0 means nothing has been chosen yet, which is what BM_GameStep tests
// before it calls load().
struct Busiest_Level {
    int level = 0;
    int enemies = 0;
    std::vector<WORLD_OBJECT> objects_saved;
    std::vector<WORLD_CELL> cells_saved;
    std::vector<OBJECT_ESTUFF> stuff_saved;
    std::vector<ANIMATED_BITMAP> animations_saved;

    bool load() {
        // Checked first because this form of current_path throws when the folder cannot be
        // entered.
        if (!fs::exists(fs::path(JX_GAME_DIR) / "level")) {
            return false;
        }
        fs::current_path(JX_GAME_DIR);
        Headless_Install();
        // Starts each level in turn to count its enemies. The strict comparison keeps the earlier
        // level on a tie: counts of 5, 9 and 9 pick level 2. A level without enemies is never
        // picked, since the best count starts at 0.
        for (int l = 1; l <= Headless_Level_Count(); l++) {
            if (Headless_New_Game(l) && enemies_in_level() > enemies) {
                enemies = enemies_in_level();
                level = l;
            }
        }
        // The scan leaves the last level it tried in the globals, so the chosen one has to be
        // started again before anything is copied.
        if (level == 0 || !Headless_New_Game(level)) {
            return false;
        }
        invulnerable = 1;
        // Plays through the level's entry, so that the copies below start after it. The limit of
        // 400 frames ends the wait even if level_entering stays set.
        for (int i = 0; i < 400 && level_entering; i++) {
            Headless_Frame(0);
        }
        // The object, stuff and animation tables are copied at full capacity rather than up to
        // their counts, so slots filled later are overwritten on restore as well.
        objects_saved.assign(objects, objects + OBJECT_MAX);
        cells_saved.assign(world, world + world_columns * world_rows);
        stuff_saved.assign(Object_EStuff, Object_EStuff + OBJECT_MAX);
        animations_saved.assign(animated_bitmap_index, animated_bitmap_index + ANIMATION_MAX);
        return true;
    }

    // Copies into the arrays the globals point to now, so it is valid only while the level from
    // load() is still the current one. Place_All_Objects comes after the copies, to work on the
    // restored objects and cells.
    void restore() {
        std::copy(objects_saved.begin(), objects_saved.end(), objects);
        std::copy(cells_saved.begin(), cells_saved.end(), world);
        std::copy(stuff_saved.begin(), stuff_saved.end(), Object_EStuff);
        std::copy(animations_saved.begin(), animations_saved.end(), animated_bitmap_index);
        Place_All_Objects(1);
        dying = 0;
        fire_timer = 0;
    }
};

Busiest_Level g_busiest;

void BM_GameStep(benchmark::State &state) {
    // The heap must be ready before load() runs. The library may call this function several times
    // while it settles on an iteration count, and the level test keeps the scan to the first
    // successful load.
    if (!jx_bench_game_heap() || (g_busiest.level == 0 && !g_busiest.load())) {
        state.SkipWithError("the content is not built");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        // n starts at 0 in each call and is raised before the test, so the first restore comes
        // just before step 500 and the next before step 1000.
        if (++n % 500 == 0) {
            state.PauseTiming();
            g_busiest.restore();
            state.ResumeTiming();
        }
        step_speed = MAIN_LOOP_STEP_SPEED;
        Game_Step();
    }
    state.counters["enemies"] = g_busiest.enemies;
    state.counters["level"] = g_busiest.level;
}
BENCHMARK(BM_GameStep)->Unit(benchmark::kMicrosecond);

// A 128 x 128 world in memory whose animation tables are full.
struct Animated_World {
    std::vector<WORLD_CELL> cells;
    std::vector<TILES_OBJ_ENTRY> lists;
    std::vector<int8_t> counts;
    std::vector<WORLD_OBJECT> objects_table;
    std::vector<OBJECT_ESTUFF> stuff;
    std::vector<BITMAP_INDEX_ENTRY> bitmaps;
    std::vector<SPRITE_BITMAP> sprite_bitmaps;
    std::vector<ANIMATED_BITMAP> animations;
    std::vector<MOVING_CELL> moving;
    std::vector<ANIMATED_OBJECT> paths;

    // Refills all tables on each call, so every run starts from the same state. The globals are
    // set only after the vectors have their final size, because a later reallocation would leave
    // them dangling.
    void install() {
        world_columns = world_rows = 128;
        cell_size = 12;
        cells.assign(128 * 128, WORLD_CELL{});
        lists.assign(cells.size(), TILES_OBJ_ENTRY{});
        counts.assign(cells.size(), 0);
        objects_table.assign(OBJECT_MAX, WORLD_OBJECT{});
        stuff.assign(OBJECT_MAX, OBJECT_ESTUFF{-1, 0, 0});
        bitmaps.assign(BITMAP_MAX, BITMAP_INDEX_ENTRY{});
        sprite_bitmaps.assign(SPRITE_BITMAP_MAX, SPRITE_BITMAP{});
        animations.assign(ANIMATION_MAX, ANIMATED_BITMAP{});
        moving.assign(MOVING_CELL_MAX, MOVING_CELL{});
        paths.assign(ANIMATED_OBJECT_MAX, ANIMATED_OBJECT{});
        for (int a = 0; a < ANIMATION_MAX - 1; a++) {
            ANIMATED_BITMAP &an = animations[static_cast<size_t>(a)];
            an.active = 1;
            an.loops = -1;
            // Kind alternates and every third entry is ping-pong, so the four combinations repeat
            // every six entries: entry 0 is kind 0 with ping-pong, entry 3 is kind 1 with it.
            // Targets are distinct, from 500 upwards.
            an.kind = static_cast<uint8_t>(a % 2);
            an.target = static_cast<int16_t>(500 + a);
            an.frame_count = 4;
            for (int f = 0; f < 4; f++) {
                an.frame[f] = static_cast<int16_t>(f);
                an.delay[f] = 2;
            }
            an.time_left = 2;
            an.owner = -1;
            an.ping_pong = static_cast<uint8_t>(a % 3 == 0);
        }
        for (size_t i = 0; i < cells.size(); i++) {
            cells[i].tile = 1;
            cells[i].light = 15;  // every cell's tile shows an animation's target
        }
        for (int m = 0; m < MOVING_CELL_MAX; m++) {
            MOVING_CELL &mc = moving[static_cast<size_t>(m)];
            // Fills the world row by row, one moving cell per world cell: m = 130 gives x 2, z 1.
            mc.x = static_cast<int16_t>(m % 128);
            mc.z = static_cast<int16_t>(m / 128);
            mc.tile = 1;
            mc.up_altitude = 8;
            mc.frame_count = 2;
            mc.altitude[0] = 40;
            mc.speed[0] = mc.speed[1] = 10;
            mc.delay[0] = mc.delay[1] = 10;
            mc.height = mc.delay_left = -9999;
        }
        for (int p = 0; p < ANIMATED_OBJECT_MAX; p++) {
            ANIMATED_OBJECT &ao = paths[static_cast<size_t>(p)];
            // Objects are numbered from 1, so path p drives object p + 1 and object_count can
            // equal the number of paths.
            const int o = p + 1;
            objects_table[static_cast<size_t>(o)].width = 12;
            objects_table[static_cast<size_t>(o)].cell_column = CELL_NOT_LISTED;
            ao.object = static_cast<int16_t>(o);
            ao.waypoint_count = 2;
            // Paths lie in rows of 100, one cell apart: p = 99 starts at x 1194, z 6, and p = 100
            // at x 6, z 606. Even the far waypoint, x 1230, is inside the world's 128 * 12 = 1536
            // units.
            ao.wx[0] = static_cast<int16_t>(6 + 12 * (p % 100));
            ao.wz[0] = static_cast<int16_t>(6 + 12 * (p / 100) * 50);
            ao.wx[1] = static_cast<int16_t>(ao.wx[0] + 36);
            ao.wz[1] = ao.wz[0];
            // Step size and step count must match the waypoints: 72 steps of 0.5 cover the 36
            // units out, and 72 of -0.5 lead back, so the object does not drift however long the
            // run.
            ao.dx[0] = 0.5;
            ao.dx[1] = -0.5;
            ao.steps[0] = ao.steps[1] = 72;
            ao.steps_left = 72;
            ao.delay_left = -9999;
        }
        world = cells.data();
        tiles_obj = lists.data();
        tiles_obj_count = counts.data();
        objects = objects_table.data();
        object_count = ANIMATED_OBJECT_MAX;
        Object_EStuff = stuff.data();
        bitmap_index = bitmaps.data();
        sprite_bitmap_index = sprite_bitmaps.data();
        animated_bitmap_index = animations.data();
        animated_bitmap_count = ANIMATION_MAX - 1;
        mov_cell_index = moving.data();
        moving_cell_count = MOVING_CELL_MAX;
        Ani_Objects_Index = paths.data();
        animated_object_count = ANIMATED_OBJECT_MAX;
        Place_All_Objects(1);
    }
};

void BM_AnimationStep(benchmark::State &state) {
    // Static because some globals, such as bitmap_index and animated_bitmap_index, still point
    // into these vectors after the function returns.
    static Animated_World w;
    w.install();
    const double t = 3 * MAIN_LOOP_STEP_SPEED;
    for (auto _ : state) {
        Animate_Bitmaps(t);
        Animate_Moving_Cells(t);
        Animate_Objects(t);
    }
    world = nullptr;
    tiles_obj = nullptr;
    tiles_obj_count = nullptr;
    objects = nullptr;
    mov_cell_index = nullptr;
    Ani_Objects_Index = nullptr;
    // These counts are cleared along with their tables, so that no loop over them follows a null
    // pointer.
    moving_cell_count = animated_object_count = 0;
}
// Registered after BM_GameStep, and it should stay so: this benchmark replaces the level's globals
// and then nulls several of them, while BM_GameStep does not load its level a second time.
BENCHMARK(BM_AnimationStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    JX_BENCH_REPORTER reporter;
    jx_bench_run(&argc, argv, &reporter);
    const double tick = 0.010;
    // The key is the full benchmark name. Options such as MinTime add a suffix to it, and this
    // lookup would then find nothing and print no line.
    const auto step = reporter.times.find("BM_GameStep");
    if (step != reporter.times.end() && step->second > 0) {
        // Times are in seconds per iteration: a step of 50 us is 0.00005 / 0.010 * 100 = 0.5% of a
        // tick.
        std::printf("Game_Step on level %d (%d enemies alive): %.2f us, %.3f%% of a 10 ms tick (aim: under 0.5%%)\n",
                    g_busiest.level, g_busiest.enemies, step->second * 1e6, step->second / tick * 100);
    }
    const auto anim = reporter.times.find("BM_AnimationStep");
    if (anim != reporter.times.end() && anim->second > 0) {
        std::printf("animation step, 128 x 128 world, full tables: %.2f us, %.3f%% of a tick\n", anim->second * 1e6,
                    anim->second / tick * 100);
    }
}
