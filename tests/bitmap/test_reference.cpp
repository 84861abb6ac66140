// Outside reference: ImageMagick converts the same pictures between 4, 8, 24
// and 32 bpp, and its bytes must equal ours. Indexed pictures reach it as
// uncompressed BMP files (palette plus indices), true-colour ones as raw
// RGB / RGBA bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bitmap_fixture.h"
#include "engine/bitmap/jx_bit_convert.h"

namespace {

namespace fs = std::filesystem;

// The ImageMagick program: the real binaries first, by name on the PATH.
std::string imagemagick() {
    const char *path = std::getenv("PATH");
    if (!path) return "";
    // The name loop is the outer one, so a "magick" in the last folder of the PATH still wins over
    // a "convert" in the first.
    for (const char *name : {"magick", "convert-im6.q16", "convert-im6", "convert"}) {
        std::string dirs = path;
        size_t start = 0;
        while (start <= dirs.size()) {
            size_t end = dirs.find(':', start);
            // The last folder has no colon after it, so it ends at the end of the string. With
            // "/a:/b" the folders start at 0 and 3; after the second, start becomes 6, past the
            // size of 5, and the loop stops.
            if (end == std::string::npos) end = dirs.size();
            fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
            // The overload with an error code returns false for a folder that does not exist or
            // cannot be read, where the other one would throw and end the test.
            std::error_code ec;
            if (!candidate.empty() && fs::is_regular_file(candidate, ec)) return candidate.string();
            start = end + 1;
        }
    }
    return "";
}

// Low byte first, as BMP headers need; bits above the lowest 16 are dropped.
void put16(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t> &out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// An uncompressed 4- or 8-bit BMP of an indexed bitmap (rows bottom up,
// padded to 4 bytes; the palette as B, G, R, 0).
std::vector<uint8_t> bmp_of(const JX_BITMAP &b) {
    // BMP rows fill whole groups of 4 bytes, so a row of 29 bytes is padded to 32. Both numbers
    // are needed: row steps through our pixels, padded through the file.
    size_t row = jx_bit_row_bytes(b.depth, b.w), padded = (row + 3) & ~size_t{3};
    uint32_t colors = b.depth == 4 ? 16 : 256;
    // The pixels start after the 14-byte file header, the 40-byte info header and 4 bytes per
    // colour: at 118 for 16 colours, at 1078 for 256.
    uint32_t offset = 14 + 40 + 4 * colors, size = offset + static_cast<uint32_t>(padded * b.h);
    std::vector<uint8_t> out = {'B', 'M'};
    put32(out, size);
    put32(out, 0);
    put32(out, offset);
    put32(out, 40);
    put32(out, static_cast<uint32_t>(b.w));
    // A positive height tells the reader that the bottom row comes first, which must agree with
    // the row loop below.
    put32(out, static_cast<uint32_t>(b.h));
    put16(out, 1);
    put16(out, static_cast<uint32_t>(b.depth));
    put32(out, 0);  // no compression
    put32(out, static_cast<uint32_t>(padded * b.h));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, colors);
    put32(out, colors);
    for (uint32_t i = 0; i < colors; i++) {
        // The palette is read as 3 bytes per colour, so it must be an RGB one. Indices past its
        // count get black, and the table still has its full 16 or 256 entries.
        const uint8_t *c = i < static_cast<uint32_t>(b.palette->count) ? b.palette->colors + 3 * i : nullptr;
        out.push_back(c ? c[2] : 0);
        out.push_back(c ? c[1] : 0);
        out.push_back(c ? c[0] : 0);
        out.push_back(0);
    }
    for (int y = b.h - 1; y >= 0; y--) {
        const uint8_t *p = b.pixels + row * static_cast<size_t>(y);
        out.insert(out.end(), p, p + row);
        out.insert(out.end(), padded - row, 0);
    }
    return out;
}

// Gives a test its own temporary folder and a way to run ImageMagick in it: write() puts the input
// there, magick_run() converts it and hands back the output through read(). Without the program,
// SetUp skips the test before a folder is made.
class Reference : public BitmapTest {
protected:
    std::string magick;
    fs::path dir;
    void SetUp() override {
        BitmapTest::SetUp();
        magick = imagemagick();
        if (magick.empty()) GTEST_SKIP() << "ImageMagick (magick or convert) not found: reference test skipped";
        dir = fs::temp_directory_path() /
              ("jx_bitref_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(std::random_device{}()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        // TearDown also runs after a skip in SetUp; dir is then still empty and there is nothing
        // to remove.
        if (!dir.empty()) fs::remove_all(dir);
        BitmapTest::TearDown();
    }
    void write(const std::string &name, const uint8_t *data, size_t size) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a command can read the file.
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    std::vector<uint8_t> read(const std::string &name) {
        // A file that cannot be opened gives an empty vector, which the size checks in the tests
        // then report.
        std::ifstream in(dir / name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // Runs ImageMagick in the test's folder; its output file's bytes.
    std::vector<uint8_t> magick_run(const std::string &args, const std::string &output) {
        // The change of folder lets args use bare file names. The paths stand in single quotes, so
        // spaces in them are fine but a single quote is not.
        std::string command = "cd '" + dir.string() + "' && '" + magick + "' " + args + " 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return read(output);
    }
};

// A few pictures: a gradient, noise, and one holding the key colour (which
// the plain conversions treat as any other colour).
std::vector<uint32_t> picture(int kind, int w, int h) {
    // The seed is fixed per kind, so the noise is the same in each run and a failure can be
    // repeated.
    std::mt19937 random(1234u + static_cast<unsigned>(kind));
    std::vector<uint32_t> rgb;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint32_t v;
            // Dividing by w - 1 makes the last column reach 255, so w and h must be at least 2.
            if (kind == 0)
                v = rgb24(x * 255 / (w - 1), y * 255 / (h - 1), (x + y) & 0xFF);
            else if (kind == 1)
                v = random() & 0xFFFFFF;
            else
                v = (x + y) % 3 ? rgb24(255, 0, 255) : rgb24(x & 0xFF, 7, y & 0xFF);
            rgb.push_back(v);
        }
    return rgb;
}

TEST_F(Reference, TrueColourBetween24And32) {
    const int w = 37, h = 23;
    for (int kind = 0; kind < 3; kind++) {
        SCOPED_TRACE(kind);
        JX_BITMAP b = make_bitmap(w, h, 24);
        std::vector<uint32_t> rgb = picture(kind, w, h);
        for (int i = 0; i < w * h; i++) set_pixel(b, i % w, i / w, rgb[i]);
        // The raw format has no row padding, so this counts on the 24-bit rows lying end to end:
        // 37 x 23 pixels are 2553 bytes.
        write("in.rgb", b.pixels, 3u * w * h);
        std::string size = "-size " + std::to_string(w) + "x" + std::to_string(h) + " -depth 8 ";
        std::vector<uint8_t> expected32 = magick_run(size + "rgb:in.rgb -alpha opaque rgba:out.rgba", "out.rgba");
        ASSERT_EQ(jx_bit_convert(&b, 0x20), 1);
        // The size must be asserted first, because the next line reads that many bytes from
        // b.pixels.
        ASSERT_EQ(expected32.size(), 4u * w * h);
        EXPECT_EQ(std::vector<uint8_t>(b.pixels, b.pixels + expected32.size()), expected32);

        // Back to 24 with alphas of every value: ImageMagick drops them too.
        for (int i = 0; i < w * h; i++) b.pixels[4 * i + 3] = static_cast<uint8_t>(i * 7);
        write("in.rgba", b.pixels, 4u * w * h);
        std::vector<uint8_t> expected24 = magick_run(size + "rgba:in.rgba -alpha off rgb:out.rgb", "out.rgb");
        ASSERT_EQ(jx_bit_convert(&b, 0x18), 1);
        ASSERT_EQ(expected24.size(), 3u * w * h);
        EXPECT_EQ(std::vector<uint8_t>(b.pixels, b.pixels + expected24.size()), expected24);
        jx_bit_free(&b);
    }
}

TEST_F(Reference, IndexedTo24And32) {
    // An odd width leaves half of the last byte in a 4-bit row unused, a case that an even width
    // would miss.
    const int w = 29, h = 17;
    for (int depth : {8, 4}) {
        for (int kind = 0; kind < 3; kind++) {
            SCOPED_TRACE(testing::Message() << depth << " bpp, picture " << kind);
            std::mt19937 random(99u + static_cast<unsigned>(kind));
            JX_BITMAP b = make_bitmap(w, h, depth);
            int colors = depth == 4 ? 16 : 256;
            // Palettes of fewer colours than indices leave the rest black.
            b.palette = jx_pal_alloc(nullptr, kind == 2 ? colors / 2 : colors, JX_PAL_OPT_RGB);
            for (int i = 0; i < b.palette->count * 3; i++) b.palette->colors[i] = static_cast<uint8_t>(random());
            if (kind == 0) b.palette->colors[3] = 255, b.palette->colors[4] = 0, b.palette->colors[5] = 255;
            size_t bytes = jx_bit_row_bytes(depth, w) * h;
            // Random bytes use indices over the whole range, so with the half palette of kind 2
            // many of them point past its last colour.
            for (size_t i = 0; i < bytes; i++) b.pixels[i] = static_cast<uint8_t>(random());
            std::vector<uint8_t> bmp = bmp_of(b);
            write("in.bmp", bmp.data(), bmp.size());
            std::vector<uint8_t> expected24 = magick_run("in.bmp -depth 8 rgb:out.rgb", "out.rgb");
            std::vector<uint8_t> expected32 = magick_run("in.bmp -depth 8 -alpha opaque rgba:out.rgba", "out.rgba");

            JX_BITMAP b32 = b;  // a second picture with the same pixels and palette
            // The struct copy still points at the pixels of b; clearing the pointer keeps the two
            // pictures from owning one buffer.
            b32.pixels = nullptr;
            JX_RECT r{0, 0, static_cast<uint16_t>(w), static_cast<uint16_t>(h)};
            ASSERT_EQ(jx_bit_alloc(&b32, &r, static_cast<uint8_t>(depth)), 1);
            std::memcpy(b32.pixels, b.pixels, bytes);
            b32.palette = b.palette;
            // Two pictures now hold this palette, so it needs a second reference; otherwise the
            // first to let go would free it under the other.
            b.palette->ref_count++;

            ASSERT_EQ(jx_bit_convert(&b, 0x18), 1);
            ASSERT_EQ(expected24.size(), 3u * w * h);
            EXPECT_EQ(std::vector<uint8_t>(b.pixels, b.pixels + expected24.size()), expected24);
            ASSERT_EQ(jx_bit_convert(&b32, 0x20), 1);
            ASSERT_EQ(expected32.size(), 4u * w * h);
            EXPECT_EQ(std::vector<uint8_t>(b32.pixels, b32.pixels + expected32.size()), expected32);
            jx_bit_free(&b);
            jx_bit_free(&b32);
        }
    }
}

}  // namespace
