// Level pictures through the GL recorder: textures made from picture files,
// the colour codes, the transparency tables, the background and the
// editor's dot font.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/gl/gen_wrap.h"
#include "game/world/game_errors.h"
#include "game/world/level_pictures.h"
#include "game/world/level_textures.h"
#include "game/world/world_render.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"
#include "world_view/gl_recorder.h"
#include "world_view/world_fixture.h"

namespace {

// A true-colour TGA, top row first; `key` paints pixel (0, 0) magenta.
std::string tga(int w, int h, bool key = false) {
    // The 18-byte TGA header starts as zeros, so only the fields that matter are set below; image
    // type 2 is uncompressed true colour.
    std::string s(18, '\0');
    s[2] = 2;
    // Width and height are 16-bit, low byte first: a width of 300 would be stored as 0x2C, 0x01.
    s[12] = char(w & 0xFF);
    s[13] = char(w >> 8);
    s[14] = char(h & 0xFF);
    s[15] = char(h >> 8);
    s[16] = 24;
    // Bit 5 of the descriptor puts the origin at the top left, which is why the loop can write row
    // 0 first.
    s[17] = 0x20;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool magenta = key && x == 0 && y == 0;
            // Pixels are stored blue, green, red, so pixel (1, 0) is 41, 80, 120. The magenta
            // string needs its explicit length because its middle byte is zero and would otherwise
            // end the literal.
            s += magenta ? std::string("\xFF\x00\xFF", 3) : std::string{char(40 + x), char(80 + y), char(120)};
        }
    return s;
}

// Runs f with the engine's own message routine (standard error in tests),
// as a death test must for its messages to be seen.
template <typename F>
void unrecorded(F f) {
    // EXPECT_EXIT runs its statement in a child process, so dropping the handler there leaves the
    // parent's recorder in place.
    jx_message_set_handler(nullptr);
    f();
}

class LevelTexturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        restore_initial_projection();
        // 77 is a value no test expects: a loader that leaves the sizes alone can then be told
        // from one that sets them to 0.
        loaded_image_width = loaded_image_height = loaded_texture_width = loaded_texture_height = 77;
    }
    // TearDown runs before the fixture's members are destroyed, so the GL recorder is still there
    // while the textures, tables and background are released.
    void TearDown() override {
        Free_Transparency_Tables();
        Free_Editor_Font();
        Unload_Background();
        // The test with five tables moves this global to 3840, while the light colour test needs
        // code 0 to be full white.
        full_white_code = 0;
    }
    void write(const std::string &name, const std::string &bytes) {
        // A failed ASSERT returns from this helper only; the calling test still goes on.
        ASSERT_TRUE(jx_test_write_file(dir.path, name, bytes));
    }
    // Files are written under dir.path but loaded by bare name, so the tests depend on the working
    // directory being this one. Declared first, it is also destroyed last.
    JX_TEMP_DIR dir{JX_TEMP_DIR_DEFAULT | JX_TEMP_DIR_CHDIR};
    GL_RECORDER gl;
    JX_MESSAGE_RECORDER boxes;
};

TEST_F(LevelTexturesTest, PictureBecomesATextureOfTheNextPowersOfTwo) {
    write("p48.tga", tga(48, 20));
    uint32_t texture = 0;
    char name[] = "p48.tga";
    ASSERT_EQ(Load_Bitmap_Texture(&texture, name, 1), 1);
    // The recorder hands out texture names from 100, so this is the first one generated.
    EXPECT_EQ(texture, 100u);
    ASSERT_EQ(gl.images.size(), 1u);
    EXPECT_EQ(gl.images[0].width, 64);
    EXPECT_EQ(gl.images[0].height, 32);
    EXPECT_EQ(gl.images[0].internal_format, int32_t(WGL_RGBA));
    EXPECT_EQ(loaded_image_width, 48);
    EXPECT_EQ(loaded_image_height, 20);
    EXPECT_EQ(loaded_texture_width, 64);
    EXPECT_EQ(loaded_texture_height, 32);
    EXPECT_EQ(gl.parameters, (std::vector<std::pair<uint32_t, int32_t>>{{WGL_TEXTURE_MIN_FILTER, WGL_LINEAR},
                                                                        {WGL_TEXTURE_MAG_FILTER, WGL_LINEAR}}));
    EXPECT_TRUE(boxes.messages.empty());
}

