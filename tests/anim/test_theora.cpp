// The Ogg Theora reader: 3-frame files made by ffmpeg's libtheora encoder
// decode to what the BT.601 video-range formula gives on ffmpeg's own 4:2:0
// decode of them; the due time on the fake clock; files without a Theora
// stream, with a frame rate numerator of 0 and damaged ones are refused or
// end cleanly, leaving nothing allocated.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/bitmap/jx_anim.h"
#include "engine/core/jx_mem.h"
#include "platform/plat_time.h"
#include "support/temp_dir.h"

namespace {

bool have(const char *tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}
int run(const std::string &c) { return std::system(c.c_str()); }

class TheoraTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping here leaves out the test's body, but TearDown still runs; that is why it looks
        // at dir first.
        if (!have("ffmpeg")) GTEST_SKIP() << "ffmpeg not found";
        dir = new JX_TEMP_DIR(JX_TEMP_DIR_DEFAULT | JX_TEMP_DIR_CHDIR);
        jx_plat_time_fake_reset();
        jx_plat_time_use(jx_plat_time_fake());
        // Taken after the rest of the setup, so that the later comparison covers the animation
        // alone.
        used = jx_mem_get_used();
    }
    void TearDown() override {
        if (!dir) return;
        jx_anim_close(&anim);
        EXPECT_EQ(jx_mem_get_used(), used) << "the animation left memory behind";
        jx_plat_time_use(nullptr);
        delete dir;
    }
    // The size is part of the file name, "32x32" giving t32x32.ogv, and a second call with the
    // same size overwrites the file. The fixed rate of 10 frames a second is where the 100 ms in
    // the tests comes from.
    std::string make(const std::string &size, int frames = 3) {
        std::string name = "t" + size + ".ogv";
        EXPECT_EQ(run("ffmpeg -v error -y -f lavfi -i testsrc=size=" + size + ":rate=10 -frames:v " +
                      std::to_string(frames) + " -pix_fmt yuv420p -c:v libtheora -q:v 10 " + name),
                  0);
        return name;
    }
    std::string read(const std::string &name) {
        std::string b;
        jx_test_read_file(dir->path + "/" + name, &b);
        return b;
    }
    // Chroma planes of full size, which the reader is expected to refuse.
    std::string make444() {
        EXPECT_EQ(run("ffmpeg -v error -y -f lavfi -i testsrc=size=32x32:rate=10 -frames:v 2 -pix_fmt yuv444p "
                      "-c:v libtheora t444.ogv"),
                  0);
        return "t444.ogv";
    }
    JX_TEMP_DIR *dir = nullptr;
    JX_ANIM anim{};
    uint32_t used = 0;
};

// Cuts the fraction off instead of rounding, and the frames are compared byte for byte, so the
// reader has to do the same: Y 235 gives 1.164 x 219 = 254.9 and so 254.
uint8_t clamp(double v) {
    int i = static_cast<int>(v);
    return static_cast<uint8_t>(i < 0 ? 0 : i > 255 ? 255 : i);
}

// The expected RGB of ffmpeg's yuv420p frame (w x h picture).
std::string bt601(const std::string &yuv, int w, int h) {
    // The chroma planes have half the size rounded up: a 31 x 30 picture has planes of 16 x 15.
    int cw = (w + 1) / 2, ch = (h + 1) / 2;
    const uint8_t *Y = reinterpret_cast<const uint8_t *>(yuv.data());
    // The three planes follow each other without gaps, so each starts where the one before ends.
    const uint8_t *U = Y + w * h, *V = U + cw * ch;
    std::string out;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Four neighbouring pixels share one chroma sample, taken as it is with no smoothing
            // between samples. Y starts at 16 and the chroma values are centred on 128.
            double c = 1.164 * (Y[y * w + x] - 16), u = U[y / 2 * cw + x / 2] - 128.0,
                   v = V[y / 2 * cw + x / 2] - 128.0;
            out.push_back(static_cast<char>(clamp(c + 1.596 * v)));
            out.push_back(static_cast<char>(clamp(c - 0.391 * u - 0.813 * v)));
            out.push_back(static_cast<char>(clamp(c + 2.018 * u)));
        }
    return out;
}

// The visible picture may lie inside a larger decoded frame, starting at (a.x, a.y). Rows are
// pixel_pitch bytes apart, and of each pixel's four bytes the fourth, alpha, is left out to match
// bt601.
std::string picture_of(const JX_ANIM &a) {
    std::string out;
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++)
            out.append(reinterpret_cast<const char *>(a.pixels) + (a.y + y) * a.pixel_pitch + (a.x + x) * 4, 3);
    return out;
}

