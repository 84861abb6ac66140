// Doors, elevators, water and lava.
#include "game/doors.h"

#include <cmath>
#include <cstring>

#include "game/game_hooks.h"
#include "game/game_math.h"
#include "game/game_objects.h"
#include "game/game_state.h"
#include "game/main_loop.h"
#include "game/world/game_errors.h"
#include "game/world/world.h"
#include "game/world/world_anim.h"

// Moves and animates special map cells. The init functions scan the loaded level and record door
// and elevator cells with their target heights; the updates then work from those records, so the
// scans must be repeated for each new level. Doors wait for keys_held, which eating a key sets,
// whereas elevators run by themselves. Water is drawn by rewriting one bitmap in the tile buffer
// from another, and lava and water cells spawn bubbles at random.
uint8_t door_counts[DOOR_TYPES];
int32_t door_cells[DOOR_TYPES][DOORS_PER_TYPE];
int16_t door_targets[DOOR_TYPES][DOORS_PER_TYPE];
double door_time[DOOR_TYPES];
ELEVATOR elevators[ELEVATORS_MAX];
int32_t elevator_count;
double water_phase_a, water_phase_b, water_offset;

// Shared by both water bitmaps: once one is reported missing, the other is not reported until
// Water_Init clears this.
static uint8_t water_reported;

// Gives 0 when no world is loaded, so the scans do nothing and the index checks reject every cell.
static int32_t cell_total() { return world != nullptr ? world_columns * world_rows : 0; }

// Moves all eight corners of a cell by d.
static void move_cell(WORLD_CELL *cell, int32_t d) {
    for (int k = 0; k < 4; k++) {
        cell->floor_height[k] = Wrap16(cell->floor_height[k] + d);
        cell->ceiling_height[k] = Wrap16(cell->ceiling_height[k] + d);
    }
}

// ---- Doors ----

void Doors_Init() {
    std::memset(door_time, 0, sizeof door_time);
    std::memset(door_counts, 0, sizeof door_counts);
    std::memset(keys_held, 0, sizeof keys_held);
    for (int32_t i = 0; i < cell_total(); i++) {
        const int t = world[i].tile;
        if (t < 140 || t > 144) {
            continue;
        }
        const int k = t - 140;
        if (door_counts[k] >= DOORS_PER_TYPE) {
            Show_Error("TOO MUCH DOORS OF TILE %i", t);
            continue;
        }
        // Tile 141 with its first floor corner at 100 gets the target 60; tile 143 at the same
        // height gets 140.
        const int travel = k <= 2 ? -DOOR_TRAVEL : DOOR_TRAVEL;
        door_cells[k][door_counts[k]] = i;
        door_targets[k][door_counts[k]] = Wrap16(world[i].floor_height[0] + travel);
        door_counts[k]++;
    }
}

void Doors_Update() {
    for (int k = 0; k < DOOR_TYPES; k++) {
        if (!keys_held[k]) {
            continue;
        }
        door_time[k] += step_speed;
        int32_t d = 0;
        // Turns elapsed time into whole height units and keeps the fraction. With step_speed 0.4
        // the third step reaches 1.2, moves the doors by 1 and leaves 0.2.
        while (door_time[k] >= 1.0) {
            door_time[k] -= 1.0;
            d++;
        }
        const int sinking = k <= 2;
        // d is the distance downward, so a rising door needs it negative; move_cell below is given
        // -d.
        if (!sinking) {
            d = -d;
        }
        for (int n = 0; n < door_counts[k]; n++) {
            const int32_t i = door_cells[k][n];
            if (i < 0 || i >= cell_total()) {
                continue;
            }
            WORLD_CELL *cell = &world[i];
            move_cell(cell, -d);
            const int16_t h = cell->floor_height[0];
            const int16_t target = door_targets[k][n];
            // The height is tested after the move, and an overshoot is taken back: a sinking door
            // at 58 with target 60 is moved up by 2, so it rests exactly on its target.
            if ((sinking && h <= target) || (!sinking && h >= target)) {
                move_cell(cell, target - h);
                // Ends the movement for the whole type. The loop still finishes this pass, and
                // doors of one type cover the same distance in equal steps, so they arrive
                // together.
                keys_held[k] = 0;
            }
        }
    }
}

// ---- Elevators ----

void Elevators_Init() {
    elevator_count = 0;
    for (int32_t i = 0; i < cell_total(); i++) {
        const int t = world[i].tile;
        if (t < 130 || t > 139) {
            continue;
        }
        if (elevator_count >= ELEVATORS_MAX) {
            Show_Error("Too many elevators in level");
            continue;
        }
        ELEVATOR *e = &elevators[elevator_count++];
        e->wait = 0;
        e->cell = i;
        e->speed = 1.0f;
        // From a floor at 20, tile 132 first heads for 60 and tile 137 for -20.
        e->target = world[i].floor_height[0] + (t <= 134 ? ELEVATOR_TRAVEL : -ELEVATOR_TRAVEL);
    }
}

