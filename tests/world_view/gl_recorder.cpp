// The recorder of the world's OpenGL calls.
#include "world_view/gl_recorder.h"

#include <cstring>

#include "game/world/world_render.h"

namespace {

// Stands in for OpenGL in tests: a table of functions that write down each call instead of
// drawing. While a GL_RECORDER lives, World_GL_Install has this table in place and the functions
// reach the recorder through this pointer. They also keep a small copy of the GL state, from which
// begin, the vertex calls and end build one primitive. Pointer and state are shared by the file,
// so one recorder at a time can be in use.
GL_RECORDER *g_recorder;

// Starts with white as the colour and texturing and blending off, as OpenGL itself does.
struct STATE {
    float s = 0, t = 0;
    float colour[4] = {1, 1, 1, 1};
    uint32_t texture = 0;
    bool textured = false, blended = false;
    bool open = false;
    RECORDED_PRIMITIVE current{};
} g_state;

void note(const char *name) { g_recorder->calls.push_back(name); }

// The matrix calls leave only their names; vertices are stored as given, with no transformation.
void r_matrix_mode(uint32_t) { note("matrix_mode"); }
void r_push_matrix() { note("push_matrix"); }
void r_pop_matrix() { note("pop_matrix"); }
void r_load_identity() { note("load_identity"); }
// Colour, texture and switches are taken here, so changing them before end does not alter this
// primitive.
void r_begin(uint32_t mode) {
    note("begin");
    g_state.open = true;
    g_state.current = RECORDED_PRIMITIVE{};
    g_state.current.mode = mode;
    g_state.current.texture = g_state.texture;
    std::memcpy(g_state.current.colour, g_state.colour, sizeof g_state.colour);
    g_state.current.textured = g_state.textured;
    g_state.current.blended = g_state.blended;
}
void r_end() {
    note("end");
    g_state.open = false;
    g_recorder->primitives.push_back(g_state.current);
}
void r_vertex4f(float x, float y, float z, float w) {
    note("vertex4f");
    // The vertex takes the latest texture coordinates, so tex_coord2f has to come before it.
    g_state.current.vertices.push_back(RECORDED_VERTEX{x, y, z, w, g_state.s, g_state.t});
}
void r_vertex3f(float x, float y, float z) {
    note("vertex3f");
    g_state.current.vertices.push_back(RECORDED_VERTEX{x, y, z, 1.0f, g_state.s, g_state.t});
}
void r_tex_coord2f(float s, float t) {
    note("tex_coord2f");
    g_state.s = s;
    g_state.t = t;
}
void r_color4f(float r, float g, float b, float a) {
    note("color4f");
    float c[4] = {r, g, b, a};
    std::memcpy(g_state.colour, c, sizeof c);
    g_recorder->colours.push_back({r, g, b, a});
}
void r_bind_texture(uint32_t, uint32_t texture) {
    note("bind_texture");
    g_state.texture = texture;
}
void r_enable(uint32_t cap) {
    note("enable");
    // Other capabilities leave only the call's name.
    if (cap == WGL_TEXTURE_2D) g_state.textured = true;
    if (cap == WGL_BLEND) g_state.blended = true;
}
void r_disable(uint32_t cap) {
    note("disable");
    if (cap == WGL_TEXTURE_2D) g_state.textured = false;
    if (cap == WGL_BLEND) g_state.blended = false;
}
void r_blend_func(uint32_t, uint32_t) { note("blend_func"); }
void r_gen_textures(int32_t count, uint32_t *names) {
    note("gen_textures");
    // The counter keeps rising, so names are not handed out twice by one recorder.
    for (int32_t i = 0; i < count; ++i) names[i] = g_recorder->next_texture++;
}
void r_delete_textures(int32_t count, const uint32_t *names) {
    note("delete_textures");
    for (int32_t i = 0; i < count; ++i) g_recorder->deleted.push_back(names[i]);
}
void r_tex_image_2d(uint32_t, int32_t, int32_t internal_format, int32_t width, int32_t height, int32_t, uint32_t,
                    uint32_t, const void *pixels) {
    note("tex_image_2d");
    RECORDED_TEXTURE_IMAGE image{width, height, internal_format, {}};
    const uint8_t *p = static_cast<const uint8_t *>(pixels);
    // Four bytes per pixel are read whatever the format arguments say: a 2 by 3 image needs 24
    // bytes. Widening to size_t first keeps the product from overflowing 32 bits.
    image.pixels.assign(p, p + size_t(width) * size_t(height) * 4);
    g_recorder->images.push_back(image);
}
void r_tex_parameteri(uint32_t, uint32_t name, int32_t value) {
    note("tex_parameteri");
    g_recorder->parameters.push_back({name, value});
}

const WORLD_GL recorder_table = {
    .matrix_mode = r_matrix_mode,
    .push_matrix = r_push_matrix,
    .pop_matrix = r_pop_matrix,
    .load_identity = r_load_identity,
    .begin = r_begin,
    .end = r_end,
    .vertex4f = r_vertex4f,
    .vertex3f = r_vertex3f,
    .tex_coord2f = r_tex_coord2f,
    .color4f = r_color4f,
    .bind_texture = r_bind_texture,
    .enable = r_enable,
    .disable = r_disable,
    .blend_func = r_blend_func,
    .gen_textures = r_gen_textures,
    .delete_textures = r_delete_textures,
    .tex_image_2d = r_tex_image_2d,
    .tex_parameteri = r_tex_parameteri,
};

}  // namespace

// Maps -1 to 0 and 1 to screen_max_x; y below is flipped, so 1 is the top row, 0.
double gl_to_screen_x(double gx) { return (gx + 1.0) * screen_max_x / 2.0; }
double gl_to_screen_y(double gy) { return (1.0 - gy) * screen_max_y / 2.0; }

// Dividing by w is the perspective division that OpenGL does after the vertex stage.
double RECORDED_VERTEX::screen_x() const { return gl_to_screen_x(double(x) / w); }
double RECORDED_VERTEX::screen_y() const { return gl_to_screen_y(double(y) / w); }
double RECORDED_VERTEX::depth() const { return double(w) / 0.0256; }

GL_RECORDER::GL_RECORDER() {
    // Set before the table is installed, because the functions use the pointer unchecked.
    g_recorder = this;
    g_state = STATE{};
    previous = World_GL_Install(&recorder_table);
}

GL_RECORDER::~GL_RECORDER() {
    // Putting back the recorder's own table would leave calls going to the pointer cleared below,
    // so null is passed instead.
    World_GL_Install(previous == &recorder_table ? nullptr : previous);
    g_recorder = nullptr;
}

// Empties the lists but keeps the texture counter and the GL state: a texture bound before still
// applies to the next primitive.
void GL_RECORDER::clear() {
    calls.clear();
    primitives.clear();
    images.clear();
    parameters.clear();
    deleted.clear();
    colours.clear();
}

std::vector<RECORDED_PRIMITIVE> GL_RECORDER::with_texture(uint32_t texture) const {
    std::vector<RECORDED_PRIMITIVE> out;
    for (const auto &p : primitives)
        if (p.texture == texture && p.textured) out.push_back(p);
    return out;
}

int GL_RECORDER::count(const std::string &name) const {
    int n = 0;
    // The comparison adds 1 or 0; names are written without the gl prefix, as in "begin".
    for (const auto &c : calls) n += c == name;
    return n;
}
