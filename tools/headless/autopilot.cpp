// The autopilot: a simple player for the headless driver.
//
// It sees the level as a grid of places the hero can be: the centre of a
// cell, at the height its depth gives on the movement plane, where the floor
// is not above it and the tile is not solid. From the hero's place it
// searches the grid (breadth first) for the nearest enemy that can be
// defeated, or a stunned enemy ready to be eaten, or else a key; it steers
// to the next place on the way, and beside an enemy it faces it and
// breathes fire. Horizontal speed follows the distance; it flies whenever
// the highest point its present climb would reach is below the goal.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game/game_objects.h"
#include "game/game_rules.h"
#include "game/game_state.h"
#include "game/world/world.h"
#include "game/world/world_anim.h"
#include "tools/headless/headless_play.h"

namespace {

double centre(int32_t n) { return n * cell_size + cell_size / 2.0; }

bool passable(int32_t c, int32_t r) {
    if (!World_Cell_Inside(c, r)) {
        return false;
    }
    const double x = centre(c), z = centre(r);
    const double f = Get_Floor_Height(x, z);
    if (f == FLOOR_NONE || Tile_Is_Solid(static_cast<float>(x), static_cast<float>(z))) {
        return false;
    }
    const int tile = world[r * world_columns + c].tile;
    if (tile >= 175 && tile <= 179) {
        return false;  // standing in water or lava is death
    }
    return f <= Plane_Height(z) + 1;
}

// Between a place and the one above or below it in the same column: the
// upper one's floor must not be above the lower one's height (a platform
// is a floor from above and a ceiling from below).
bool vertical_open(int32_t c, int32_t r1, int32_t r2) {
    if (r1 == r2) {
        return true;
    }
    const int32_t upper = r1 < r2 ? r1 : r2;
    const int32_t lower = r1 < r2 ? r2 : r1;
    return Get_Floor_Height(centre(c), centre(upper)) <= Plane_Height(centre(lower)) + 1;
}

struct Place {
    int32_t c, r;
};

Place place_of(double x, double z) { return {World_Cell_Of(x), World_Cell_Of(z)}; }

// Distances from the hero's place, and the first step of the way to each place.
struct Search {
    std::vector<int32_t> distance;
    std::vector<int32_t> first;
};

Search search_from(Place from) {
    const int32_t n = world_columns * world_rows;
    Search s{std::vector<int32_t>(static_cast<size_t>(n), -1), std::vector<int32_t>(static_cast<size_t>(n), -1)};
    if (!World_Cell_Inside(from.c, from.r)) {
        return s;
    }
    std::vector<int32_t> queue;
    const int32_t start = from.r * world_columns + from.c;
    s.distance[static_cast<size_t>(start)] = 0;
    queue.push_back(start);
    for (size_t head = 0; head < queue.size(); head++) {
        const int32_t i = queue[head];
        const int32_t c = i % world_columns, r = i / world_columns;
        const Place next[4] = {{c + 1, r}, {c - 1, r}, {c, r - 1}, {c, r + 1}};
        for (const Place &p : next) {
            if (!passable(p.c, p.r) || !vertical_open(c, r, p.r)) {
                continue;
            }
            const int32_t j = p.r * world_columns + p.c;
            if (s.distance[static_cast<size_t>(j)] >= 0) {
                continue;
            }
            s.distance[static_cast<size_t>(j)] = s.distance[static_cast<size_t>(i)] + 1;
            s.first[static_cast<size_t>(j)] = i == start ? j : s.first[static_cast<size_t>(i)];
            queue.push_back(j);
        }
    }
    return s;
}

bool live(const WORLD_OBJECT &o) { return o.x != OBJECT_PARKED && o.x != SHADOW_TAKEN; }

enum Goal_Kind { GOAL_NONE, GOAL_ENEMY, GOAL_EAT, GOAL_KEY };

struct Goal {
    Goal_Kind kind = GOAL_NONE;
    int object = 0;
    int32_t place = -1;
    int32_t distance = 1 << 30;
};

Goal_Kind kind_of(const WORLD_OBJECT &o) {
    if (o.game_value[7] == NO_SHADOW || !live(o)) {
        return GOAL_NONE;
    }
    if (o.type >= 60 && o.type <= 99 && (o.game_value[3] & 6)) {
        return GOAL_ENEMY;
    }
    if (o.type >= 50 && o.type <= 59 && o.game_value[5] < -70) {
        return GOAL_EAT;
    }
    if (o.type >= 20 && o.type <= 24) {
        return GOAL_KEY;
    }
    return GOAL_NONE;
}

// The nearest reachable enemy or stunned enemy; a key only when none is.
Goal choose_goal(const Search &s) {
    Goal best, key;
    for (int i = 1; i <= object_count; i++) {
        const WORLD_OBJECT &o = objects[i];
        const Goal_Kind k = kind_of(o);
        if (k == GOAL_NONE) {
            continue;
        }
        const Place p = place_of(o.x, o.z);
        if (!World_Cell_Inside(p.c, p.r)) {
            continue;
        }
        // An enemy is met from the place beside it, on either side.
        int32_t found = -1, d = 1 << 30;
        for (int32_t dc : {0, -1, 1}) {
            if (!World_Cell_Inside(p.c + dc, p.r)) {
                continue;
            }
            const int32_t j = p.r * world_columns + p.c + dc;
            const int32_t dj = s.distance[static_cast<size_t>(j)];
            if (dj >= 0 && dj < d) {
                d = dj;
                found = j;
            }
        }
        if (found < 0) {
            continue;
        }
        Goal g{k, i, found, d};
        Goal &slot = k == GOAL_KEY ? key : best;
        if (d < slot.distance) {
            slot = g;
        }
    }
    return best.kind != GOAL_NONE ? best : key;
}

// The highest point that the present climb reaches without pressing again.
double apex(double y, int32_t vy, int32_t thrust) {
    double top = y;
    for (int i = 0; i < 200; i++) {
        if (thrust > 0) {
            thrust--;
            vy += 20;
        } else {
            vy -= 10;
        }
        vy = vy > 500 ? 500 : (vy < -500 ? -500 : vy);
        y += vy / 2000.0;
        top = y > top ? y : top;
        if (vy <= 0 && thrust == 0) {
            break;
        }
    }
    return top;
}

uint8_t steer_to(double tx, double ty, bool face_right, bool fire) {
    const WORLD_OBJECT &h = objects[player_object];
    const int16_t *v = h.game_value;
    uint8_t held = 0;
    double want = (tx - h.x) * 60;
    want = want > 350 ? 350 : (want < -350 ? -350 : want);
    if (v[0] < want - 15) {
        held |= MOVE_RIGHT;
    } else if (v[0] > want + 15) {
        held |= MOVE_LEFT;
    } else if (fire && (v[2] == 1) != face_right) {
        held |= face_right ? MOVE_RIGHT : MOVE_LEFT;
    }
    if (apex(h.y, v[1], v[5]) < ty) {
        held |= MOVE_UP;
    }
    if (fire) {
        held |= MOVE_FIRE;
    }
    return held;
}

// Whether fire from the hero, facing the enemy, would burn it now (the
// game's fire hit box, reach and margin).
bool fire_would_hit(const WORLD_OBJECT &h, const WORLD_OBJECT &e) {
    const WORLD_OBJECT &f = objects[fire_object];
    const int32_t reach = f.width / 2 + h.width / 2;
    const double fx = e.x > h.x ? h.x + reach : h.x - reach;
    const double fy = h.y + 10;
    const int32_t k = e.game_value[2] * e.height / 100;
    return std::fabs(fx - e.x) < f.width / 3 + e.width / 3 && e.y + e.height - k >= fy && e.y + k <= fy + f.height;
}

// Beside an enemy: keep 12 units off at its height and burn it; while the
// fire cools down, keep well away.
uint8_t attack(const WORLD_OBJECT &e) {
    const WORLD_OBJECT &h = objects[player_object];
    const bool right = e.x > h.x;
    const double side = right ? -1 : 1;
    if (fire_timer < 0) {
        return steer_to(e.x + side * 40, e.y + 14, right, false);
    }
    const bool facing = (h.game_value[2] == 1) == right;
    const bool fire = fire_timer == 0 && facing && fire_would_hit(h, e);
    // A flier is met 9 below the lowest point of its sway: the fire reaches
    // the lower half of the sway, and the flier never comes low enough to
    // touch the hero.
    const double ty = e.game_value[1] > 0 ? e.game_value[6] / 100.0 - 9 : e.y - 3;
    uint8_t held = steer_to(e.x + side * 13, ty, right, true);
    if (!fire) {
        held = static_cast<uint8_t>(held & ~MOVE_FIRE);
    }
    return held;
}

// The nearest enemy about to touch the hero where touching kills: one above
// it, or one that cannot be stomped. NULL when none is that close.
const WORLD_OBJECT *threat() {
    const WORLD_OBJECT &h = objects[player_object];
    const WORLD_OBJECT *nearest = nullptr;
    double best = 1e9;
    for (int i = 1; i <= object_count; i++) {
        const WORLD_OBJECT &e = objects[i];
        if (e.type < 60 || e.type > 99 || e.game_value[7] == NO_SHADOW || !live(e)) {
            continue;
        }
        const double dx = std::fabs(e.x - h.x);
        const bool deadly = e.y > h.y - 1 || !(e.game_value[3] & 2);
        // The game's touch window (hit margin k), two units wider.
        const int32_t k = e.game_value[2] * e.height / 100;
        const bool level = e.y + e.height - k >= h.y + h.height / 4 - 2 && e.y + k <= h.y + 3 * h.height / 4 + 2;
        if (deadly && dx < 11 && level && dx < best) {
            if (fire_timer > 0 && fire_would_hit(h, e)) {
                continue;  // it burns this step
            }
            best = dx;
            nearest = &e;
        }
    }
    return nearest;
}

}  // namespace

