// The effects file: what a valid file makes, and each fatal message as it
// lands in "error.txt" (or, for the over-long line, the game's error report)
// with exit code 1.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/jx_io.h"
#include "game/particles/particle.h"
#include "particles/particle_fixture.h"
#include "support/temp_dir.h"

namespace {

// Three fx in CR LF lines: comments, blanks before a line, a range "5#2",
// a square particle (height -1), a one-frame and an animated texture, and a
// picture named twice (with blanks) loaded once.
const char kValid[] =
    "; effects of the tests\r\n"
    "@3\r\n"
    "%1=gfx\\spark.png\r\n"
    "%2=a.png,100,b.png,50\r\n"
    "  % 3 = gfx\\ spark.png\r\n"
    "!2\r\n"
    "## 0\r\n"
    "#A -1\r\n"
    "#B 0 100\r\n"
    "#C 20\r\n"
    "#D 40\r\n"
    "#E 50\r\n"
    "#F -1\r\n"
    "#G 1 90 5#2 0 0 -10\r\n"
    "#H 250\r\n"
    "#I 0 0 0 0 0 0 0 0 0 30 0\r\n"
    "#J 1\r\n"
    "#Z anything\r\n"
    "## 1\r\n"
    "#A 500#1000\r\n"
    "#I 1 20 0 -1 0 100 -100 0 0 0 0\r\n"
    "!1\r\n"
    "## 0\r\n"
    "#C 1\r\n"
    "!1\r\n"
    "## 2\r\n";

// Reads the tables in the order the parser fills them: fx counts first, then both definitions of
// fx 0, then textures and their bitmaps. The ASSERT lines guard the counts that later lines index
// by, so a short table ends the test instead of being read past its end.
TEST(ParticleFile, ValidFileMakesItsDefinitionsAndTextures) {
    FAKE_TEXTURES fake;
    parse_fx(kValid);
    ASSERT_EQ(particle_fx_count(), 3);
    PARTICLE_FX *fx = particle_fx_table();
    ASSERT_EQ(fx[0].count, 2);
    EXPECT_EQ(fx[1].count, 1);
    EXPECT_EQ(fx[2].count, 1);
    // The number after ## becomes the kind: 0 an emitter, 1 a particle, 2 a sub-emitter. The third
    // fx has nothing but its "## 2" line, which is enough for the definition to count.
    EXPECT_EQ(fx[2].emiters[0].kind, PARTICLE_KIND_SUB_EMITER);

    // Each letter line of the first "## 0" block fills its own field here. The "#Z anything" line
    // among them matches no field and does not stop the parse.
    const PARTICLE_FX_EMITER &e = fx[0].emiters[0];
    EXPECT_EQ(e.kind, PARTICLE_KIND_EMITER);
    // Kind 0 is a fixed value held in a; kind 1 is a range from a to b. The minus sign of "#A -1"
    // belongs to the value.
    EXPECT_EQ(e.life.kind, 0);
    EXPECT_EQ(e.life.a, -1);
    EXPECT_EQ(e.x.a, 0);
    EXPECT_EQ(e.y.a, 100);
    // Slots, total and interval are plain integers, so unlike the fields around them they cannot
    // be given as a range.
    EXPECT_EQ(e.slots, 20);
    EXPECT_EQ(e.total, 40);
    EXPECT_EQ(e.interval, 50);
    EXPECT_EQ(e.start_creating.a, -1);
    // The first number of "#G 1 90 5#2 0 0 -10" is the movement type and the rest shift down by
    // one, so 90 lands in p[0] and -10 in p[4].
    EXPECT_EQ(e.mov.type, 1);
    EXPECT_EQ(e.mov.p[0].a, 90);
    EXPECT_EQ(e.mov.p[1].kind, 1);
    // The ends of "5#2" stay in file order, 5 in a and 2 in b. They are not sorted here, so
    // whoever draws a number from the range must accept a larger a.
    EXPECT_EQ(e.mov.p[1].a, 5);
    EXPECT_EQ(e.mov.p[1].b, 2);
    EXPECT_EQ(e.mov.p[4].a, -10);
    EXPECT_EQ(e.start_moving.a, 250);
    EXPECT_EQ(e.appearance[9].a, 30);
    EXPECT_EQ(e.particle_type.a, 1);

    const PARTICLE_FX_EMITER &p = fx[0].emiters[1];
    EXPECT_EQ(p.kind, PARTICLE_KIND_PARTICLE);
    EXPECT_EQ(p.life.kind, 1);
    EXPECT_EQ(p.life.a, 500);
    EXPECT_EQ(p.life.b, 1000);
    EXPECT_EQ(p.appearance[0].a, 1);
    EXPECT_EQ(p.appearance[3].a, -1);
    // The change of opacity is stored as the file gives it, per second; the step to a change per
    // millisecond comes after parsing.
    EXPECT_EQ(p.appearance[6].a, -100);

    // Pictures: spark, a, b, each loaded once; texture 3 shares spark.
    ASSERT_EQ(fake.loaded, (std::vector<std::string>{"gfx\\spark.png", "a.png", "b.png"}));
    // Textures are indexed by their number in the file, bitmaps by their own index. A texture
    // refers to its picture by bitmap index, which is how two textures can share one.
    const PARTICLE_TEXTURE *t = particle_fx_textures();
    const PARTICLE_BITMAP *b = particle_fx_bitmaps();
    // The file never defines texture 0, and a frame_count of -1 marks such a number.
    EXPECT_EQ(t[0].frame_count, -1);
    // A texture with one picture keeps its index in bitmap and has no duration; a list keeps an
    // index and a duration per entry of frames.
    ASSERT_EQ(t[1].frame_count, 1);
    EXPECT_EQ(b[t[1].bitmap].texture, kFirstFakeTexture);
    EXPECT_STREQ(b[t[1].bitmap].name, "gfx\\spark.png");
    ASSERT_EQ(t[3].frame_count, 1);
    EXPECT_EQ(t[3].bitmap, t[1].bitmap);
    ASSERT_EQ(t[2].frame_count, 2);
    EXPECT_EQ(t[2].frames[0].duration, 100);
    // The fake textures are numbered in loading order: spark gets the first number, a.png the next
    // and b.png the one after.
    EXPECT_EQ(b[t[2].frames[0].bitmap].texture, kFirstFakeTexture + 1);
    EXPECT_EQ(t[2].frames[1].duration, 50);
    EXPECT_EQ(b[t[2].frames[1].bitmap].texture, kFirstFakeTexture + 2);
    EXPECT_EQ(particle_fx_bitmap_search("b.png"), t[2].frames[1].bitmap);
    EXPECT_EQ(particle_fx_bitmap_search("c.png"), -1);
}

// 255 frames is the most a texture takes; the list of 256 is refused before
// any of its frames is stored (see the fatal table).
std::string frames(int n) {
    // Builds a line for texture 1 with n frames of 10 ms, going round three names: frames(4) gives
    // f0, f1, f2 and f0 again.
    std::string line = "%1=";
    for (int i = 0; i < n; i++) line += (i ? "," : "") + std::string("f") + std::to_string(i % 3) + ".png,10";
    return line + "\r\n";
}

TEST(ParticleFile, AnimatedTextureTakes255Frames) {
    FAKE_TEXTURES fake;
    parse_fx("@1\r\n" + frames(255));
    ASSERT_EQ(particle_fx_textures()[1].frame_count, 255);
    // The 255 frames name just three different pictures, and a name already loaded is not loaded
    // again.
    EXPECT_EQ(fake.loaded.size(), 3u);
}

// The second file is smaller and has no % line, so leftovers would show: a count of 3, or texture
// 1 still with its one frame.
TEST(ParticleFile, ParsingAgainReplacesTheEffects) {
    FAKE_TEXTURES fake;
    parse_fx(kValid);
    parse_fx("@1\r\n!1\r\n## 0\r\n");
    EXPECT_EQ(particle_fx_count(), 1);
    EXPECT_EQ(particle_fx_textures()[1].frame_count, -1);
}

// ---- Fatal messages -------------------------------------------------------

struct FATAL_ROW {
    const char *rule;
    std::string text;
    std::string message;
};

// Leaves fx 0 and its emiter 0 open, so a line added after it is reported against those two. Both
// counts are 1, so a further ! or ## line is already one too many.
const std::string kFx = "@1\r\n!1\r\n## 0\r\n";
// Must stay above kParseRows, as kFx must: the table is built from both when the program starts,
// in the order of definition.
const std::string kName = "fx.txt";

// Messages are compared whole, so their uneven blanks (" : " or ": ") and spelling count. In the
// "! 256" row the count is cut to 8 bits, leaving 0, hence the message of "!0".
const FATAL_ROW kParseRows[] = {
    {"@ twice", "@1\r\n@1\r\n", kName + " : the number of particle fx has been defined already"},
    {"@ zero", "@0\r\n", kName + " : the number of particle fx has to be at least 1"},
    {"@ negative", "@-3\r\n", kName + " : the number of particle fx has to be at least 1"},
    {"! before @", "!1\r\n", kName + " : the number of particle fx has to be defined before creating emiters"},
    {"too many fx", kFx + "#C 1\r\n!1\r\n", kName + ": Too many particle fx, try increasing the number"},
    {"! zero", "@1\r\n!0\r\n", kName + " : the number of emiters cant be less than 1 on particle fx number 0"},
    {"! 256 is byte 0", "@1\r\n!256\r\n",
     kName + " : the number of emiters cant be less than 1 on particle fx number 0"},
    {"# before !", "@1\r\n#A 1\r\n", kName + " : No emiter defined yet"},
    {"too many emiters", kFx + "## 1\r\n",
     kName + ": Too many emiters for particle fx number 0, try increasing the number"},
    {"#A before ##", "@1\r\n!1\r\n#A 5\r\n", kName + ": no emiter started with ## yet, on particle fx 0"},
    {"#A short line", kFx + "#A\r\n",
     kName + ": life of particle or emiter creates requires a parameter, on particle fx 0, emiter 0"},
    {"#A blank value", kFx + "#A    \r\n",
     kName + ": life of particle or emiter creates requires a parameter, on particle fx 0, emiter 0"},
    {"#B one value", kFx + "#B 5\r\n",
     kName + ": position of emiter requires 2 parameters (x and y)separated by spaces, on particle fx 0, emiter 0"},
    {"#C negative", kFx + "#C -4\r\n", kName + " : particle slots must be more than 0 on particle fx 0, emiter 0"},
    {"#F none", kFx + "#F\r\n",
     kName + ": time_before_start_creating requires a parameter, on particle fx 0, emiter 0"},
    {"#G none", kFx + "#G\r\n", kName + ": movement type requires at least 1 parameter, on particle fx 0, emiter 0"},
    {"#G type 6", kFx + "#G 6\r\n", kName + ": movement type out of range (6), on particle fx 0, emiter 0"},
    {"#G type -1", kFx + "#G -1\r\n", kName + ": movement type out of range (-1), on particle fx 0, emiter 0"},
    {"#G ballistic with 2", kFx + "#G 1 1 2\r\n",
     kName + ": wrong number of parameters (2) for that movement type, on particle fx 0, emiter 0"},
    {"#G none with 1", kFx + "#G 0 1\r\n",
     kName + ": wrong number of parameters (1) for that movement type, on particle fx 0, emiter 0"},
    {"#G type 2 with 5", kFx + "#G 2 1 2 3 4 5\r\n",
     kName + ": wrong number of parameters (5) for that movement type, on particle fx 0, emiter 0"},
    {"#H none", kFx + "#H\r\n", kName + ": time_before_start_moving requires a parameter, on particle fx 0, emiter 0"},
    {"#I ten values", kFx + "#I 1 2 3 4 5 6 7 8 9 10\r\n",
     kName + ": appearance requires 11 parameters, on particle fx 0, emiter 0"},
    {"#J none", kFx + "#J\r\n",
     kName + ": type of particle emiter creates requires a parameters, on particle fx 0, emiter 0"},
    {"second emiter's number", "@1\r\n!2\r\n## 0\r\n## 1\r\n#J\r\n",
     kName + ": type of particle emiter creates requires a parameters, on particle fx 0, emiter 1"},
    {"% without number", "@1\r\n%=a.png\r\n", kName + " : missing a texture num"},
    {"% with a word", "@1\r\n%x=a.png\r\n", kName + " : missing a texture num"},
    {"% 128", "@1\r\n%128=a.png\r\n", kName + " : texture num 128 is out of range"},
    {"% -1", "@1\r\n%-1=a.png\r\n", kName + " : texture num -1 is out of range"},
    {"% twice", "@1\r\n%1=a.png\r\n%1=b.png\r\n", kName + " : texture num 1 is already defined"},
    {"% no file", "@1\r\n%1=  \r\n", kName + " : texture num 1 is missing a filename"},
    {"% no =", "@1\r\n%1\r\n", kName + " : texture num 1 is missing a filename"},
    {"% list without time", "@1\r\n%1=a.png,100,b.png\r\n", kName + " : texture num 1 is missing a time parameter"},
    {"% one frame with time", "@1\r\n%1=a.png,100\r\n",
     kName + " : texture num 1 has only 1 frame so it doesnt need the time parameter"},
    {"% time 0", "@1\r\n%1=a.png,100,b.png,0\r\n",
     kName + " : texture num 1 has a wrong time parameter (has to be more than 0)"},
    {"% time negative", "@1\r\n%1=a.png,-5,b.png,5\r\n",
     kName + " : texture num 1 has a wrong time parameter (has to be more than 0)"},
    {"% 256 frames", "@1\r\n" + frames(256), kName + " : texture num 1 has too many frames"},
    {"% picture refused", "@1\r\n%7=missing.png\r\n", kName + " : cant load bitmap missing.png in texture num 7"},
};

TEST(ParticleFileDeathTest, EachFileFaultIsFatalWithItsMessage) {
    for (const FATAL_ROW &row : kParseRows) {
        SCOPED_TRACE(row.rule);
        FATAL_LOG log;
        // The block runs in a child process, so nothing it parses reaches the next row. The empty
        // pattern accepts any standard error output; the text itself is checked through the log
        // afterwards.
        EXPECT_EXIT(
            {
                FAKE_TEXTURES fake;
                fake.refuse = "missing.png";
                parse_fx(row.text);
            },
            testing::ExitedWithCode(1), "");
        EXPECT_EQ(log.message(), row.message);
    }
}

TEST(ParticleFileDeathTest, MissingFileIsFatal) {
    FATAL_LOG log;
    // Calls particle_fx_init directly because the file must not exist. No fake textures are
    // needed, as the program ends before any picture is named.
    EXPECT_EXIT(particle_fx_init("data\\nothing.txt"), testing::ExitedWithCode(1), "");
    EXPECT_EQ(log.message(), "Cant open data\\nothing.txt file");
}

// A line longer than the 4096-byte buffer ends the program through the
// game's text reader (its report reaches standard error here).
TEST(ParticleFileDeathTest, LineLongerThanTheBufferIsFatal) {
    FAKE_TEXTURES fake;
    // The semicolon and 4094 letters make 4095 characters, which with the closing zero just fill
    // the buffer.
    parse_fx("@1\r\n;" + std::string(4094, 'x') + "\r\n");  // 4095 characters: read
    EXPECT_EQ(particle_fx_count(), 1);
    // One more letter makes 4096 characters. This report is matched on standard error instead of
    // through a FATAL_LOG, and its brackets are escaped because the text is a regular expression.
    EXPECT_EXIT(parse_fx("@1\r\n;" + std::string(4095, 'x') + "\r\n"), testing::ExitedWithCode(1),
                "Line is too long! \\( maximun 4095 \\)");
}

}  // namespace
