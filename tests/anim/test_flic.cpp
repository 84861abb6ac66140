// The FLIC reader: every sub-chunk type on a 7 x 4 frame (odd width) checked
// against the frames the test meant to write and against ffmpeg's decode of
// the same file; the timing on the fake clock, the loop, rewind and clear; a
// table of damaged files that are refused or end their frame cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/bitmap/jx_anim.h"
#include "engine/bitmap/jx_palette.h"
#include "engine/core/jx_mem.h"
#include "platform/plat_time.h"
#include "support/flic_writer.h"
#include "support/temp_dir.h"

namespace {

// An odd width is the hard case: 16-bit words cover x 0 to 5 and leave x 6 over, and padded rows
// are 8 bytes long, not 7.
constexpr int W = 7, H = 4;

// Each test runs inside its own temporary directory, so files are written and opened by bare name,
// and on a fake clock that moves only when the test moves it.
class FlicTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = new JX_TEMP_DIR(JX_TEMP_DIR_DEFAULT | JX_TEMP_DIR_CHDIR);
        jx_plat_time_fake_reset();
        jx_plat_time_use(jx_plat_time_fake());
        // Taken last, so that TearDown compares only what the animation itself allocated.
        used = jx_mem_get_used();
    }
    void TearDown() override {
        // Runs after every test, also when the test has closed the animation already or its last
        // open was refused, so closing twice has to stay harmless.
        jx_anim_close(&anim);
        EXPECT_EQ(jx_mem_get_used(), used) << "the animation left memory behind";
        jx_plat_time_use(nullptr);
        delete dir;
    }
    void write(const std::string &name, const std::string &bytes) {
        ASSERT_TRUE(jx_test_write_file(dir->path, name, bytes));
    }
    JX_TEMP_DIR *dir = nullptr;
    JX_ANIM anim{};
    uint32_t used = 0;
};

// Gives one 16-bit field as a string, so that sub-chunk data can be put together with "+".
std::string le16s(uint32_t v) {
    std::string s;
    flic_put16(&s, v);
    return s;
}
// Takes ints so that values such as 0xFE can be written plainly; the cast keeps their low eight
// bits.
std::string bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s.push_back(static_cast<char>(b));
    return s;
}

// The six frames and the index pixels each should leave.
struct MOVIE {
    // frames and want run in parallel: want[f] is the whole picture after frame f, not just what
    // that frame changed.
    std::vector<FLIC_FRAME> frames;
    std::vector<std::string> want;  // W x H indices per frame
    std::string palette;            // 768 bytes after the last frame
};