static int g_trace_every;
static int g_trace_count;
static Goal g_last_goal;
static int g_last_mode;  // 0 path, 1 attack, 2 evade

void Headless_Autopilot_Trace(int every) {
    g_trace_every = every;
    g_trace_count = 0;
}

static void trace(const Goal &g) {
    if (g_trace_every <= 0 || ++g_trace_count % g_trace_every != 0) {
        return;
    }
    const WORLD_OBJECT &h = objects[player_object];
    std::fprintf(stderr, "hero %.1f %.1f %.1f v %d %d c %d | goal %d obj %d type %d at %.1f %.1f d %d left %d\n", h.x,
                 h.y, h.z, h.game_value[0], h.game_value[1], h.game_value[3], g.kind, g.object,
                 g.object ? objects[g.object].type : 0, g.object ? objects[g.object].x : 0,
                 g.object ? objects[g.object].y : 0, g.distance, enemies_left);
}

uint8_t Headless_Autopilot() {
    static uint8_t was_dying;
    if (g_trace_every > 0 && dying && !was_dying && objects != nullptr) {
        const WORLD_OBJECT &h = objects[player_object];
        std::fprintf(
            stderr, "DIED (mode %d goal %d obj %d d %d fire %d) at %.1f %.1f %.1f tile %d\n", g_last_mode,
            g_last_goal.kind, g_last_goal.object, g_last_goal.distance, fire_timer, h.x, h.y, h.z,
            World_Point_Inside(h.x, h.z) ? world[World_Cell_Of(h.z) * world_columns + World_Cell_Of(h.x)].tile : -1);
        for (int i = 1; i <= object_count; i++) {
            const WORLD_OBJECT &o = objects[i];
            if (o.type >= 50 && o.type <= 99 && std::fabs(o.x - h.x) < 20 && o.game_value[7] != NO_SHADOW) {
                std::fprintf(stderr, "   near: type %d at %.1f %.1f\n", o.type, o.x, o.y);
            }
        }
    }
    was_dying = dying;
    if (objects == nullptr || player_object <= 0 || level_entering || level_leaving || dying) {
        return 0;
    }
    const WORLD_OBJECT &h = objects[player_object];
    g_last_mode = 2;
    if (const WORLD_OBJECT *e = threat()) {
        const bool right = e->x > h.x;

        if (fire_timer == 0 && (h.game_value[2] == 1) == right && fire_would_hit(h, *e)) {
            return MOVE_FIRE;
        }
        // A walker cannot follow upward. A flier sways between its base and
        // 20 above: get under that, or over it (what is below is stomped).
        if (e->game_value[1] <= 0 && e->y <= h.y + 2) {
            return steer_to(h.x + (h.x >= e->x ? 20 : -20), e->y + e->height + 10, right, false);
        }
        if (e->game_value[1] > 0) {
            const double base = e->game_value[6] / 100.0;
            return steer_to(h.x, h.y < base + 10 ? base - 14 : base + 22, right, false);
        }
        return steer_to(h.x + (h.x >= e->x ? 30 : -30), e->y > h.y ? h.y - 10 : h.y, right, false);
    }
    const Place here = place_of(h.x, h.z);
    const Search s = search_from(here);
    const Goal g = choose_goal(s);
    g_last_goal = g;
    g_last_mode = g.distance <= 1 ? 1 : 0;
    trace(g);
    if (g.kind == GOAL_NONE) {
        return 0;
    }
    const WORLD_OBJECT &o = objects[g.object];
    if (g.distance <= 1) {
        // Beside it: an enemy is burnt from 12 units off at its height; the
        // rest are touched.
        if (g.kind == GOAL_ENEMY) {
            return attack(o);
        }
        return steer_to(o.x, o.y + 2, o.x > h.x, false);
    }
    const int32_t step = s.first[static_cast<size_t>(g.place)];
    const int32_t c = step % world_columns, r = step / world_columns;
    const double tz = centre(r);
    double ty = Plane_Height(tz);
    const double floor = Get_Floor_Height(centre(c), tz);
    if (ty < floor + 1) {
        ty = floor + 1;
    }
    // Rising beside a wall meets its top as a ceiling: climb in the middle
    // of the present column first, then move across.
    double tx = centre(c);
    if (c == here.c || h.y < ty - 2) {
        tx = centre(here.c);
    }
    return steer_to(tx, ty, tx > h.x, false);
}
