// World animation and floor height.
#include "game/world/world_anim.h"

#include <cmath>
#include <cstdint>

#include "game/world/game_errors.h"
#include "game/world/world.h"
#include "game/world/world_objects.h"

// Advances timed animations held in tables and answers floor queries from the cells that some of
// them write. Each Animate routine walks its table up to the stored count and the table's limit,
// skips entries with unusable indices, and for the rest either uses up waiting time or moves them
// on. Moving cells write their height into the world grid, where Get_Floor_Height reads it, so a
// query sees the cells as last stepped. The value below marks a state, not a time: in a moving
// cell's delay_left it means travelling, in its height it means not yet placed.
static constexpr double TIMER_UNSET = -9999.0;

// ---- Animated bitmaps ----

// Counts one loop of a finished pass and tells the owning object.
static void count_loop(ANIMATED_BITMAP *a) {
    // Only a positive count runs down; a negative one never reaches 0, so next_frame repeats the
    // animation without end.
    if (a->loops > 0) {
        a->loops--;
    }
    if (a->owner >= 0 && a->owner < OBJECT_MAX && Object_EStuff != nullptr) {
        Object_EStuff[a->owner].loops_left = a->loops;
    }
}

// Steps one frame and, at either end, turns round or counts a loop. Without ping-pong, 3 frames
// and 2 loops show 0 1 2 0 1 2 and then hold 2. With ping-pong, 4 frames run 0 1 2 3 2 1 0 1, and
// the loop is counted on stepping below 0.
static int next_frame(ANIMATED_BITMAP *a) {
    int next = a->current_frame + (a->direction == 1 ? -1 : 1);
    if (next >= a->frame_count) {
        if (a->ping_pong) {
            a->direction = 1;
            next = a->frame_count - 2 < 0 ? 0 : a->frame_count - 2;
        } else {
            count_loop(a);
            next = a->loops != 0 ? 0 : a->frame_count - 1;
        }
    } else if (next < 0) {
        a->direction = 0;
        count_loop(a);
        next = a->loops != 0 ? 1 : 0;
    }
    // A one-frame ping-pong animation would step to a frame it does not have.
    if (next >= a->frame_count) {
        next = a->frame_count - 1;
    }
    return next < 0 ? 0 : next;
}

static void show_frame(const ANIMATED_BITMAP *a) {
    const int source = a->frame[a->current_frame];
    if (a->kind == 0) {
        if (bitmap_index == nullptr || source < 0 || source >= BITMAP_MAX || a->target < 0 || a->target >= BITMAP_MAX) {
            return;
        }
        const BITMAP_INDEX_ENTRY *from = &bitmap_index[source];
        BITMAP_INDEX_ENTRY *to = &bitmap_index[a->target];
        to->option = from->option;
        to->keyed = from->keyed;
        to->atlas_offset = from->atlas_offset;
        to->texture = from->texture;
    } else {
        if (sprite_bitmap_index == nullptr || source < 0 || source >= SPRITE_BITMAP_MAX || a->target < 0 ||
            a->target >= SPRITE_BITMAP_MAX) {
            return;
        }
        const SPRITE_BITMAP *from = &sprite_bitmap_index[source];
        SPRITE_BITMAP *to = &sprite_bitmap_index[a->target];
        // The target's animation field is left alone, because asign_animation_to_object keeps the
        // number of the object's own animation there.
        to->option = from->option;
        to->display_height = from->display_height;
        to->display_width = from->display_width;
        to->texture = from->texture;
    }
}

void Animate_Bitmaps(double t) {
    for (int32_t i = 0; animated_bitmap_index != nullptr && i < animated_bitmap_count && i < ANIMATION_MAX; i++) {
        ANIMATED_BITMAP *a = &animated_bitmap_index[i];
        if (!a->active || a->frame_count < 1 || a->frame_count > ANIMATION_FRAMES) {
            continue;
        }
        const double r = a->time_left - t;
        if (r >= 0) {
            a->time_left = r;
            continue;
        }
        // current_frame has to change first: the new delay and the picture are both looked up
        // through it. One call moves an animation by one frame at most, however large t is.
        a->current_frame = static_cast<int8_t>(next_frame(a));
        a->time_left = a->delay[a->current_frame] - r;
        show_frame(a);
    }
}

// ---- Moving cells ----

static void set_floor(WORLD_CELL *cell, double height) {
    // Every corner gets the same height, so a moving cell's floor is flat and Get_Floor_Height
    // reaches its last return.
    for (int16_t &h : cell->floor_height) {
        h = static_cast<int16_t>(height);
    }
}

static void set_ceiling(WORLD_CELL *cell, double height) {
    for (int16_t &h : cell->ceiling_height) {
        h = static_cast<int16_t>(height);
    }
}

