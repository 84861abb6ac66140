// The OpenGL calls of the world renderer and the level pictures.
//
// Draw_World, the level textures, the background, the editor text and the
// particles (game/particles) reach OpenGL only through this table, so that
// tests can install a recorder of primitives and check vertices, texture
// coordinates, colours and bound textures without a context. The default table calls OpenGL 1.1 directly
// (the compatibility context of the OpenGL back end, engine/gl); it needs a
// current context, which only the game and its tools have.
//
// The entries take the GL enums as plain numbers (GL_POLYGON, GL_TEXTURE_2D,
// ...), so that this header and the recorder need no GL header.
#pragma once
#include <cstdint>

struct WORLD_GL {
    void (*matrix_mode)(uint32_t mode);
    void (*push_matrix)();
    void (*pop_matrix)();
    void (*load_identity)();
    void (*begin)(uint32_t primitive);
    void (*end)();
    void (*vertex4f)(float x, float y, float z, float w);
    void (*vertex3f)(float x, float y, float z);
    void (*tex_coord2f)(float s, float t);
    void (*color4f)(float r, float g, float b, float a);
    void (*bind_texture)(uint32_t target, uint32_t texture);
    void (*enable)(uint32_t capability);
    void (*disable)(uint32_t capability);
    void (*blend_func)(uint32_t source, uint32_t destination);
    void (*gen_textures)(int32_t count, uint32_t *names);
    void (*delete_textures)(int32_t count, const uint32_t *names);
    void (*tex_image_2d)(uint32_t target, int32_t level, int32_t internal_format, int32_t width, int32_t height,
                         int32_t border, uint32_t format, uint32_t type, const void *pixels);
    void (*tex_parameteri)(uint32_t target, uint32_t name, int32_t value);
};

// The GL enums the world code uses (their OpenGL values).
inline constexpr uint32_t WGL_POINTS = 0x0000;
inline constexpr uint32_t WGL_LINES = 0x0001;
inline constexpr uint32_t WGL_POLYGON = 0x0009;
inline constexpr uint32_t WGL_PROJECTION = 0x1701;
inline constexpr uint32_t WGL_MODELVIEW = 0x1700;
inline constexpr uint32_t WGL_TEXTURE_2D = 0x0DE1;
inline constexpr uint32_t WGL_BLEND = 0x0BE2;
inline constexpr uint32_t WGL_SRC_ALPHA = 0x0302;
inline constexpr uint32_t WGL_ONE_MINUS_SRC_ALPHA = 0x0303;
inline constexpr uint32_t WGL_RGBA = 0x1908;
inline constexpr uint32_t WGL_UNSIGNED_BYTE = 0x1401;
inline constexpr uint32_t WGL_TEXTURE_MAG_FILTER = 0x2800;
inline constexpr uint32_t WGL_TEXTURE_MIN_FILTER = 0x2801;
inline constexpr uint32_t WGL_NEAREST = 0x2600;
inline constexpr uint32_t WGL_LINEAR = 0x2601;

// A batch of drawing through the OpenGL table (Draw_World and the particles
// open one). Inside it the table drops the state changes that change nothing
// (a texture bound again, a blend function set again) and applies GL_TEXTURE_2D
// and GL_BLEND only when a primitive begins, so that a disable followed by an
// enable costs nothing and Mesa can join the primitives of one texture into one
// draw. A primitive whose fragments all have alpha 1 (a colour of alpha 1,
// and no texture or one whose image, uploaded through this table, is opaque)
// is drawn without blending: with (SRC_ALPHA, ONE_MINUS_SRC_ALPHA) that is the
// same picture. The end of the batch leaves GL as the calls asked. Other
// tables (the tests' recorder) see every call as made. Between begin and end
// nothing else may touch GL's texture or blending state, and a colour given
// inside a primitive keeps the alpha the primitive began with.
void World_GL_Batch_Begin();
void World_GL_Batch_End();

// The table in use (never NULL).
const WORLD_GL *World_GL();
// Installs a table (the pointer is kept; it must outlive its use); NULL puts
// the OpenGL one back. Returns the previous table.
const WORLD_GL *World_GL_Install(const WORLD_GL *table);
// The table that calls OpenGL.
const WORLD_GL *World_GL_OpenGL();
