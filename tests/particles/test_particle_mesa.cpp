// Every effect of a small effects file drawn on real OpenGL (SDL's offscreen
// driver, Mesa llvmpipe) the way the game's frame draws particles: with the
// projection pushed and set to the identity. Each effect runs for about a
// second; its last frame is read back and every lit pixel must lie inside
// the area its speeds, lives and sizes allow. The frames are written to
// particle_snapshots/ under the build folder for a person to look at.
// Coarse checks only: llvmpipe's exact pixels may change between versions.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/gl/gen_wrap.h"
#include "game/particles/particle.h"
#include "gl/gl_fixture.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"

namespace {

// A 32 x 32 disc of one colour whose alpha falls off to the edge (32-bit
// TGA, top-left origin).
std::string disc_tga(uint8_t r, uint8_t g, uint8_t b) {
    std::string t(18, '\0');
    t[2] = 2;
    t[12] = 32;
    t[14] = 32;
    t[16] = 32;
    t[17] = 0x28;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            const double d = std::hypot(x - 15.5, y - 15.5) / 15.5;
            const double a = d >= 1 ? 0 : 1 - d * d;
            t += char(b);
            t += char(g);
            t += char(r);
            t += char(uint8_t(a * 255));
        }
    return t;
}

// Three effects: 0 a fountain thrown up under gravity, 1 a burst in every
// direction that ends by itself, 2 sub-emitters scattered along a strip,
// each making turning particles of an animated texture.
const char kEffects[] =
    "@3\r\n"
    "%1=fx\\flame.tga\r\n"
    "%2=fx\\blue.tga,60,fx\\green.tga,60\r\n"
    "!2\r\n"
    "## 0\r\n#A -1\r\n#C 80\r\n#E 12\r\n#J 1\r\n"
    "## 1\r\n#A 400#700\r\n#G 1 60#120 300#500 0 0 -60\r\n#I 1 80 -60 -1 0 90 -120 0 0 0 0\r\n"
    "!2\r\n"
    "## 0\r\n#A -2\r\n#C 60\r\n#D 60\r\n#E 0\r\n#J 1\r\n"
    "## 1\r\n#A 1300#1500\r\n#G 1 0#359 100#150 0 0 0\r\n#I 1 50 0 -1 0 100 -50 0 0 0 0\r\n"
    "!3\r\n"
    "## 0\r\n#A -1\r\n#C 5\r\n#E 150\r\n#J 1\r\n"
    "## 2\r\n#A 400\r\n#B -300#300 -100#100\r\n#C 10\r\n#E 40\r\n#J 2\r\n"
    "## 1\r\n#A 300\r\n#I 2 60 0 -1 0 100 -200 0 360 0 0\r\n";

struct EFFECT_AREA {
    const char *name;
    float x, y;                      // where it starts
    float left, right, bottom, top;  // the area its particles can reach
    int min_pixels;
};

// Reach: speed x life (plus half the gravity's pull), plus half a size.
const EFFECT_AREA kAreas[] = {
    {"fountain", -500, -400, -500 - 175 - 40, -500 + 175 + 40, -400 - 40, -400 + 350 + 40, 2000},
    {"burst", 400, 300, 400 - 225 - 25, 400 + 225 + 25, 300 - 225 - 25, 300 + 225 + 25, 500},
    {"sparkles", 0, -500, -300 - 45, 300 + 45, -600 - 45, -400 + 45, 500},
};

int pixel_x(float x) { return int(std::lround((x / 1000 + 1) / 2 * kWindowW)); }
int pixel_y(float y) { return int(std::lround((1 - y / 1000) / 2 * kWindowH)); }

void write_ppm(const std::string &path, const std::vector<uint8_t> &rgb) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << kWindowW << " " << kWindowH << "\n255\n";
    out.write(reinterpret_cast<const char *>(rgb.data()), std::streamsize(rgb.size()));
}

void particles_frame(EM_FX_LIST *pool, int32_t dt) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    particle_system_update(pool, dt);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
}

class ParticleMesaTest : public GlTest {};

TEST_F(ParticleMesaTest, EachEffectDrawsInsideItsArea) {
    JX_TEMP_DIR here(JX_TEMP_DIR_DEFAULT | JX_TEMP_DIR_CHDIR);
    std::filesystem::create_directories(here.path + "/fx");
    ASSERT_TRUE(jx_test_write_file(here.path, "fx/flame.tga", disc_tga(255, 140, 30)));
    ASSERT_TRUE(jx_test_write_file(here.path, "fx/blue.tga", disc_tga(60, 120, 255)));
    ASSERT_TRUE(jx_test_write_file(here.path, "fx/green.tga", disc_tga(80, 255, 90)));
    std::filesystem::create_directories(here.path + "/data");
    ASSERT_TRUE(jx_test_write_file(here.path, "data/part_fx.txt", kEffects));
    const std::string shots = std::string(JX_BINARY_DIR) + "/particle_snapshots";
    std::filesystem::create_directories(shots);

    JX_MESSAGE_RECORDER boxes;
    std::srand(5);
    particle_fx_init("data\\part_fx.txt");
    EXPECT_TRUE(boxes.messages.empty());
    EM_FX_LIST pool{};
    particle_system_init(&pool, 50);
    for (int fx = 0; fx < particle_fx_count(); fx++) {
        const EFFECT_AREA &area = kAreas[fx];
        SCOPED_TRACE(area.name);
        particle_fx_start(&pool, fx, area.x, area.y, uint32_t(fx));
        for (int frame = 0; frame < 60; frame++) particles_frame(&pool, 16);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        particles_frame(&pool, 16);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        const std::vector<uint8_t> rgb = read_view(0, 0, kWindowW, kWindowH);
        write_ppm(shots + "/fx_" + std::to_string(fx) + "_" + area.name + ".ppm", rgb);
        const int left = pixel_x(area.left), right = pixel_x(area.right);
        const int top = pixel_y(area.top), bottom = pixel_y(area.bottom);
        int inside = 0, outside = 0;
        for (int y = 0; y < kWindowH; y++)
            for (int x = 0; x < kWindowW; x++) {
                const uint8_t *p = &rgb[(size_t(y) * kWindowW + size_t(x)) * 3];
                if (p[0] + p[1] + p[2] < 24) continue;
                (x >= left && x <= right && y >= top && y <= bottom ? inside : outside)++;
            }
        EXPECT_GE(inside, area.min_pixels);
        EXPECT_EQ(outside, 0);
        particle_fx_stop(&pool, uint32_t(fx));
    }
    particle_system_deinit(&pool);
    particle_fx_deinit();
}

}  // namespace
