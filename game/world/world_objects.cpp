// World objects: made from their sprites and entered into the cell lists.
#include "game/world/world_objects.h"

#include <algorithm>
#include <cstring>

#include "game/world/game_errors.h"
#include "game/world/world.h"

typedef double DOUBLE2 __attribute__((vector_size(16)));  // two coordinates divided at once

static void init_from_sprite(WORLD_OBJECT *o, const SPRITE_DEF *table) {
    const int type = o->type;
    if (table == nullptr || type < 0 || type >= SPRITE_MAX || !table[type].defined) {
        Show_Error("Sprite %d is NOT defined! Add a line starting with &%d= in the level's .def file", type, type);
        Game_End_Program();
    }
    const SPRITE_DEF *s = &table[type];
    o->sprite_bitmap = s->sprite_bitmap;
    o->height = s->height;
    o->width = s->width;
    o->translucency = s->translucency;
    static_assert(sizeof o->game_value == sizeof s->game_value);
    std::memcpy(o->game_value, s->game_value, sizeof o->game_value);
}

void Init_Object_From_Sprite(int object) { init_from_sprite(&objects[object], sprites); }

void Init_Objects_From_Sprites(int first, int last) {
    WORLD_OBJECT *const table = objects;
    const SPRITE_DEF *const definitions = sprites;
    for (int i = first; i <= last; i++) {
        init_from_sprite(&table[i], definitions);
    }
}

void Object_Sprite_Size(int object) {
    WORLD_OBJECT *o = &objects[object];
    const int type = o->type;
    if (sprites == nullptr || type < 0 || type >= SPRITE_MAX) {
        Show_Error("Sprite %i is not defined", type);
        return;
    }
    if (!sprites[type].defined) {
        Show_Error("Sprite %i is not defined", type);
    }
    o->sprite_bitmap = sprites[type].sprite_bitmap;
    o->height = sprites[type].height;
    o->width = sprites[type].width;
}

int Create_Object(int sprite, double x, double y, double z) {
    if (object_count + 1 > OBJECT_CREATE_LIMIT) {
        Show_Error("I cant create more objects\n\n");
        Game_End_Program();
    }
    const int index = ++object_count;
    WORLD_OBJECT *o = &objects[index];
    o->type = static_cast<int16_t>(sprite);
    Init_Object_From_Sprite(index);
    o->cell_column = CELL_NOT_LISTED;
    o->flip_x = 0;
    o->flip_y = 0;
    o->colour = 0;
    o->light = WORLD_LIGHT_FULL;
    o->placed_width = o->width;
    Place_Object(index, x, y, z);
    return index;
}

// The object's private slots, taken the first time it is animated. The
// capacity checks come before the slot is written; the last entry of each
// table stays unused, as with the loader.
static void take_private_slots(OBJECT_ESTUFF *stuff) {
    if (sprite_bitmap_count + 1 > SPRITE_BITMAP_MAX - 1) {
        Show_Error("Too many Sprite Bitmaps! ( asign_animation_to_object )");
        Game_End_Program();
    }
    if (animated_bitmap_count + 1 >= ANIMATION_MAX) {
        Show_Error("Too many animated Bitmaps! ( asign_animation_to_object )");
        Game_End_Program();
    }
    stuff->own_sprite_bitmap = static_cast<int16_t>(sprite_bitmap_count++);
    stuff->own_animation = static_cast<int16_t>(animated_bitmap_count++);
    // The tables get no zero fill past their counts: the slot starts empty
    // (no name, so that no search finds it); the animation is copied whole.
    sprite_bitmap_index[stuff->own_sprite_bitmap] = SPRITE_BITMAP{};
}

void asign_animation_to_object(int object, int animation, int loops, int start_frame) {
    // Only the animations the level made (an entry past the count holds
    // nothing, and has no frame to show).
    if (animation < 0 || animation >= animated_bitmap_count || animation >= ANIMATION_MAX ||
        animated_bitmap_index == nullptr || sprite_bitmap_index == nullptr || Object_EStuff == nullptr) {
        return;
    }
    const ANIMATED_BITMAP *source = &animated_bitmap_index[animation];
    if (source->frame_count < 1 || source->frame_count > ANIMATION_FRAMES) {
        return;
    }
    OBJECT_ESTUFF *stuff = &Object_EStuff[object];
    if (stuff->own_sprite_bitmap == -1) {
        take_private_slots(stuff);
    }
    stuff->loops_left = static_cast<int16_t>(loops);
    // A start frame past the animation's end (a walk phase given to a short
    // animation) wraps instead of reading frames that do not exist.
    const int frame = ((start_frame % source->frame_count) + source->frame_count) % source->frame_count;
    ANIMATED_BITMAP *own = &animated_bitmap_index[stuff->own_animation];
    *own = *source;
    own->active = 1;
    own->loops = static_cast<int16_t>(loops);
    own->kind = 1;
    own->target = stuff->own_sprite_bitmap;
    own->current_frame = static_cast<int8_t>(frame);
    own->time_left = own->delay[frame];
    own->owner = static_cast<int16_t>(object);
    own->direction = 0;
    SPRITE_BITMAP *slot = &sprite_bitmap_index[stuff->own_sprite_bitmap];
    const int picture = own->frame[frame];
    if (picture >= 0 && picture < SPRITE_BITMAP_MAX) {
        const SPRITE_BITMAP *from = &sprite_bitmap_index[picture];
        slot->option = from->option;
        slot->display_height = from->display_height;
        slot->display_width = from->display_width;
        slot->image_height = from->image_height;
        slot->image_width = from->image_width;
        slot->texture = from->texture;
    }
    slot->animation = stuff->own_animation;
    slot->reserved = 0;
    objects[object].sprite_bitmap = stuff->own_sprite_bitmap;
}

