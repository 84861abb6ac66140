// World objects: made from their sprites and entered into the cell lists.
#include "game/world/world_objects.h"

#include "game/world/game_errors.h"
#include "game/world/world.h"

void Init_Object_From_Sprite(int object)
{
    WORLD_OBJECT *o = &objects[object];
    const int type = o->type;
    if (sprites == nullptr || type < 0 || type >= SPRITE_MAX || !sprites[type].defined) {
        Show_Error("Sprite %d is NOT defined! Add a line starting with &%d= in the level's .def file",
                   type, type);
        Game_End_Program();
    }
    const SPRITE_DEF *s = &sprites[type];
    o->sprite_bitmap = s->sprite_bitmap;
    o->height = s->height;
    o->width = s->width;
    o->translucency = s->translucency;
    for (int i = 0; i < 8; i++) {
        o->game_value[i] = s->game_value[i];
    }
}

static TILES_OBJ_ENTRY *cell_list(int32_t column, int32_t row)
{
    if (tiles_obj == nullptr || !World_Cell_Inside(column, row)) {
        return nullptr;
    }
    return &tiles_obj[row * world_columns + column];
}

static void list_remove(TILES_OBJ_ENTRY *list, int object)
{
    for (int i = 0; i < list->count; i++) {
        if (list->object[i] == object) {
            for (int j = i; j + 1 < list->count; j++) {
                list->object[j] = list->object[j + 1];
            }
            list->count--;
            return;
        }
    }
}

void Place_Object(int object, double x, double y, double z)
{
    WORLD_OBJECT *o = &objects[object];
    const int32_t c = cell_size;
    const int32_t old_cells = o->placed_width / c + 2;
    o->placed_width = o->width;
    if (o->cell_column != CELL_NOT_LISTED) {
        for (int32_t k = 0; k < old_cells; k++) {
            TILES_OBJ_ENTRY *list = cell_list(o->cell_column + k, o->cell_row);
            if (list != nullptr) {
                list_remove(list, object);
            }
        }
    }
    o->x = x;
    o->y = y;
    o->z = z;
    o->cell_row = World_Cell_Of(z);
    o->cell_column = World_Cell_Of(x - static_cast<double>((o->width + 1) / 2));
    const int32_t last = o->width / c + 1;
    for (int32_t k = 0; k <= last; k++) {
        TILES_OBJ_ENTRY *list = cell_list(o->cell_column + k, o->cell_row);
        if (list != nullptr && list->count < CELL_OBJECT_MAX) {
            list->object[list->count++] = static_cast<int16_t>(object);
        }
    }
}

void Place_All_Objects(int first)
{
    if (tiles_obj != nullptr) {
        for (int32_t i = 0; i < world_columns * world_rows; i++) {
            tiles_obj[i].count = 0;
        }
    }
    for (int i = first; i <= object_count; i++) {
        objects[i].cell_column = CELL_NOT_LISTED;
        objects[i].placed_width = objects[i].width;
        Place_Object(i, objects[i].x, objects[i].y, objects[i].z);
    }
}
