// The world's OpenGL seam: the table that calls OpenGL, and the one in use.
#include "game/world/world_gl.h"

#include <GL/gl.h>

static void gl_matrix_mode(uint32_t mode) { glMatrixMode(mode); }
static void gl_push_matrix() { glPushMatrix(); }
static void gl_pop_matrix() { glPopMatrix(); }
static void gl_load_identity() { glLoadIdentity(); }
static void gl_begin(uint32_t primitive) { glBegin(primitive); }
static void gl_end() { glEnd(); }
static void gl_vertex4f(float x, float y, float z, float w) { glVertex4f(x, y, z, w); }
static void gl_vertex3f(float x, float y, float z) { glVertex3f(x, y, z); }
static void gl_tex_coord2f(float s, float t) { glTexCoord2f(s, t); }
static void gl_color4f(float r, float g, float b, float a) { glColor4f(r, g, b, a); }
static void gl_bind_texture(uint32_t target, uint32_t texture) { glBindTexture(target, texture); }
static void gl_enable(uint32_t capability) { glEnable(capability); }
static void gl_disable(uint32_t capability) { glDisable(capability); }
static void gl_blend_func(uint32_t source, uint32_t destination) { glBlendFunc(source, destination); }
static void gl_gen_textures(int32_t count, uint32_t *names) { glGenTextures(count, names); }
static void gl_delete_textures(int32_t count, const uint32_t *names) { glDeleteTextures(count, names); }

static void gl_tex_image_2d(uint32_t target, int32_t level, int32_t internal_format, int32_t width, int32_t height,
                            int32_t border, uint32_t format, uint32_t type, const void *pixels) {
    glTexImage2D(target, level, internal_format, width, height, border, format, type, pixels);
}

static void gl_tex_parameteri(uint32_t target, uint32_t name, int32_t value) { glTexParameteri(target, name, value); }

static const WORLD_GL opengl_table = {
    .matrix_mode = gl_matrix_mode,
    .push_matrix = gl_push_matrix,
    .pop_matrix = gl_pop_matrix,
    .load_identity = gl_load_identity,
    .begin = gl_begin,
    .end = gl_end,
    .vertex4f = gl_vertex4f,
    .vertex3f = gl_vertex3f,
    .tex_coord2f = gl_tex_coord2f,
    .color4f = gl_color4f,
    .bind_texture = gl_bind_texture,
    .enable = gl_enable,
    .disable = gl_disable,
    .blend_func = gl_blend_func,
    .gen_textures = gl_gen_textures,
    .delete_textures = gl_delete_textures,
    .tex_image_2d = gl_tex_image_2d,
    .tex_parameteri = gl_tex_parameteri,
};

static const WORLD_GL *world_gl = &opengl_table;

const WORLD_GL *World_GL() { return world_gl; }

const WORLD_GL *World_GL_Install(const WORLD_GL *table) {
    const WORLD_GL *previous = world_gl;
    world_gl = table != nullptr ? table : &opengl_table;
    return previous;
}

const WORLD_GL *World_GL_OpenGL() { return &opengl_table; }