// The expected pictures are worked out by hand beside the encoded data and never come from the
// reader. The frames build on each other, so their order matters: both deltas change only part of
// the picture before them.
MOVIE every_chunk() {
    MOVIE m;
    std::string pal;
    // Every index gets a colour of its own, 40 for example (40, 215, 24), so a wrong index also
    // shows up in the RGB comparison with ffmpeg.
    for (int i = 0; i < 256; i++) pal += bytes({i, 255 - i, (i * 7) & 255});
    std::string p(W * H, '\0');
    for (int i = 0; i < W * H; i++) p[i] = static_cast<char>(i < 10 ? 40 : 40 + i % 3);  // runs and literals
    m.frames.push_back({{JX_FLIC_COLOR_256, flic_palette(0, pal)}, {JX_FLIC_BYTE_RUN, flic_brun(W, H, p)}});
    m.want.push_back(p);
    // Word delta: skip line 0; line 1: two repeats of (5, 6), a copy of (9, 8)
    // at x 4, the last pixel (x 6, past every word) set by a 10-word; line 2:
    // skip 2, copy (3, 4).
    std::string d7 = le16s(2) + le16s(0xFFFF) + le16s(0x8000 | 0x21) + le16s(2) + bytes({0, 0xFE, 5, 6}) +
                     bytes({0, 1, 9, 8}) + le16s(1) + bytes({2, 1, 3, 4});
    // How d7 encodes this: 0xFFFF is -1 as a signed word and skips one line; 0x8021 has the top
    // bits 10, and its low byte 0x21 is the last pixel; the 2 after it counts the packets. In a
    // packet the first byte skips pixels and the second counts words: 0xFE is -2, one word
    // repeated twice, while 1 copies one word.
    m.frames.push_back({{JX_FLIC_DELTA_FLC, d7}});
    // Starts from the picture before, because a delta leaves the pixels it does not name as they
    // were.
    std::string q = p;
    const int line1[] = {5, 6, 5, 6, 9, 8, 0x21};
    for (int x = 0; x < W; x++) q[W + x] = static_cast<char>(line1[x]);
    q[2 * W + 2] = 3, q[2 * W + 3] = 4;
    m.want.push_back(q);
    // Byte delta from line 1: copy 10, 11, 12 at x 1, repeat 13 twice at x 5; line 2: 14 at x 6.
    std::string d12 = le16s(1) + le16s(2) + bytes({2, 1, 3, 10, 11, 12, 1, 0xFE, 13}) + bytes({1, 6, 1, 14});
    m.frames.push_back({{JX_FLIC_DELTA_FLI, d12}});
    q[W + 1] = 10, q[W + 2] = 11, q[W + 3] = 12, q[W + 5] = 13, q[W + 6] = 13, q[2 * W + 6] = 14;
    m.want.push_back(q);
    // Copy, rows padded to 8 bytes (the form ffmpeg reads).
    std::string c(W * H, '\0'), padded;
    for (int i = 0; i < W * H; i++) c[i] = static_cast<char>(100 + i);
    // One filler byte after each 7 pixels makes 4 x 8 = 32 bytes; a reader that ignored the
    // padding would shift every line after the first.
    for (int y = 0; y < H; y++) padded += c.substr(y * W, W) + std::string(1, '\0');
    m.frames.push_back({{JX_FLIC_COPY, padded}});
    m.want.push_back(c);
    // This sub-chunk has no data: it sets every pixel to index 0 and leaves the palette alone.
    m.frames.push_back({{JX_FLIC_BLACK, ""}});
    m.want.push_back(std::string(W * H, '\0'));
    // 64-level colours 0..2 (values below 16, where x 4 and ffmpeg's bit
    // replication agree), then a picture in them.
    std::string p6(W * H, '\0');
    for (int i = 0; i < W * H; i++) p6[i] = static_cast<char>(i % 3);
    // Below 16 both ways of widening six bits give the same byte: 15 x 4 is 60, and replicating
    // the bits also gives 60. At 16 they part, 64 against 65, and the comparison with ffmpeg would
    // fail.
    m.frames.push_back({{JX_FLIC_COLOR_64, flic_palette(0, bytes({1, 2, 3, 4, 5, 6, 15, 14, 13}))},
                        {JX_FLIC_BYTE_RUN, flic_brun(W, H, p6)}});
    m.want.push_back(p6);
    m.palette = pal;
    const int six[] = {4, 8, 12, 16, 20, 24, 60, 56, 52};
    // The last frame replaces only colours 0 to 2, nine bytes; the other 253 colours must still be
    // those of the first frame.
    for (int k = 0; k < 9; k++) m.palette[k] = static_cast<char>(six[k]);
    return m;
}

// Looks each index up in the palette as it stands now, so it has to be called right after the
// frame is decoded: a later frame may change the colours.
std::string rgb_of(const JX_ANIM &a) {
    std::string out;
    for (uint32_t i = 0; i < a.frame_bytes; i++)
        out.append(reinterpret_cast<const char *>(a.palette->colors) + a.pixels[i] * 3, 3);
    return out;
}

