// The world's OpenGL seam: the table that calls OpenGL, and the one in use.
#include "game/world/world_gl.h"

#include <GL/gl.h>

#include <cstddef>
#include <vector>

namespace {

// The state the OpenGL table keeps while a batch is open (see
// World_GL_Batch_Begin). Capabilities: -1 unknown, 0 off, 1 on.
struct GL_SHADOW {
    bool open = false;
    // For each capability, wanted is the caller's last request and set is what GL was last told.
    // They may differ until a primitive begins or the batch ends.
    int8_t texture_wanted = -1, texture_set = -1;
    int8_t blend_wanted = -1, blend_set = -1;
    int64_t bound = -1;  // the name bound to GL_TEXTURE_2D; -1 unknown
    int64_t blend_source = -1, blend_destination = -1;
    float alpha = -1.0f;  // the current colour's alpha; -1 unknown
};
GL_SHADOW g_shadow;

// Per texture name: 1 when every texel of its image has alpha 255.
std::vector<uint8_t> g_opaque;

bool texture_opaque(int64_t name) {
    // An unknown binding (-1) or a name with no recorded image counts as not opaque, which keeps
    // blending on.
    return name >= 0 && static_cast<uint64_t>(name) < g_opaque.size() && g_opaque[static_cast<size_t>(name)] != 0;
}

void set_capability(uint32_t capability, int8_t on, int8_t *set) {
    // The unknown state -1 equals neither 0 nor 1, so the first request in a batch always reaches
    // GL.
    if (*set == on) return;
    if (on != 0)
        glEnable(capability);
    else
        glDisable(capability);
    *set = on;
}

// Blending with (SRC_ALPHA, ONE_MINUS_SRC_ALPHA) keeps the source exactly
// when every fragment has alpha 1: a colour of alpha 1 and no texture, or an
// opaque one. Such a primitive is drawn without blending, which is the same
// picture for less work per pixel.
bool blending_changes_nothing() {
    // Unknown values fail these tests, so blending is left out only after the batch itself has set
    // the colour and blend function. Texturing must have been disabled explicitly to count as off;
    // otherwise the bound image decides.
    return g_shadow.alpha == 1.0f && g_shadow.blend_source == GL_SRC_ALPHA &&
           g_shadow.blend_destination == GL_ONE_MINUS_SRC_ALPHA &&
           (g_shadow.texture_wanted == 0 || texture_opaque(g_shadow.bound));
}

// Brings GL to the state the caller asked for before a primitive.
void apply_wanted_state() {
    if (g_shadow.texture_wanted >= 0) set_capability(GL_TEXTURE_2D, g_shadow.texture_wanted, &g_shadow.texture_set);
    if (g_shadow.blend_wanted >= 0) {
        const int8_t blend = g_shadow.blend_wanted != 0 && !blending_changes_nothing() ? 1 : 0;
        set_capability(GL_BLEND, blend, &g_shadow.blend_set);
    }
}

int8_t *wanted_of(uint32_t capability) {
    // A null result tells gl_enable and gl_disable to call GL at once, as they must outside a
    // batch and for other capabilities.
    if (!g_shadow.open) return nullptr;
    if (capability == GL_TEXTURE_2D) return &g_shadow.texture_wanted;
    if (capability == GL_BLEND) return &g_shadow.blend_wanted;
    return nullptr;
}

void note_opacity(int32_t width, int32_t height, uint32_t format, uint32_t type, const void *pixels) {
    GLint name = 0;
    // The name is asked of GL because the shadow's binding may be unknown, for example after a
    // batch was closed.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    if (name <= 0) return;
    const size_t index = static_cast<size_t>(name);
    if (index >= g_opaque.size()) g_opaque.resize(index + 1, 0);
    // Missing pixels or another format leave the image marked as not opaque, so it is blended as
    // the caller asked.
    bool opaque = false;
    if (pixels != nullptr && format == GL_RGBA && type == GL_UNSIGNED_BYTE && width > 0 && height > 0) {
        const auto *texel = static_cast<const uint8_t *>(pixels);
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        opaque = true;
        // Alpha is the fourth byte of each texel, so a 2 x 2 image is checked at bytes 3, 7, 11
        // and 15, stopping at the first that is not 255.
        for (size_t i = 0; i < count && opaque; i++) opaque = texel[i * 4 + 3] == 255;
    }
    g_opaque[index] = opaque ? 1 : 0;
}

}  // namespace