// No direction is stored: it follows from whether the first floor corner is above or below the
// target. Setting a new target 40 units back is therefore what reverses the elevator.
void Elevators_Update() {
    for (int32_t n = 0; n < elevator_count; n++) {
        ELEVATOR *e = &elevators[n];
        if (e->wait > 0) {
            e->wait -= 1;
            continue;
        }
        if (e->cell < 0 || e->cell >= cell_total()) {
            continue;
        }
        WORLD_CELL *cell = &world[e->cell];
        const int32_t h = cell->floor_height[0];
        // The speed is cut to an integer, so a value below 1 would hold the elevator still.
        const int32_t s = Trunc32(e->speed);
        if (h > e->target) {
            if (h - s <= e->target) {
                move_cell(cell, e->target - h);
                e->wait = ELEVATOR_WAIT;
                e->target += ELEVATOR_TRAVEL;
            } else {
                move_cell(cell, -s);
            }
        } else {
            // The last step is shortened to land on the target. Rising from 0 to 40 at speed 1,
            // the elevator at 39 passes this test, moves by 1, waits, and then has the target 0.
            if (h + s >= e->target) {
                move_cell(cell, e->target - h);
                e->wait = ELEVATOR_WAIT;
                e->target -= ELEVATOR_TRAVEL;
            } else {
                move_cell(cell, s);
            }
        }
    }
}

// ---- Water ----

void Water_Init() { water_reported = 0; }

// The first byte of a floor bitmap in the tile buffer, or -1 when its N rows
// of N bytes (256 bytes apart) do not all lie inside the buffer.
static int64_t floor_bitmap_start(int bitmap, int32_t n) {
    if (tile_buffer == nullptr || n < 1 || n > 256) {
        return -1;
    }
    const int64_t start = bitmap_index[bitmap].atlas_offset;
    // The last row needs only its N bytes, not the full 256: with N = 64 the end lies 63 * 256 +
    // 64 = 16192 bytes after the start.
    const int64_t end = start + int64_t{n - 1} * 256 + n;
    return end <= tile_buffer_size ? start : -1;
}

static int find_water_bitmap(const char *name) {
    const int b = Find_Bitmap(name);
    if (b < 0 && !water_reported) {
        Show_Error("Cant find floor bitmap '%s'", name);
        water_reported = 1;
    }
    return b;
}

// The phases advance even when a bitmap is missing. Each row is always taken from the untouched
// source, so the distortion does not build up from step to step.
void Water_Animate(float speed) {
    water_phase_a += 0.025 * speed;
    water_phase_b += 0.08 * speed;
    water_offset += 0.2 * speed;
    const int source = find_water_bitmap("water_original");
    if (source < 0) {
        return;
    }
    const int target = find_water_bitmap("water_bitmap");
    if (target < 0) {
        return;
    }
    const int32_t n = floor_bitmap_size;
    const int64_t from = floor_bitmap_start(source, n);
    const int64_t to = floor_bitmap_start(target, n);
    if (from < 0 || to < 0) {
        return;
    }
    // Must follow the floor_bitmap_start checks, which rule out N = 0. An offset of 130.7 with N =
    // 64 gives 2.
    const int32_t s = static_cast<int32_t>(std::fmod(std::trunc(water_offset), n));
    for (int32_t r = 0; r < n; r++) {
        const double a = water_phase_a + r * 0.0490625;
        const double b = water_phase_b + r * 0.19625;
        // Two sine waves of different length bend the rows by 0 to 24 and 0 to 6 bytes, and s
        // scrolls them all alike. With both phases 0 and s = 2, row 0 shifts by 12 + 3 + 2 = 17.
        int32_t shift = Trunc32(12 + 12 * std::sin(a)) + Trunc32(3 + 3 * std::sin(b)) + s;
        if (shift > n) {
            shift %= n;
        }
        // Rotated left: bytes shift..N-1, then 0..shift-1 (a shift of N is none).
        const size_t left = static_cast<size_t>(shift % n);
        const uint8_t *row_in = tile_buffer + from + int64_t{r} * 256;
        uint8_t *row_out = tile_buffer + to + int64_t{r} * 256;
        std::memmove(row_out, row_in + left, static_cast<size_t>(n) - left);
        std::memmove(row_out + (n - left), row_in, left);
    }
}

// ---- Lava ----

static int is_liquid(int32_t index) {
    // An index before the first or after the last cell counts as not liquid.
    if (index < 0 || index >= cell_total()) {
        return 0;
    }
    const int t = world[index].tile;
    return t >= 175 && t <= 179;
}

// A coordinate inside the cell's span, keeping half a cell off each side
// whose neighbour is not liquid.
static double bubble_coordinate(int32_t index, int32_t cell_number, int32_t neighbour_step) {
    const int32_t c = cell_size;
    int32_t start = cell_number * c;
    int32_t width = c;
    // With a cell size of 64, cell 3 spans 192 to 255. Solid ground on the lower side leaves 224
    // to 255; on both sides the width falls to 0, is raised to 1, and the result is 224, the
    // middle.
    if (!is_liquid(index - neighbour_step)) {
        start += c / 2;
        width -= c / 2;
    }
    if (!is_liquid(index + neighbour_step)) {
        width -= c / 2;
    }
    // Keeps the remainder below from dividing by 0.
    if (width < 1) {
        width = 1;
    }
    const int r = Game_Hooks()->c_rand();
    return start + (r < 0 ? -(r % width) : r % width);
}

void Lava_Bubbles() {
    for (int32_t row = 0; world != nullptr && row < world_rows; row++) {
        for (int32_t column = 0; column < world_columns; column++) {
            const int32_t i = row * world_columns + column;
            if (!is_liquid(i)) {
                continue;
            }
            const int r = Game_Hooks()->c_rand();
            // Remainders 0 to 4 of 1000 pass, which is one in 200; a negative draw is used by its
            // size, so -3 counts as 3.
            if ((r < 0 ? -(r % 1000) : r % 1000) >= 5) {
                continue;
            }
            // Neighbours along x are one index apart, those along z a whole row apart.
            const double x = bubble_coordinate(i, column, 1);
            const double z = bubble_coordinate(i, row, world_columns);
            Effect_Spawn(0, 1, 14, 15, x, Get_Floor_Height(x, z), z, 0);
        }
    }
}