// The shell's "command -v" exits with 0 only when it finds the tool.
bool have(const char *tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST_F(FlicTest, EverySubChunkTypeDecodesAsMeantAndAsFfmpegDecodes) {
    MOVIE m = every_chunk();
    write("all.flc", flic_file(JX_FLC_MAGIC, W, H, 40, m.frames));
    ASSERT_EQ(jx_anim_open(&anim, "all.flc", JX_ANIM_FLI), 1) << "type 1 opens an FLC file too";
    EXPECT_EQ(anim.type, JX_ANIM_FLC);
    EXPECT_EQ(anim.frame_count, 6);
    EXPECT_EQ(anim.ms_per_frame, 40u);
    std::vector<std::string> ours;
    for (size_t f = 0; f < m.frames.size(); f++) {
        // The second argument 1 takes the next frame without regard to its due time; the fake
        // clock stands still through this whole test.
        ASSERT_EQ(jx_anim_next_frame(&anim, 1), 1) << "frame " << f + 1;
        EXPECT_EQ(std::string(reinterpret_cast<char *>(anim.pixels), W * H), m.want[f]) << "frame " << f + 1;
        ours.push_back(rgb_of(anim));
    }
    EXPECT_EQ(std::string(reinterpret_cast<char *>(anim.palette->colors), 768), m.palette);
    EXPECT_TRUE(anim.palette_changed);

    // Placed after the reader's own checks, which therefore count even where ffmpeg is missing.
    if (!have("ffmpeg")) GTEST_SKIP() << "ffmpeg not found";
    // Passthrough keeps one output frame per file frame. Otherwise ffmpeg might repeat or drop
    // some to hold a steady rate, and the frames could not be compared by position.
    ASSERT_EQ(std::system("ffmpeg -v error -y -i all.flc -vsync passthrough -f rawvideo -pix_fmt rgb24 all.rgb"), 0);
    std::string theirs;
    ASSERT_TRUE(jx_test_read_file(dir->path + "/all.rgb", &theirs));
    // Each frame is 7 x 4 x 3 = 84 bytes, so the six make 504.
    ASSERT_EQ(theirs.size(), ours.size() * W * H * 3);
    for (size_t f = 0; f < ours.size(); f++) {
        std::string t = theirs.substr(f * W * H * 3, W * H * 3), o = ours[f];
        if (f == 1) {
            // ffmpeg 5.1 writes the last-pixel word at the end of its padded
            // row, past the visible width; the pixel keeps frame 1's colour there.
            size_t at = (1 * W + 6) * 3;
            // Our own pixel is checked against colour 0x21, (33, 222, 231), before it is
            // overwritten, so the exception does not leave it untested. Only these three bytes are
            // exempt from the comparison.
            EXPECT_EQ(o.substr(at, 3), bytes({0x21, 255 - 0x21, (0x21 * 7) & 255}));
            o.replace(at, 3, ours[0].substr(at, 3));
        }
        EXPECT_EQ(o, t) << "frame " << f + 1 << " differs from ffmpeg's";
    }
}

TEST_F(FlicTest, PaletteSkipsCountZeroAndSixtyFourLevels) {
    std::string pal;
    for (int i = 0; i < 256; i++) pal += bytes({i, i, i});
    // Skip 250, then 10 colours: the six that fit are stored, the rest dropped.
    std::string tail = le16s(1) + bytes({250, 10}) + std::string(30, '\x3F');
    // The second frame's packet would fill colours 250 to 259. Its 30 data bytes are all 63, the
    // highest six-bit level.
    write("p.flc",
          flic_file(JX_FLC_MAGIC, W, H, 0, {{{JX_FLIC_COLOR_256, flic_palette(0, pal)}}, {{JX_FLIC_COLOR_64, tail}}}));
    ASSERT_EQ(jx_anim_open(&anim, "p.flc", JX_ANIM_FLC), 1);
    EXPECT_EQ(anim.ms_per_frame, 1u) << "speed 0 counts as 1";
    ASSERT_EQ(jx_anim_next_frame(&anim, 1), 1);
    EXPECT_EQ(anim.palette->colors[3 * 255], 255) << "count 0 is 256 colours";
    ASSERT_EQ(jx_anim_next_frame(&anim, 1), 1);
    EXPECT_EQ(anim.palette->colors[3 * 250], 252) << "63 becomes 252";
    EXPECT_EQ(anim.palette->colors[3 * 255 + 2], 252);
    // Still the grey of the first frame: a packet changes only the colours it covers.
    EXPECT_EQ(anim.palette->colors[3 * 249], 249);
}

TEST_F(FlicTest, ByteRunLinesContinueAndCopyOfExactSize) {
    // Line 0 covers 3 pixels, line 1 the 4 + 7 that follow, then two full lines.
    std::string run = bytes({1, 3, 9}) + bytes({2, 4, 8, 7, 5}) + bytes({1, 7, 6}) + bytes({1, 7, 1});
    std::string exact(W * H, '\0');
    for (int i = 0; i < W * H; i++) exact[i] = static_cast<char>(i + 1);
    // The copy holds exactly 28 bytes, with no filler after each line. every_chunk uses the same
    // type with 32 bytes, so the reader has to accept both forms and tell them apart by size.
    write("r.flc", flic_file(JX_FLC_MAGIC, W, H, 10, {{{JX_FLIC_BYTE_RUN, run}}, {{JX_FLIC_COPY, exact}}}));
    ASSERT_EQ(jx_anim_open(&anim, "r.flc", JX_ANIM_FLC), 1);
    ASSERT_EQ(jx_anim_next_frame(&anim, 1), 1);
    std::string got(reinterpret_cast<char *>(anim.pixels), W * H);
    // A line of run data need not end at the picture's edge; the next one goes on where it
    // stopped. The runs add up to 3 + 4 + 7 + 7 + 7 = 28 pixels, the whole frame. A positive count
    // repeats here, the reverse of the delta types.
    EXPECT_EQ(got, std::string(3, 9) + std::string(4, 8) + std::string(7, 5) + std::string(7, 6) + std::string(7, 1));
    ASSERT_EQ(jx_anim_next_frame(&anim, 1), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(anim.pixels), W * H), exact) << "w x h bytes straight";
}

