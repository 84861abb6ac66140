// Every level of the built content on real OpenGL (SDL's offscreen driver,
// Mesa llvmpipe): it loads with its real textures and no message, and one
// frame from the game's start camera, read back, shows textured world where
// the level has floors and walls and the background where it has sky.
// Coarse checks only: llvmpipe's exact pixels may change between versions.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "engine/gl/gen_wrap.h"
#include "game/world/level_textures.h"
#include "game/world/world.h"
#include "game/world/world_gl.h"
#include "game/world/world_render.h"
#include "gl/gl_fixture.h"
#include "support/message_recorder.h"
#include "tools/worldview/view_scene.h"

namespace {

int content_levels() {
    int n = 0;
    while (std::filesystem::exists(std::filesystem::path(JX_GAME_DIR) / "level" /
                                   ("level" + std::to_string(n + 1) + ".map")))
        ++n;
    return n;
}

struct IN_GAME_FOLDER {
    std::string saved = std::filesystem::current_path().string();
    IN_GAME_FOLDER() { std::filesystem::current_path(JX_GAME_DIR); }
    ~IN_GAME_FOLDER() { std::filesystem::current_path(saved); }
};

std::vector<uint8_t> frame(const VIEW_CAMERA *camera) {
    glClear(GL_COLOR_BUFFER_BIT);
    if (camera != nullptr)
        View_Draw(camera);
    else
        Draw_Background();
    return read_view(0, 0, kWindowW, kWindowH);
}

bool same_pixel(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, size_t i) {
    return a[i * 3] == b[i * 3] && a[i * 3 + 1] == b[i * 3 + 1] && a[i * 3 + 2] == b[i * 3 + 2];
}

// Every world call straight to OpenGL, as the table did before it batched:
// the reference picture of the batching one.
namespace direct {
void matrix_mode(uint32_t mode) { glMatrixMode(mode); }
void push_matrix() { glPushMatrix(); }
void pop_matrix() { glPopMatrix(); }
void load_identity() { glLoadIdentity(); }
void begin(uint32_t primitive) { glBegin(primitive); }
void end() { glEnd(); }
void vertex4f(float x, float y, float z, float w) { glVertex4f(x, y, z, w); }
void vertex3f(float x, float y, float z) { glVertex3f(x, y, z); }
void tex_coord2f(float s, float t) { glTexCoord2f(s, t); }
void color4f(float r, float g, float b, float a) { glColor4f(r, g, b, a); }
void bind_texture(uint32_t target, uint32_t texture) { glBindTexture(target, texture); }
void enable(uint32_t capability) { glEnable(capability); }
void disable(uint32_t capability) { glDisable(capability); }
void blend_func(uint32_t source, uint32_t destination) { glBlendFunc(source, destination); }
const WORLD_GL table = {
    .matrix_mode = matrix_mode,
    .push_matrix = push_matrix,
    .pop_matrix = pop_matrix,
    .load_identity = load_identity,
    .begin = begin,
    .end = end,
    .vertex4f = vertex4f,
    .vertex3f = vertex3f,
    .tex_coord2f = tex_coord2f,
    .color4f = color4f,
    .bind_texture = bind_texture,
    .enable = enable,
    .disable = disable,
    .blend_func = blend_func,
    .gen_textures = nullptr,
    .delete_textures = nullptr,
    .tex_image_2d = nullptr,
    .tex_parameteri = nullptr,
};
}  // namespace direct

struct GL_SWITCHES {
    bool texture, blend;
    bool operator==(const GL_SWITCHES &) const = default;
};
GL_SWITCHES switches() { return {glIsEnabled(GL_TEXTURE_2D) == GL_TRUE, glIsEnabled(GL_BLEND) == GL_TRUE}; }

class WorldMesaTest : public GlTest {};

TEST_F(WorldMesaTest, EveryContentLevelDrawsTexturedWorldOverItsBackground) {
    const int levels = content_levels();
    ASSERT_GE(levels, 1) << "no content built in " << JX_GAME_DIR;
    IN_GAME_FOLDER here;
    for (int level = 1; level <= levels; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        JX_MESSAGE_RECORDER boxes;
        ASSERT_EQ(View_Level_Load(level, nullptr), 0);
        EXPECT_TRUE(boxes.messages.empty()) << boxes.messages.front().caption << ": " << boxes.messages.front().text;
        // Real textures: every picture of the definition file has its own.
        std::set<uint32_t> names;
        for (int32_t i = 0; i < bitmap_count; ++i) {
            EXPECT_NE(bitmap_index[i].texture, 0u) << bitmap_index[i].name;
            EXPECT_TRUE(glIsTexture(bitmap_index[i].texture)) << bitmap_index[i].name;
            names.insert(bitmap_index[i].texture);
        }
        EXPECT_GT(names.size(), 10u);
        EXPECT_TRUE(background_loaded);
        EXPECT_EQ(screen_max_x, kWindowW - 1);

        VIEW_CAMERA camera{};
        EXPECT_EQ(View_Start_Camera(&camera), 1);
        const std::vector<uint8_t> sky = frame(nullptr), shot = frame(&camera);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        size_t world_pixels = 0, sky_top = 0;
        std::set<uint32_t> near_colours;
        const size_t top_rows = kWindowH / 10, near_rows_from = kWindowH * 3 / 4;
        for (size_t i = 0; i < size_t(kWindowW) * kWindowH; ++i) {
            const size_t y = i / kWindowW;
            const bool world_here = !same_pixel(sky, shot, i);
            world_pixels += world_here;
            if (y < top_rows) sky_top += !world_here;
            if (y >= near_rows_from && world_here)
                near_colours.insert(uint32_t(shot[i * 3]) << 16 | uint32_t(shot[i * 3 + 1]) << 8 | shot[i * 3 + 2]);
        }
        const double all = double(kWindowW) * kWindowH;
        // The world fills much of the view, but not all of it: the sky shows
        // above the level's far rows.
        EXPECT_GT(world_pixels / all, 0.3);
        EXPECT_LT(world_pixels / all, 0.95);
        EXPECT_GT(double(sky_top) / (top_rows * kWindowW), 0.5);
        // The nearest rows are textured ground, not a flat fill.
        EXPECT_GT(near_colours.size(), 50u);
        // The background is a picture too (no black screen behind the world).
        size_t lit = 0;
        for (size_t i = 0; i < sky.size(); ++i) lit += sky[i] > 16;
        EXPECT_GT(double(lit) / sky.size(), 0.5);
        View_Level_Free();
        EXPECT_FALSE(background_loaded);
        // Freeing the level deleted its textures.
        for (uint32_t name : names) EXPECT_FALSE(glIsTexture(name)) << name;
    }
}

// The OpenGL table's batches (state changes dropped, blending left out where
// it changes nothing) draw exactly the picture of every call made as it comes,
// from the start camera and from further along each level, and leave GL's
// texture and blending switches as the calls asked.
TEST_F(WorldMesaTest, BatchedDrawingIsThePictureOfEveryCallAsMade) {
    IN_GAME_FOLDER here;
    for (int level = 1; level <= content_levels(); ++level) {
        ASSERT_EQ(View_Level_Load(level, nullptr), 0);
        VIEW_CAMERA camera{};
        EXPECT_EQ(View_Start_Camera(&camera), 1);
        for (int step = 0; step < 3; ++step, camera.z -= 3 * cell_size) {
            SCOPED_TRACE("level " + std::to_string(level) + ", step " + std::to_string(step));
            World_GL_Install(&direct::table);
            const std::vector<uint8_t> reference = frame(&camera);
            const GL_SWITCHES reference_switches = switches();
            World_GL_Install(nullptr);
            const std::vector<uint8_t> batched = frame(&camera);
            EXPECT_EQ(first_difference(reference, batched), -1);
            EXPECT_TRUE(switches() == reference_switches);
        }
        View_Level_Free();
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
