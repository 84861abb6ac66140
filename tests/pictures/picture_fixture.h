// Fixtures of the picture-file suites: a temporary current folder per test,
// engine messages recorded, the outside reference tools, a PNG writer that
// can force every colour type, bit depth, filter and interlace, and libpng as
// the reference decoder of raw PNG rows.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/bitmap/jx_bitmap.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"

using BYTES = std::string;

// The first of `names` found as a program on the PATH, or "".
std::string find_tool(std::initializer_list<const char *> names);
// ImageMagick's convert (the real program, not a wrapper), or "".
std::string imagemagick();
// Debian's own python3 with PIL (the pyenv one found first on PATH has no PIL), or "".
std::string python_pil();
// Runs a shell command; true when it exits with 0.
bool run(const std::string &command);

#define NEED_TOOL(path, what)                                                     \
    do {                                                                          \
        if ((path).empty()) GTEST_SKIP() << "reference tool not found: " << what; \
    } while (0)

BYTES read_file(const std::string &name);
void write_file(const std::string &name, const BYTES &bytes);
bool file_exists(const std::string &name);

// Every test runs in its own temporary current folder (bare names open there)
// from the display state of program start, with messages recorded.
class PicturesTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::vector<std::string> messages() const;
    std::unique_ptr<JX_TEMP_DIR> dir;
    std::unique_ptr<JX_MESSAGE_RECORDER> boxes;
};

// The pixel bytes of a bitmap, row_bytes x h.
BYTES pixels_of(const JX_BITMAP &b);
// Colour i of the bitmap's palette as 3 bytes (empty without palette).
BYTES palette_color(const JX_BITMAP &b, int i);
// RGB bytes of an 8- or 4-bpp bitmap through its palette, or of 15, 24, 32 bpp.
BYTES rgb_of(const JX_BITMAP &b);

// ---- PNG files made in code ----

struct PNG_PICTURE {
    int w, h;
    int color_type;       // 0, 2, 3, 4, 6
    int bit_depth;        // 1, 2, 4, 8, 16
    int interlace;        // 0 or 1
    int filter;           // 0..4 forced on every row; -1: row r gets r mod 5
    bool plte = true;     // colour type 3: write a PLTE chunk
    int plte_colors = 0;  // 0: 2^depth colours
};

// Random samples (w x h x channels, each below 2^depth) for the picture.
std::vector<uint16_t> png_samples(const PNG_PICTURE &s, uint32_t seed);
// The rows as PNG stores them unfiltered (and as jx_png_load hands them over).
BYTES png_rows(const PNG_PICTURE &s, const std::vector<uint16_t> &samples);
// A whole PNG file of the samples; extra chunks go after the IHDR.
BYTES png_file(const PNG_PICTURE &s, const std::vector<uint16_t> &samples, const BYTES &extra = "");
// One chunk with its length and CRC.
BYTES png_chunk(const char *type, const BYTES &data);
BYTES png_ihdr(uint32_t w, uint32_t h, int depth, int color_type, int interlace, int filter_method = 0);
BYTES zlib_compress(const BYTES &raw);
BYTES be32_bytes(uint32_t v);

// libpng's raw rows of a PNG file (no transforms, deinterlaced); false when
// libpng refuses it or is not built in (`libpng_available`).
bool libpng_available();
bool libpng_rows(const std::string &name, BYTES *rows, int *w, int *h, int *bits_per_pixel);
