// A recorder of the world's OpenGL calls (game/world/world_gl.h): installed
// for the scope of a test, it keeps every call by name and gathers each
// begin/end into a primitive with its vertices, their texture coordinates,
// the colour and the bound texture in force. Vertices are also given back in
// screen pixels and world depth, undoing the renderer's vertex form.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game/world/world_gl.h"

struct RECORDED_VERTEX {
    float x, y, z, w;  // as sent
    float s, t;        // texture coordinate in force
    // Screen pixels and depth: gx = x / w and so on (exact up to float).
    double screen_x() const;
    double screen_y() const;
    double depth() const;  // w / 0.0256
};

struct RECORDED_PRIMITIVE {
    uint32_t mode;
    uint32_t texture;
    float colour[4];
    bool textured, blended;
    std::vector<RECORDED_VERTEX> vertices;
};

struct RECORDED_TEXTURE_IMAGE {
    int32_t width, height, internal_format;
    std::vector<uint8_t> pixels;  // width x height x 4 bytes
};

struct GL_RECORDER {
    GL_RECORDER();
    ~GL_RECORDER();
    GL_RECORDER(const GL_RECORDER &) = delete;
    GL_RECORDER &operator=(const GL_RECORDER &) = delete;

    void clear();
    // Primitives whose bound texture is `texture`.
    std::vector<RECORDED_PRIMITIVE> with_texture(uint32_t texture) const;
    // Number of calls of that name.
    int count(const std::string &name) const;

    std::vector<std::string> calls;
    std::vector<RECORDED_PRIMITIVE> primitives;
    std::vector<RECORDED_TEXTURE_IMAGE> images;
    std::vector<std::pair<uint32_t, int32_t>> parameters;  // (name, value) of tex_parameteri
    std::vector<uint32_t> deleted;
    std::vector<std::vector<float>> colours;  // every color4f
    uint32_t next_texture = 100;
    const WORLD_GL *previous;
};

// The screen pixel of a normalised coordinate, with the renderer's screen size.
double gl_to_screen_x(double gx);
double gl_to_screen_y(double gy);