static void move_cell(MOVING_CELL *m, WORLD_CELL *cell, double t) {
    const double a = m->altitude[m->current_frame];
    // With speed 20 and t = 3 the step is 6: a height of 100 heading for 110 becomes 106, then
    // 112, which is cut back to 110 and starts the rest.
    const double step = m->speed[m->current_frame] * t / 10;
    if (a < m->height) {
        m->height -= step;
        if (m->height <= a) {
            m->height = a;
            m->delay_left = m->delay[m->current_frame];
        }
    } else {
        m->height += step;
        if (m->height >= a) {
            m->height = a;
            m->delay_left = m->delay[m->current_frame];
        }
    }
    cell->tile = m->tile;
    if (m->mode == 0 || m->mode == 1) {
        set_floor(cell, std::trunc(m->height));
    }
    if (m->mode == 0 || m->mode == 2) {
        // In mode 0 floor and ceiling travel together at this fixed distance: with altitudes 200
        // and 150, a floor at 180 puts the ceiling at 130.
        const int32_t thickness = m->up_altitude - m->down_altitude;
        if (thickness < 0) {
            Show_Error("The height of a moving cell is wrong!");
        }
        set_ceiling(cell, std::trunc(m->height - thickness));
    }
}

void Animate_Moving_Cells(double t) {
    for (int32_t i = 0; mov_cell_index != nullptr && world != nullptr && i < moving_cell_count && i < MOVING_CELL_MAX;
         i++) {
        MOVING_CELL *m = &mov_cell_index[i];
        if (!World_Cell_Inside(m->x, m->z) || m->frame_count < 1 || m->frame_count > MOVING_CELL_FRAMES ||
            m->current_frame < 0 || m->current_frame >= m->frame_count) {
            continue;
        }
        WORLD_CELL *cell = &world[m->z * world_columns + m->x];
        // A cell is resting, unplaced or travelling, tested in that order. The call that ends a
        // rest only selects the next frame; travel starts with the following call.
        if (m->delay_left != TIMER_UNSET) {
            const double r = m->delay_left - t;
            if (r < 0) {
                m->current_frame = static_cast<int8_t>((m->current_frame + 1) % m->frame_count);
                m->delay_left = TIMER_UNSET;
            } else {
                m->delay_left = r;
            }
        } else if (m->height == TIMER_UNSET) {
            m->height = m->mode == 2 ? m->down_altitude : m->up_altitude;
            // The first placement sets both surfaces whatever the mode, because move_cell later
            // updates only the floor in mode 1 and only the ceiling in mode 2.
            set_floor(cell, m->up_altitude);
            set_ceiling(cell, m->down_altitude);
        } else {
            move_cell(m, cell, t);
        }
    }
}

// ---- Path objects ----

void Animate_Objects(double t) {
    for (int32_t i = 0;
         Ani_Objects_Index != nullptr && objects != nullptr && i < animated_object_count && i < ANIMATED_OBJECT_MAX;
         i++) {
        ANIMATED_OBJECT *a = &Ani_Objects_Index[i];
        const int object = a->object;
        if (object < 0 || object >= OBJECT_MAX || a->waypoint_count < 1 || a->waypoint_count >= WAYPOINT_MAX ||
            a->current_waypoint < 0 || a->current_waypoint >= a->waypoint_count) {
            continue;
        }
        int c = a->current_waypoint;
        if (a->delay_left != 0 && a->delay_left != TIMER_UNSET) {
            // Time left over from a rest is dropped: a delay of 4 with t = 3 goes to 1, then 0,
            // and the object moves on the third call.
            a->delay_left = a->delay_left - t < 0 ? 0 : a->delay_left - t;
            continue;
        }
        a->steps_left -= t;
        const WORLD_OBJECT *o = &objects[object];
        if (a->steps_left > 0) {
            Place_Object(object, o->x + a->dx[c] * t, o->y + a->dy[c] * t, o->z + a->dz[c] * t);
            continue;
        }
        // The delay belongs to the leg just finished, so it is read before c advances; the
        // position and step count below belong to the waypoint reached. Placing the object exactly
        // there also removes rounding gathered along the leg.
        a->delay_left = a->delay[c];
        c = (c + 1) % a->waypoint_count;
        a->current_waypoint = static_cast<int8_t>(c);
        a->steps_left = a->steps[c];
        Place_Object(object, a->wx[c], a->wy[c], a->wz[c]);
    }
}

// ---- Floor height ----

double Get_Floor_Height(double x, double z) {
    if (world == nullptr || !World_Point_Inside(x, z)) {
        return FLOOR_NONE;
    }
    const int32_t column = World_Cell_Of(x);
    const int32_t row = World_Cell_Of(z);
    const WORLD_CELL *cell = &world[row * world_columns + column];
    if (cell->tile == 0) {
        return FLOOR_NONE;
    }
    const double c = cell_size;
    const double f0 = cell->floor_height[0];
    const double f1 = cell->floor_height[1];
    const double f2 = cell->floor_height[2];
    // Inside the world |x| and |z| are below 32767 cells, so trunc fits 64 bits.
    if (f0 != f1) {
        // Corner 1 is the low-z edge and corner 0 the high-z edge. With cell size 64, corner 0 at
        // 32, corner 1 at 0 and z = 80, the offset is 16 and the height 8.
        return f1 + (f0 - f1) / c * static_cast<double>(static_cast<int64_t>(z) % cell_size);
    }
    if (f0 != f2) {
        return f0 + (f2 - f0) / c * static_cast<double>(static_cast<int64_t>(x) % cell_size);
    }
    return f0;
}