static void list_remove(int8_t *count, TILES_OBJ_ENTRY *list, int object) {
    for (int i = 0; i < *count; i++) {
        if (list->object[i] == object) {
            for (int j = i; j + 1 < *count; j++) {
                list->object[j] = list->object[j + 1];
            }
            --*count;
            return;
        }
    }
}

static void list_add(int8_t *count, TILES_OBJ_ENTRY *list, int object) {
    if (*count < CELL_OBJECT_MAX) {
        list->object[(*count)++] = static_cast<int16_t>(object);
    }
}

// Applies `change` to the count and list of the cells (first + k, row), k =
// 0..last, that lie inside the grid. The tables' pointers and the grid's
// size are read once: the lists' stores could otherwise alias them, and
// they would be read again for every cell.
template <typename CHANGE>
static void change_cell_run(int32_t first, int32_t row, int32_t last, CHANGE change) {
    TILES_OBJ_ENTRY *const lists = tiles_obj;
    int8_t *const counts = tiles_obj_count;
    const int32_t columns = world_columns;
    if (lists == nullptr || counts == nullptr || row < 0 || row >= world_rows) {
        return;
    }
    const int32_t begin = std::max(first, 0);
    const int32_t end = std::min(first + last, columns - 1);
    for (int32_t column = begin; column <= end; column++) {
        change(&counts[row * columns + column], &lists[row * columns + column]);
    }
}

void Place_Object(int object, double x, double y, double z) {
    WORLD_OBJECT *o = &objects[object];
    const int32_t c = cell_size;
    const int32_t old_cells = o->placed_width / c + 2;
    o->placed_width = o->width;
    if (o->cell_column != CELL_NOT_LISTED) {
        change_cell_run(o->cell_column, o->cell_row, old_cells - 1,
                        [object](int8_t *count, TILES_OBJ_ENTRY *list) { list_remove(count, list, object); });
    }
    o->x = x;
    o->y = y;
    o->z = z;
    o->cell_row = World_Cell_Of(z);
    o->cell_column = World_Cell_Of(x - static_cast<double>((o->width + 1) / 2));
    change_cell_run(o->cell_column, o->cell_row, o->width / c + 1,
                    [object](int8_t *count, TILES_OBJ_ENTRY *list) { list_add(count, list, object); });
}

// As Place_Object of every object at its own position, from empty lists,
// in two passes: first every object's cells (divisions only, no list
// read, so the objects do not wait on each other), then the objects enter
// their lists in index order, as one by one.
void Place_All_Objects(int first) {
    TILES_OBJ_ENTRY *const lists = tiles_obj;
    int8_t *const counts = tiles_obj_count;
    const int32_t columns = world_columns, rows = world_rows, c = cell_size;
    const int listed = lists != nullptr && counts != nullptr;
    if (listed && columns > 0 && rows > 0) {
        std::memset(counts, 0, static_cast<size_t>(columns) * static_cast<size_t>(rows));
    }
    WORLD_OBJECT *const table = objects;
    const int last = object_count;
    // The row's and the column's divisions in one vector operation: each
    // lane rounds as the scalar division does, and the divisions, the
    // slowest step here, are halved.
    const DOUBLE2 size = {static_cast<double>(c), static_cast<double>(c)};
    for (int i = first; i <= last; i++) {
        WORLD_OBJECT *o = &table[i];
        o->placed_width = o->width;
        const DOUBLE2 cell = DOUBLE2{o->z, o->x - static_cast<double>((o->width + 1) / 2)} / size;
        o->cell_row = World_Cell_Of_Quotient(cell[0]);
        o->cell_column = World_Cell_Of_Quotient(cell[1]);
    }
    // Objects of one sprite share a width: its division by the cell size is
    // done again only when the width changes.
    int32_t width = 0, cells_after = 1;  // 0 / c + 1
    for (int i = first; listed && i <= last; i++) {
        const WORLD_OBJECT *o = &table[i];
        if (o->cell_row < 0 || o->cell_row >= rows) {
            continue;
        }
        if (o->width != width) {
            width = o->width;
            cells_after = width / c + 1;
        }
        const size_t row = static_cast<size_t>(o->cell_row) * static_cast<size_t>(columns);
        const int32_t end = std::min(o->cell_column + cells_after, columns - 1);
        for (int32_t column = std::max<int32_t>(o->cell_column, 0); column <= end; column++) {
            list_add(&counts[row + column], &lists[row + column], i);
        }
    }
}
