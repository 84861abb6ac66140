// Level pictures as the level loader sees them.
//
// The loader makes a texture for every picture that the definition file
// names, loads the "@j" background, and at Free_Level unloads the background
// and deletes the textures, all through the installed LEVEL_PICTURE_LOADER.
// The game installs the OpenGL one (Load_Bitmap_Texture and its siblings,
// built with the level textures); tests and tools install stand-ins that
// only know names and sizes. With none installed no picture loads: entries
// get texture 0 and sizes 0, and the level still loads.
//
// After a successful load_texture the loader reads the four loaded_* sizes;
// after a failed one it gives the entry sizes 0.
#pragma once
#include <cstdint>

struct LEVEL_PICTURE_LOADER {
    // Load_Bitmap_Texture's contract: makes a texture from file_name, stores
    // its name in *texture and sets the loaded_* sizes; 1, or 0 when the
    // picture cannot be read (*texture untouched). A file name ending in "!"
    // loses the "!" (in the caller's string) and gets nearest-neighbour
    // filtering. option is the palette option (the loader passes 1).
    int (*load_texture)(uint32_t *texture, char *file_name, int option);
    // Loads the level background when none is loaded yet.
    void (*load_background)(const char *file_name);
    // Releases the background and marks it not loaded.
    void (*unload_background)();
    // Deletes one texture name (0 is ignored).
    void (*delete_texture)(uint32_t texture);
};

// The sizes of the last picture made (written by load_texture).
extern int32_t loaded_image_height;
extern int32_t loaded_image_width;
extern int32_t loaded_texture_height;
extern int32_t loaded_texture_width;
// Background scales in percent ("@j" line), initially 150.
extern int32_t background_scale_x;
extern int32_t background_scale_y;

// Installs a picture loader (copied); NULL installs the one that loads
// nothing. Every entry of a loader given must be set.
void Level_Pictures_Install(const LEVEL_PICTURE_LOADER *loader);
// The loader in use.
const LEVEL_PICTURE_LOADER *Level_Pictures();

// The OpenGL level pictures (level_textures.h): Load_Bitmap_Texture,
// Load_Background, Unload_Background and texture deletion. Needs a current
// OpenGL context (or a recorder installed in world_gl.h).
const LEVEL_PICTURE_LOADER *Level_Pictures_OpenGL();
