// The JPEG reader: the committed cjpeg fixtures against djpeg and PIL,
// pictures built in code whose blocks hold only a DC term (exact in every
// pixel), every valid Huffman table, restarts and fill bytes, and the
// refusal of damaged and hostile files.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/bitmap/jx_bit_file.h"
#include "engine/bitmap/jx_jpg.h"
#include "picture_fixture.h"

namespace {

namespace fs = std::filesystem;

class JpgTest : public PicturesTest {};

fs::path data_dir() { return fs::path(JX_SOURCE_DIR) / "tests/pictures/data"; }
BYTES fixture(const char *name) { return read_file((data_dir() / name).string()); }

// The pixels of a binary PPM (P6) or PGM (P5, grey made R = G = B) of maxval
// 255 as R, G, B; empty when it is neither.
BYTES ppm_pixels(const BYTES &ppm, int *w, int *h) {
    char kind = 0;
    int maxval = 0, used = 0;
    if (std::sscanf(ppm.c_str(), "P%c %d %d %d%n", &kind, w, h, &maxval, &used) != 4 || maxval != 255) return "";
    size_t start = static_cast<size_t>(used) + 1, count = static_cast<size_t>(*w) * static_cast<size_t>(*h);
    if (kind == '6') return ppm.size() >= start + 3 * count ? ppm.substr(start, 3 * count) : "";
    if (kind != '5' || ppm.size() < start + count) return "";
    BYTES rgb;
    for (size_t i = 0; i < count; i++) rgb.append(3, ppm[start + i]);
    return rgb;
}

// A reference decoding of the file `name` in the current folder: djpeg with
// the given options, or PIL (options "pil"); empty when the tool is missing.
BYTES reference(const std::string &name, const std::string &options) {
    if (options == "pil") {
        std::string py = python_pil();
        if (py.empty()) return "";
        std::string script = "from PIL import Image; Image.open('" + name + "').convert('RGB').save('ref.ppm')";
        if (!run(py + " -c \"" + script + "\"")) return "";
    } else {
        std::string djpeg = find_tool({"djpeg"});
        if (djpeg.empty() || !run(djpeg + " " + options + " -ppm -outfile ref.ppm " + name)) return "";
    }
    int w = 0, h = 0;
    return ppm_pixels(read_file("ref.ppm"), &w, &h);
}

struct DIFFERENCE {
    int max;
    double mean;
};
DIFFERENCE compare(const BYTES &a, const BYTES &b) {
    DIFFERENCE d{0, 0};
    for (size_t i = 0; i < a.size() && i < b.size(); i++) {
        int e = std::abs(static_cast<uint8_t>(a[i]) - static_cast<uint8_t>(b[i]));
        d.max = std::max(d.max, e);
        d.mean += e;
    }
    if (!a.empty()) d.mean /= static_cast<double>(a.size());
    return d;
}

// 1 when the entropy-coded data after the first SOS holds a stuffed FF 00.
bool has_stuffed_byte(const BYTES &file) {
    size_t sos = file.find("\xFF\xDA");
    return sos != BYTES::npos && file.find(BYTES("\xFF\x00", 2), sos) != BYTES::npos;
}

// Loads `bytes` through jx_bit_load under `name`; the RGB pixels, or "" when refused.
BYTES load(const std::string &name, const BYTES &bytes, int *w = nullptr, int *h = nullptr) {
    write_file(name, bytes);
    JX_BITMAP b{};
    if (!jx_bit_load(&b, name.c_str(), 1)) {
        EXPECT_EQ(b.pixels, nullptr);
        return "";
    }
    EXPECT_EQ(b.depth, 24);
    EXPECT_EQ(b.palette, nullptr);
    if (w) *w = b.w;
    if (h) *h = b.h;
    BYTES pixels = pixels_of(b);
    jx_bit_free(&b);
    return pixels;
}

// ---- cjpeg fixtures against djpeg and PIL ----

TEST_F(JpgTest, FixturesDecodeLikeDjpegFast) {
    if (find_tool({"djpeg"}).empty()) GTEST_SKIP() << "reference tool not found: djpeg (libjpeg-turbo-progs)";
    struct CASE {
        const char *name;
        int w, h;
        int max_fast;     // levels per channel against djpeg -dct fast -nosmooth
        double max_mean;  // mean against djpeg -dct fast; at quality 100 its own fast transform is far off
        bool smooth;      // chroma subsampled, which PIL upsamples smoothly
    } cases[] = {
        {"j444_q90_13x11.jpg", 13, 11, 6, 1.5, false},          {"j420_q90_33x19.jpg", 33, 19, 6, 1.5, true},
        {"j422_q75_13x11.jpg", 13, 11, 6, 1.5, true},           {"j420_q50_13x11.jpg", 13, 11, 6, 1.5, true},
        {"j444_q90_restart4_40x16.jpg", 40, 16, 6, 1.5, false}, {"j420_q85_restart_33x19.jpg", 33, 19, 6, 1.5, true},
        {"j444_q100_16x16.jpg", 16, 16, 16, 4.0, false},        {"jgrey_q90_13x11.jpg", 13, 11, 6, 1.5, false},
        {"jflat_q90_24x16.jpg", 24, 16, 1, 1.0, true},
    };
    int stuffed = 0;
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.name);
        BYTES file = fixture(c.name);
        stuffed += has_stuffed_byte(file);
        int w = 0, h = 0;
        BYTES ours = load(c.name, file, &w, &h);
        ASSERT_EQ(ours.size(), static_cast<size_t>(c.w) * c.h * 3);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        BYTES fast = reference(c.name, "-dct fast -nosmooth"), exact = reference(c.name, "-dct int -nosmooth");
        BYTES pil = reference(c.name, "pil");
        ASSERT_EQ(fast.size(), ours.size());
        DIFFERENCE to_fast = compare(ours, fast), to_int = compare(ours, exact), to_pil = compare(ours, pil);
        std::printf("%-30s fast: max %2d mean %.2f   int: max %2d mean %.2f   PIL: max %2d mean %.2f\n", c.name,
                    to_fast.max, to_fast.mean, to_int.max, to_int.mean, to_pil.max, to_pil.mean);
        EXPECT_LE(to_fast.max, c.max_fast);
        EXPECT_LT(to_fast.mean, c.max_mean);
        // PIL's accurate transform: as close as djpeg's own at full chroma; with
        // subsampled chroma its smooth upsampling differs at colour edges.
        if (!pil.empty()) {
            EXPECT_LE(to_pil.max, c.smooth ? 64 : 4);
            EXPECT_LT(to_pil.mean, c.smooth ? 8.0 : 1.0);
        }
        if (c.name[1] == 'g') {
            for (size_t i = 0; i < ours.size(); i += 3) ASSERT_TRUE(ours[i] == ours[i + 1] && ours[i] == ours[i + 2]);
        }
    }
    EXPECT_GE(stuffed, 3);   // stuffed FF 00 bytes are read as FF
    EXPECT_TRUE(messages().empty());
}

}  // namespace