TEST_F(FlicTest, TimingLoopRewindAndClear) {
    std::string a(W * H, '\1'), b(W * H, '\2');
    write("t.fli", flic_file(JX_FLI_MAGIC, W, H, 5, {{{JX_FLIC_COPY, a}}, {{JX_FLIC_COPY, b}}}));
    // Asked for as FLC although the file is FLI: as in the first test, the file's own magic
    // decides the type that is reported.
    ASSERT_EQ(jx_anim_open(&anim, "t.fli", JX_ANIM_FLC), 1);
    EXPECT_EQ(anim.type, JX_ANIM_FLI);
    // An FLI file gives its speed in 70ths of a second: 5 x 1000 / 70 is 71.4, cut to 71. In an
    // FLC file the number is milliseconds already.
    EXPECT_EQ(anim.ms_per_frame, 71u) << "5 / 70 s";
    EXPECT_EQ(jx_anim_next_frame(&anim, 0), 1) << "the first frame is never early";
    jx_plat_time_fake_advance(70);
    // With 0 as second argument the clock counts, and -1 means not yet due: 70 of the 71 ms have
    // passed, and one more makes the frame due.
    EXPECT_EQ(jx_anim_next_frame(&anim, 0), -1);
    jx_plat_time_fake_advance(1);
    EXPECT_EQ(jx_anim_next_frame(&anim, 0), 1);
    EXPECT_EQ(anim.current_frame, 2);
    EXPECT_EQ(anim.pixels[0], 2);
    EXPECT_EQ(jx_anim_next_frame(&anim, 1), 1) << "after the last frame the first comes again";
    EXPECT_EQ(anim.current_frame, 1);
    EXPECT_EQ(anim.pixels[0], 1);
    // Moves on to frame 2, so that the rewind has something to undo.
    jx_anim_next_frame(&anim, 1);
    jx_anim_rewind(&anim);
    EXPECT_EQ(anim.current_frame, 0);
    jx_anim_clear(&anim);
    EXPECT_EQ(anim.pixels[W * H - 1], 0);
    // The clock has not moved since the rewind, so this shows that the first frame is due at once
    // again, as after an open.
    EXPECT_EQ(jx_anim_next_frame(&anim, 0), 1);
    EXPECT_EQ(anim.pixels[0], 1);
}

// opens is compared with the return value of jx_anim_open itself.
struct DAMAGED {
    const char *what;
    std::string file;
    int opens;  // 1: the open succeeds and the frames end cleanly
};