TEST_F(TheoraTest, FramesEqualTheFormulaOnFfmpegsOwnDecode) {
    // Theora codes whole blocks of 16 x 16 pixels. 32x32 fills them exactly, while 31x30 needs the
    // cropping and the rounded-up chroma size.
    for (const char *size : {"32x32", "31x30"}) {
        SCOPED_TRACE(size);
        std::string name = make(size);
        ASSERT_EQ(run("ffmpeg -v error -y -i " + name + " -f rawvideo -pix_fmt yuv420p ref.yuv"), 0);
        std::string ref = read("ref.yuv");
        // atoi stops at the "x"; substr(3) finds the height only because both widths have two
        // digits.
        int w = std::atoi(size), h = std::atoi(std::string(size).substr(3).c_str());
        // For 31 x 30 this is 930 + 2 x 240 = 1410 bytes, for 32 x 32 it is 1024 + 2 x 256 = 1536.
        size_t frame_bytes = static_cast<size_t>(w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2));
        ASSERT_EQ(ref.size(), 3 * frame_bytes);
        ASSERT_EQ(jx_anim_open(&anim, name.c_str(), JX_ANIM_THEORA_TYPE), 1);
        EXPECT_EQ(anim.width, w);
        EXPECT_EQ(anim.height, h);
        EXPECT_EQ(anim.bpp, 32);
        EXPECT_EQ(anim.ms_per_frame, 100u);
        for (int f = 0; f < 3; f++) {
            ASSERT_EQ(jx_anim_next_frame(&anim, 0), 1) << "frame " << f;
            EXPECT_EQ(picture_of(anim), bt601(ref.substr(f * frame_bytes, frame_bytes), w, h)) << "frame " << f;
            EXPECT_EQ(anim.pixels[3], 255) << "alpha";
            // Not due yet: the next call decodes nothing.
            if (f < 2) {
                uint8_t before = anim.pixels[(anim.y + 5) * anim.pixel_pitch + (anim.x + 20) * 4];
                // A frame that is not due gives 1 here, where the FLIC reader gives -1, so only
                // the unchanged pixel shows that nothing was decoded.
                EXPECT_EQ(jx_anim_next_frame(&anim, 0), 1);
                EXPECT_EQ(anim.pixels[(anim.y + 5) * anim.pixel_pitch + (anim.x + 20) * 4], before);
                jx_plat_time_fake_advance(100);
            }
        }
        EXPECT_EQ(anim.current_frame, 3);
        // The loop does not advance the clock after the last frame; without this step the call
        // would come too early to meet the end.
        jx_plat_time_fake_advance(100);
        EXPECT_EQ(jx_anim_next_frame(&anim, 0), 0) << "the end of the file";
        jx_anim_close(&anim);
    }
}

// The Ogg page checksum (polynomial 0x04C11DB7, no reflection, start 0).
uint32_t ogg_crc(const std::string &page) {
    // Each byte enters at the top of the register, and a 1 shifted out brings in the polynomial.
    // The shift binds tighter than the "^", so the register is shifted first.
    uint32_t crc = 0;
    for (unsigned char c : page) {
        crc ^= static_cast<uint32_t>(c) << 24;
        for (int k = 0; k < 8; k++) crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// The first page of the file with bytes of its first packet changed, its checksum made right again.
std::string patch_first_packet(std::string file, size_t at, const std::string &bytes) {
    // An Ogg page header has 27 bytes, the last of them the number of segments, followed by one
    // length byte per segment. With one segment the packet data starts at 28.
    size_t segments = static_cast<uint8_t>(file[26]), body = 27 + segments;
    size_t length = 0;
    for (size_t s = 0; s < segments; s++) length += static_cast<uint8_t>(file[27 + s]);
    // The new bytes replace as many old ones, so the segment lengths stay right.
    file.replace(body + at, bytes.size(), bytes);
    std::string page = file.substr(0, body + length);
    // The checksum is defined over the page with its own field set to zero. It has to be computed
    // after the patch and is stored at 22 to 25, low byte first.
    page.replace(22, 4, std::string(4, '\0'));
    uint32_t crc = ogg_crc(page);
    for (int k = 0; k < 4; k++) file[22 + k] = static_cast<char>(crc >> (8 * k));
    return file;
}

TEST_F(TheoraTest, FilesThatAreRefusedOrEndCleanly) {
    std::string good = read(make("32x32"));
    ASSERT_GT(good.size(), 200u);
    // A proper Ogg file with only sound in it, so the missing Theora stream is the only reason to
    // refuse it.
    ASSERT_EQ(run("ffmpeg -v error -y -f lavfi -i sine=duration=0.2 -c:a flac audio.ogg"), 0);
    struct CASE {
        const char *what;
        std::string file;
        int opens;
    };
    // The 20 / 1 case is the control: it goes through the same patch as the numerator 0 and opens,
    // so that refusal comes from the zero and not from a bad checksum. Strings with zero bytes
    // need their length given, or they would end at the first one.
    const CASE cases[] = {
        {"no Theora stream", read("audio.ogg"), 0},
        {"frame rate numerator 0", patch_first_packet(good, 22, std::string(4, '\0')), 0},
        {"frame rate 20 / 1 (the patch itself is sound)", patch_first_packet(good, 22, std::string("\0\0\0\x14", 4)),
         1},
        {"pixel format 4:4:4", read(make444()), 0},
        {"empty", "", 0},
        {"not Ogg", std::string(5000, 'x'), 0},
        {"cut in the headers", good.substr(0, 120), 0},
        {"first page's checksum broken", std::string(good).replace(22, 1, "\x55"), 0},
        {"cut in the frames", good.substr(0, good.size() - 300), 1},
        {"frame bytes damaged", std::string(good).replace(good.size() - 400, 40, std::string(40, '\x5A')), 1},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(jx_test_write_file(dir->path, "bad.ogv", c.file));
        ASSERT_EQ(jx_anim_open(&anim, "bad.ogv", JX_ANIM_THEORA_TYPE), c.opens);
        if (!c.opens) {
            EXPECT_EQ(anim.pixels, nullptr);
            EXPECT_EQ(anim.theora, nullptr);
            // Checked before any close: a refused open must give back its memory by itself.
            EXPECT_EQ(jx_mem_get_used(), used);
            continue;
        }
        int frames = 0;
        for (int i = 0; i < 10; i++) {
            // 200 ms is longer than the frame time of the files that open, 100 ms or 50 at the
            // patched rate, so a frame is due in each round.
            jx_plat_time_fake_advance(200);
            frames += jx_anim_next_frame(&anim, 0) == 1;
        }
        // The files were made with 3 frames, so ten rounds go well past the end; a reader that
        // kept reporting frames after it would reach 10.
        EXPECT_LT(frames, 10) << "the damaged file ends";
        jx_anim_close(&anim);
    }
}

}  // namespace