TEST_F(LevelTexturesTest, BangSelectsNearestFilteringAndLeavesTheName) {
    write("key.tga", tga(2, 2, true));
    uint32_t texture = 0;
    // The name must be a writable array, since the loader cuts the trailing '!' off in place.
    char name[] = "key.tga!";
    ASSERT_EQ(Load_Bitmap_Texture(&texture, name, 1), 1);
    EXPECT_STREQ(name, "key.tga");
    EXPECT_EQ(gl.parameters[0].second, int32_t(WGL_NEAREST));
    EXPECT_EQ(gl.parameters[1].second, int32_t(WGL_NEAREST));
    // The key colour is transparent, the rest opaque.
    ASSERT_EQ(gl.images[0].pixels.size(), 16u);
    // At 2 x 2 the picture is already a power of two, so pixels are four bytes apart: index 3 is
    // the alpha of (0, 0) and index 7 that of (1, 0).
    EXPECT_EQ(gl.images[0].pixels[3], 0);
    EXPECT_EQ(gl.images[0].pixels[7], 255);
    EXPECT_EQ(gl.images[0].pixels[4], 120);  // pixel (1, 0) in RGBA order (the file holds BGR)
    EXPECT_EQ(gl.images[0].pixels[6], 41);
}

TEST_F(LevelTexturesTest, MissingPictureShowsTheBoxAndLeavesTheTexture) {
    uint32_t texture = 55;
    char name[] = "gfx\\none.png";
    EXPECT_EQ(Load_Bitmap_Texture(&texture, name, 1), 0);
    EXPECT_EQ(texture, 55u);
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(boxes.messages[0].caption, "Can't load bitmap!");
    EXPECT_EQ(boxes.messages[0].text, "gfx\\none.png");
    // No sizes of an earlier picture stay behind.
    EXPECT_EQ(loaded_image_width, 0);
    EXPECT_EQ(loaded_texture_height, 0);
    EXPECT_TRUE(gl.images.empty());
}

TEST_F(LevelTexturesTest, TheOpenGLLoaderDeletesTexturesThroughTheSeam) {
    const LEVEL_PICTURE_LOADER *loader = Level_Pictures_OpenGL();
    EXPECT_EQ(loader->load_texture, Load_Bitmap_Texture);
    // Name 0 means no texture and must not reach OpenGL; only the 5 is recorded.
    loader->delete_texture(0);
    loader->delete_texture(5);
    EXPECT_EQ(gl.deleted, (std::vector<uint32_t>{5}));
}

// A code is (row * 16 + light) * 256: row 8 at light 15 is 36608, and gives full red with green
// and blue at half.
struct COLOUR_CASE {
    int32_t code;
    float r, g, b;
};

TEST_F(LevelTexturesTest, LightColorByColourRowAndLight) {
    const float l = float(3840 * 0.0002440999960526824);  // light 15: 0.9373
    const float h = l * 0.5f;
    const COLOUR_CASE cases[] = {
        {(0 * 16 + 15) * 256, l, l, l},
        {(1 * 16 + 15) * 256, l, 0, 0},
        {(2 * 16 + 15) * 256, 0, l, 0},
        {(3 * 16 + 15) * 256, 0, 0, l},
        {(4 * 16 + 15) * 256, l, l, 0},
        {(5 * 16 + 15) * 256, l, 0, l},
        {(6 * 16 + 15) * 256, 0, l, l},
        {(7 * 16 + 15) * 256, l, l, l},
        {(8 * 16 + 15) * 256, l, h, h},
        {(9 * 16 + 15) * 256, h, l, h},
        {(10 * 16 + 15) * 256, h, h, l},
        {(11 * 16 + 15) * 256, l, l, h},
        {(12 * 16 + 15) * 256, l, h, l},
        {(13 * 16 + 15) * 256, h, l, l},
        {(14 * 16 + 15) * 256, 0, 0, 0},
        {(15 * 16 + 7) * 256, 0, 0, 0},
        {0, 1, 1, 1},  // code 0 is full white while full_white_code is 0
    };
    for (const auto &c : cases) {
        // Emptied for each case, so the size check below proves that one call sets exactly one
        // colour.
        gl.colours.clear();
        Set_Light_Color(c.code, 0.5f);
        ASSERT_EQ(gl.colours.size(), 1u) << c.code;
        EXPECT_FLOAT_EQ(gl.colours[0][0], c.r) << c.code;
        EXPECT_FLOAT_EQ(gl.colours[0][1], c.g) << c.code;
        EXPECT_FLOAT_EQ(gl.colours[0][2], c.b) << c.code;
        EXPECT_FLOAT_EQ(gl.colours[0][3], 0.5f) << c.code;
    }
    gl.colours.clear();
    // Valid codes run from 0 to 65535; these two lie just outside either end.
    Set_Light_Color(-1, 1.0f);
    Set_Light_Color(65536, 1.0f);
    EXPECT_TRUE(gl.colours.empty());  // outside the codes: the colour stays
}