static void gl_matrix_mode(uint32_t mode) { glMatrixMode(mode); }
static void gl_push_matrix() { glPushMatrix(); }
static void gl_pop_matrix() { glPopMatrix(); }
static void gl_load_identity() { glLoadIdentity(); }

static void gl_begin(uint32_t primitive) {
    // This has to come before glBegin, since GL does not allow glEnable or glDisable between
    // glBegin and glEnd.
    if (g_shadow.open) apply_wanted_state();
    glBegin(primitive);
}

static void gl_end() { glEnd(); }
static void gl_vertex4f(float x, float y, float z, float w) { glVertex4f(x, y, z, w); }
static void gl_vertex3f(float x, float y, float z) { glVertex3f(x, y, z); }
static void gl_tex_coord2f(float s, float t) { glTexCoord2f(s, t); }

static void gl_color4f(float r, float g, float b, float a) {
    g_shadow.alpha = a;
    glColor4f(r, g, b, a);
}

static void gl_bind_texture(uint32_t target, uint32_t texture) {
    // Repeats are skipped only in an open batch; outside one, other code may have changed the
    // binding without the shadow knowing.
    if (g_shadow.open && target == GL_TEXTURE_2D && g_shadow.bound == texture) return;
    glBindTexture(target, texture);
    if (target == GL_TEXTURE_2D) g_shadow.bound = texture;
}

static void gl_enable(uint32_t capability) {
    if (int8_t *wanted = wanted_of(capability))
        *wanted = 1;
    else
        glEnable(capability);
}

static void gl_disable(uint32_t capability) {
    if (int8_t *wanted = wanted_of(capability))
        *wanted = 0;
    else
        glDisable(capability);
}

static void gl_blend_func(uint32_t source, uint32_t destination) {
    if (g_shadow.open && g_shadow.blend_source == source && g_shadow.blend_destination == destination) return;
    glBlendFunc(source, destination);
    g_shadow.blend_source = source;
    g_shadow.blend_destination = destination;
}

static void gl_gen_textures(int32_t count, uint32_t *names) { glGenTextures(count, names); }

static void gl_delete_textures(int32_t count, const uint32_t *names) {
    for (int32_t i = 0; i < count; i++) {
        // GL may hand out a deleted name again, so its opacity is cleared lest a new texture
        // inherit the old answer.
        if (names[i] < g_opaque.size()) g_opaque[names[i]] = 0;
        // Deleting the bound texture makes GL bind 0, so the shadow forgets the name and the next
        // bind goes through.
        if (g_shadow.bound == names[i]) g_shadow.bound = -1;
    }
    glDeleteTextures(count, names);
}

static void gl_tex_image_2d(uint32_t target, int32_t level, int32_t internal_format, int32_t width, int32_t height,
                            int32_t border, uint32_t format, uint32_t type, const void *pixels) {
    glTexImage2D(target, level, internal_format, width, height, border, format, type, pixels);
    // Only the base image decides opacity. The texture must already be bound, because note_opacity
    // files the result under the current binding.
    if (target == GL_TEXTURE_2D && level == 0) note_opacity(width, height, format, type, pixels);
}

static void gl_tex_parameteri(uint32_t target, uint32_t name, int32_t value) { glTexParameteri(target, name, value); }

// An entry added to WORLD_GL but not set here would be a null pointer, and calling it through the
// default table would crash.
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

void World_GL_Batch_Begin() {
    // Everything starts as unknown because GL's state may have changed since the last batch.
    // Batches do not nest: a second begin forgets requests still waiting, and the first end closes
    // both.
    g_shadow = GL_SHADOW{};
    g_shadow.open = true;
}

void World_GL_Batch_End() {
    if (!g_shadow.open) return;
    // Leave GL as the calls asked: blending too where it was left out.
    if (g_shadow.texture_wanted >= 0) set_capability(GL_TEXTURE_2D, g_shadow.texture_wanted, &g_shadow.texture_set);
    // The plain request is applied here, without the opacity test: if blending was wanted but left
    // off for an opaque last primitive, it is enabled now. Requests made after the last primitive
    // also take effect here.
    if (g_shadow.blend_wanted >= 0) set_capability(GL_BLEND, g_shadow.blend_wanted, &g_shadow.blend_set);
    g_shadow = GL_SHADOW{};
}