TEST_F(FlicTest, DamagedFilesAreRefusedOrEndTheirFrame) {
    // In this one-frame file the header takes 128 bytes. The frame chunk starts at 128 with its
    // size, its sub-chunk count is at 134, and the only sub-chunk starts at 144.
    std::string good = flic_file(JX_FLC_MAGIC, W, H, 10, {{{JX_FLIC_COPY, std::string(W * H, '\3')}}});
    // Overwrites bytes in place and keeps the file's length, so the one field is the only thing
    // wrong.
    auto with = [&](size_t at, const std::string &b) {
        std::string f = good;
        f.replace(at, b.size(), b);
        return f;
    };
    // Wraps a bad sub-chunk in an otherwise correct file, so the reader gets as far as the
    // sub-chunk's decoder.
    auto frame = [&](const FLIC_FRAME &fr) { return flic_file(JX_FLC_MAGIC, W, H, 10, {fr}); };
    // Damage to the file header must stop the open; damage inside a frame shows only when that
    // frame is decoded, so those files open. The numbers just overstep a limit or go far past it:
    // a copied word after skipping 6 covers x 6 and 7 of a 7-pixel line, while repeat count 0x80
    // is -128, or 256 pixels. Literal count 0xF0 asks for 16 bytes where 2 follow.
    const DAMAGED cases[] = {
        {"empty", "", 0},
        {"header cut", good.substr(0, 100), 0},
        {"bad magic", with(4, le16s(0x1234)), 0},
        {"width 0", with(8, le16s(0)), 0},
        {"height 0", with(10, le16s(0)), 0},
        {"chunk size past the data", with(128, bytes({0xFF, 0xFF, 0, 0})), 1},
        {"chunk size below its header", with(128, bytes({2, 0, 0, 0})), 1},
        {"frame cut", good.substr(0, good.size() - 5), 1},
        {"sub-chunk size past the chunk", with(128 + 16, bytes({0xFF, 0, 0, 0})), 1},
        {"sub-chunk count past the chunk", with(128 + 6, le16s(500)), 1},
        {"copy too short", frame({{JX_FLIC_COPY, std::string(5, '\1')}}), 1},
        {"word delta skips past the height", frame({{JX_FLIC_DELTA_FLC, le16s(1) + le16s(0x10000 - 9)}}), 1},
        {"word delta column past the width", frame({{JX_FLIC_DELTA_FLC, le16s(1) + le16s(1) + bytes({6, 1, 1, 1})}}),
         1},
        {"word delta repeat past the width", frame({{JX_FLIC_DELTA_FLC, le16s(1) + le16s(1) + bytes({0, 0x80, 1, 1})}}),
         1},
        {"word delta lines past the height",
         frame({{JX_FLIC_DELTA_FLC, le16s(9) + le16s(0) + le16s(0) + le16s(0) + le16s(0) + le16s(0)}}), 1},
        {"byte delta line past the height", frame({{JX_FLIC_DELTA_FLI, le16s(4) + le16s(1) + bytes({1, 0, 1, 5})}}), 1},
        {"byte delta count past the width", frame({{JX_FLIC_DELTA_FLI, le16s(0) + le16s(1) + bytes({1, 3, 0x7F, 5})}}),
         1},
        {"byte delta data cut", frame({{JX_FLIC_DELTA_FLI, le16s(0) + le16s(3) + bytes({1, 0, 5, 1})}}), 1},
        {"byte run past the frame", frame({{JX_FLIC_BYTE_RUN, bytes({2, 100, 1, 0x81})}}), 1},
        {"byte run literal cut", frame({{JX_FLIC_BYTE_RUN, bytes({1, 0xF0, 1, 2})}}), 1},
        {"palette cut", frame({{JX_FLIC_COLOR_256, le16s(3) + bytes({0, 0, 1, 2, 3})}}), 1},
        {"palette past 256",
         frame({{JX_FLIC_COLOR_256,
                 le16s(2) + bytes({255, 2}) + std::string(6, 'x') + bytes({255, 0}) + std::string(768, 'y')}}),
         1},
    };
    for (const DAMAGED &c : cases) {
        SCOPED_TRACE(c.what);
        write("bad.flc", c.file);
        ASSERT_EQ(jx_anim_open(&anim, "bad.flc", JX_ANIM_FLC), c.opens);
        if (!c.opens) {
            // A refused open must leave no pointers behind, as the same anim is used again for the
            // next case.
            EXPECT_EQ(anim.pixels, nullptr);
            EXPECT_EQ(anim.data, nullptr);
            continue;
        }
        // Four calls take a one-frame file past its end as well. Their results are not checked,
        // since what matters is that they return and that TearDown finds no memory left.
        for (int i = 0; i < 4; i++) jx_anim_next_frame(&anim, 1);
        // Needed before the next round opens another file into the same anim.
        jx_anim_close(&anim);
    }
    EXPECT_EQ(jx_anim_open(&anim, "none.flc", JX_ANIM_FLC), 0);
    // bad.flc still holds the last case, which opened as JX_ANIM_FLC, so it is the unknown type 7
    // that is refused here.
    EXPECT_EQ(jx_anim_open(&anim, "bad.flc", 7), 0);
}

}  // namespace