std::string transparency_file(int8_t n, size_t tables) {
    // The file is one signed count byte followed by 65536 bytes per table. Count and tables are
    // separate arguments so that a file can promise more than it holds.
    return std::string(1, char(n)) + std::string(tables * 65536, '\x07');
}

TEST_F(LevelTexturesTest, MoreThanFourTransparencyTablesMoveFullWhite) {
    write("two.tab", transparency_file(2, 2));
    Load_Transparency_Tables("two.tab");
    EXPECT_EQ(transparency_table_count, 2);
    // The last byte of the second table shows that both tables were read to their end.
    EXPECT_EQ(transparency_tables[1][65535], 7);
    EXPECT_EQ(full_white_code, 0);
    write("five.tab", transparency_file(5, 5));
    Load_Transparency_Tables("five.tab");
    EXPECT_EQ(transparency_table_count, 5);
    EXPECT_EQ(full_white_code, 3840);
    // With full white moved, code 0 is plain row 0 at light 0, hence black, and 3840 gives exactly
    // 1 instead of the 0.9373 its light would give.
    Set_Light_Color(0, 1.0f);
    Set_Light_Color(3840, 1.0f);
    ASSERT_EQ(gl.colours.size(), 2u);
    EXPECT_EQ(gl.colours[0], (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(gl.colours[1], (std::vector<float>{1, 1, 1, 1}));
    // A negative count is taken as no tables, and the earlier five are dropped.
    write("none.tab", transparency_file(-3, 0));
    Load_Transparency_Tables("none.tab");
    EXPECT_EQ(transparency_table_count, 0);
    EXPECT_EQ(transparency_tables, nullptr);
}

TEST_F(LevelTexturesTest, MissingOrShortTransparencyFileEndsTheProgram) {
    // The count promises three tables but only two and three stray bytes follow; a short read ends
    // with the same message as a missing file.
    write("short.tab", transparency_file(3, 2) + "xyz");
    EXPECT_EXIT(unrecorded([] { Load_Transparency_Tables("short.tab"); }),
                testing::ExitedWithCode(GAME_FATAL_EXIT_CODE), "Cant open the transparency table short.tab");
    EXPECT_EXIT(unrecorded([] { Load_Transparency_Tables("absent.tab"); }),
                testing::ExitedWithCode(GAME_FATAL_EXIT_CODE), "Cant open the transparency table absent.tab");
}

TEST_F(LevelTexturesTest, BackgroundIsWidenedToTheViewportOncePerLevel) {
    const GEN_WRAP_VIEWPORT saved = gen_wrap_viewport;
    // The viewport differs from both pictures' sizes, so 64 x 48 can only come from the widening.
    gen_wrap_viewport = GEN_WRAP_VIEWPORT{0, 0, 64, 48};
    write("b1.tga", tga(20, 10));
    write("b2.tga", tga(30, 10));
    Load_Background("b1.tga");
    EXPECT_TRUE(background_loaded);
    EXPECT_EQ(background_bitmap.w, 64);
    EXPECT_EQ(background_bitmap.h, 48);
    Load_Background("b2.tga");  // one is loaded: nothing changes
    EXPECT_EQ(background_bitmap.w, 64);
    Unload_Background();
    EXPECT_FALSE(background_loaded);
    EXPECT_EQ(background_bitmap.pixels, nullptr);
    // The unload above is needed first: with a background still loaded this call would return
    // without trying the file or showing a box.
    Load_Background("b9.tga");
    EXPECT_FALSE(background_loaded);
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(boxes.messages[0].caption, "Can't load background bitmap!");
    EXPECT_EQ(boxes.messages[0].text, "b9.tga");
    gen_wrap_viewport = saved;
}

// Glyph 0 ('a'): the outer dots of its top row; glyph 72 (code 164): the
// middle dot of its second row; glyph 26 ('A'): the whole bottom row.
std::string font_file() {
    // Each glyph takes seven bytes, one per row from the top, with five dots in the low bits: 0x11
    // is the two outer dots, 0x04 the middle one, 0x1F all five.
    std::string f(EDITOR_FONT_FILE_BYTES, '\0');
    f[0 * 7 + 0] = 0x11;
    f[72 * 7 + 1] = 0x04;
    f[26 * 7 + 6] = 0x1F;
    return f;
}

// Flattens the vertices in drawing order, so the expected lists don't depend on how dots are
// grouped into begin/end pairs. Rounding absorbs the float error of undoing the vertex form.
std::vector<std::pair<long, long>> points(const GL_RECORDER &gl) {
    std::vector<std::pair<long, long>> out;
    for (const auto &p : gl.primitives)
        for (const auto &v : p.vertices) {
            EXPECT_EQ(p.mode, WGL_POINTS);
            EXPECT_FLOAT_EQ(v.z, -1.0f);
            out.push_back({std::lround(v.screen_x()), std::lround(v.screen_y())});
        }
    return out;
}

using PTS = std::vector<std::pair<long, long>>;

TEST_F(LevelTexturesTest, EditorTextDrawsGlyphDotsSixPixelsApart) {
    write("font.dat", font_file());
    Load_Editor_Font("font.dat");
    // Characters advance six pixels: 'a' starts at 10, the space at 16 adds no dots, and 'A'
    // starts at 22 with its bottom row at 20 + 6 = 26.
    Draw_Editor_Text("a A", 10, 20, 0, 0);
    EXPECT_EQ(points(gl), (PTS{{10, 20}, {14, 20}, {22, 26}, {23, 26}, {24, 26}, {25, 26}, {26, 26}}));
    EXPECT_EQ(gl.count("push_matrix"), gl.count("pop_matrix"));
    // Expected dots are the start position plus the glyph's column and row: glyph 72 at x 30 has
    // its dot at (30 + 2, 20 + 1).
    struct CASE {
        char c;
        int x;
        PTS expected;
    } cases[] = {
        {'@', 30, {{30, 20}, {34, 20}}},   // not in the map: glyph 0
        {char(164), 30, {{32, 21}}},       // n tilde read as an unsigned byte: glyph 72
        {'a', int(screen_max_x) - 4, {}},  // would not fit: nothing
        {'a', -1, {}},
    };
    for (const auto &c : cases) {
        gl.clear();
        Draw_Editor_Char(c.c, c.x, 20, 0, 0);
        // The cast makes a failure print 164 for the n tilde even where char is signed.
        EXPECT_EQ(points(gl), c.expected) << int(static_cast<unsigned char>(c.c));
    }
}

TEST_F(LevelTexturesTest, FontFileOfAnotherSizeEndsTheProgram) {
    // The highest byte font_file() sets is 72 * 7 + 1 = 505, so the cut file still holds all three
    // glyphs and it is the size alone that is refused.
    write("short.dat", font_file().substr(0, 1500));
    EXPECT_EXIT(unrecorded([] { Load_Editor_Font("short.dat"); }), testing::ExitedWithCode(GAME_FATAL_EXIT_CODE),
                "Cant open the file short.dat");
    EXPECT_EXIT(unrecorded([] { Load_Editor_Font("absent.dat"); }), testing::ExitedWithCode(GAME_FATAL_EXIT_CODE),
                "Cant open the file absent.dat");
}

}  // namespace
