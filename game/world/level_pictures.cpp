// Level pictures: the picture loader in use and the sizes it reports.
#include "game/world/level_pictures.h"

int32_t loaded_image_height;
int32_t loaded_image_width;
int32_t loaded_texture_height;
int32_t loaded_texture_width;
int32_t background_scale_x = 150;
int32_t background_scale_y = 150;

static int no_texture(uint32_t *, char *, int) { return 0; }

static void no_background(const char *) {}
static void no_unload() {}
static void no_delete(uint32_t) {}

// Callers can call all four entries without null checks, even when no loader is installed.
static const LEVEL_PICTURE_LOADER no_pictures = {
    .load_texture = no_texture,
    .load_background = no_background,
    .unload_background = no_unload,
    .delete_texture = no_delete,
};

// Static storage starts zeroed, so installed is 0 and the null function pointers in loader are not
// handed out before the first install.
static struct {
    LEVEL_PICTURE_LOADER loader;
    int installed;
} pictures;

// Copies the table, so the caller's struct may go away afterwards; null restores the do-nothing
// loader.
void Level_Pictures_Install(const LEVEL_PICTURE_LOADER *loader) {
    pictures.loader = loader != nullptr ? *loader : no_pictures;
    pictures.installed = loader != nullptr;
}

const LEVEL_PICTURE_LOADER *Level_Pictures() { return pictures.installed ? &pictures.loader : &no_pictures; }
