// The JPEG reader: the committed cjpeg fixtures against djpeg and PIL,
// pictures built in code whose blocks hold only a DC term (exact in every
// pixel), every valid Huffman table, restarts and fill bytes, and the
// refusal of damaged and hostile files.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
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
        bool smooth;      // chroma at half resolution, which PIL upsamples smoothly
    } cases[] = {
        {"j444_q90_13x11.jpg", 13, 11, 6, 1.5, false},          {"j420_q90_33x19.jpg", 33, 19, 6, 1.5, true},
        {"j422_q75_13x11.jpg", 13, 11, 6, 1.5, true},           {"j420_q50_13x11.jpg", 13, 11, 6, 1.5, true},
        {"j311_q90_33x19.jpg", 33, 19, 6, 1.5, false},  // PIL replicates 3:1 chroma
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
    EXPECT_GE(stuffed, 3);  // stuffed FF 00 bytes are read as FF
    EXPECT_TRUE(messages().empty());
}

// ---- files built in code ----

BYTES be16(uint32_t v) { return BYTES{static_cast<char>(v >> 8), static_cast<char>(v)}; }
BYTES segment(uint8_t code, const BYTES &body) {
    return BYTES{'\xFF', static_cast<char>(code)} + be16(static_cast<uint32_t>(body.size()) + 2) + body;
}
const BYTES SOI_MARK("\xFF\xD8", 2), EOI_MARK("\xFF\xD9", 2);

// A quantisation table of 64 equal values.
BYTES dqt(uint8_t number, uint8_t value, uint8_t precision = 0) {
    return segment(0xDB, BYTES(1, static_cast<char>(precision << 4 | number)) +
                             BYTES(precision ? 128 : 64, static_cast<char>(value)));
}

struct FRAME_COMPONENT {
    int h, v, quant;
};
BYTES sof(int w, int h, const std::vector<FRAME_COMPONENT> &comps, uint8_t code = 0xC0) {
    BYTES body = BYTES(1, 8) + be16(static_cast<uint32_t>(h)) + be16(static_cast<uint32_t>(w)) +
                 BYTES(1, static_cast<char>(comps.size()));
    for (size_t c = 0; c < comps.size(); c++)
        body += BYTES{static_cast<char>(c + 1), static_cast<char>(comps[c].h << 4 | comps[c].v),
                      static_cast<char>(comps[c].quant)};
    return segment(code, body);
}

// A Huffman table: `counts` codes of each length 1..16, then the symbols.
BYTES dht(uint8_t class_number, const std::vector<int> &counts, const BYTES &symbols) {
    BYTES body(1, static_cast<char>(class_number));
    for (int i = 0; i < 16; i++) body += static_cast<char>(i < static_cast<int>(counts.size()) ? counts[i] : 0);
    return segment(0xC4, body + symbols);
}
// The tables of the built files: DC categories 0..11 as 4-bit codes equal to
// the category; AC symbols 0..254 as 8-bit codes equal to the symbol or, with
// `ac_bits` 16, as 16-bit codes (symbol + 2) behind one 15-bit code (symbol
// 255): 256 codes, as long as a table can make them (a count is one byte).
BYTES dc_table(uint8_t number = 0) {
    BYTES symbols;
    for (int i = 0; i < 12; i++) symbols += static_cast<char>(i);
    return dht(number, {0, 0, 0, 12}, symbols);
}
BYTES ac_table(uint8_t number = 0, int ac_bits = 8) {
    std::vector<int> counts(16, 0);
    BYTES symbols;
    if (ac_bits == 16) {
        counts[14] = 1;
        counts[15] = 255;
        symbols += '\xFF';
    } else {
        counts[7] = 255;
    }
    for (int i = 0; i < 255; i++) symbols += static_cast<char>(i);
    return dht(static_cast<uint8_t>(0x10 | number), counts, symbols);
}
uint32_t ac_code(uint32_t symbol, int ac_bits) { return ac_bits == 16 ? symbol + 2 : symbol; }
BYTES sos(const std::vector<uint8_t> &tables) {
    BYTES body(1, static_cast<char>(tables.size()));
    for (size_t c = 0; c < tables.size(); c++) body += BYTES{static_cast<char>(c + 1), static_cast<char>(tables[c])};
    return segment(0xDA, body + BYTES{0, 63, 0});
}

// Entropy-coded data, most significant bit first, FF stuffed with 00, the last byte padded with 1 bits.
struct BIT_WRITER {
    BYTES out;
    uint32_t acc = 0;
    int n = 0;
    void put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; i--) {
            acc = acc << 1 | ((value >> i) & 1);
            if (++n == 8) {
                out += static_cast<char>(acc);
                if (acc == 0xFF) out += '\0';
                acc = 0;
                n = 0;
            }
        }
    }
    BYTES finish() {
        if (n) put(0xFF, 8 - n);
        return out;
    }
};

int category(int v) {
    int c = 0;
    for (int a = std::abs(v); a; a >>= 1) c++;
    return c;
}
void put_value(BIT_WRITER *w, int v) {
    int c = category(v);
    if (c) w->put(static_cast<uint32_t>(v >= 0 ? v : v + (1 << c) - 1), c);
}

struct AC {
    int run, value;
};
// One block: the DC difference, the AC coefficients as (zero run, value)
// (runs of 16 and more written with ZRL), then EOB unless `eob` is false.
void put_block(BIT_WRITER *w, int dc_difference, const std::vector<AC> &ac = {}, int ac_bits = 8, bool eob = true) {
    w->put(static_cast<uint32_t>(category(dc_difference)), 4);
    put_value(w, dc_difference);
    for (AC a : ac) {
        for (; a.run > 15; a.run -= 16) w->put(ac_code(0xF0, ac_bits), ac_bits);
        w->put(ac_code(static_cast<uint32_t>(a.run << 4 | category(a.value)), ac_bits), ac_bits);
        put_value(w, a.value);
    }
    if (eob) w->put(ac_code(0, ac_bits), ac_bits);
}

// Level (value - 128) of block `block` (row order) of component c in MCU m.
using LEVEL_OF = std::function<int(int m, int c, int block)>;

struct LAYOUT {
    const char *name;
    int w, h;
    std::vector<FRAME_COMPONENT> comps;
};
int mcu_size(const LAYOUT &l, bool across) {
    int largest = 1;
    if (l.comps.size() > 1)
        for (const FRAME_COMPONENT &c : l.comps) largest = std::max(largest, across ? c.h : c.v);
    return 8 * largest;
}
int mcus_across(const LAYOUT &l) { return (l.w + mcu_size(l, true) - 1) / mcu_size(l, true); }
int mcus_down(const LAYOUT &l) { return (l.h + mcu_size(l, false) - 1) / mcu_size(l, false); }

// The scan data of a picture of DC-only blocks (quantiser 8: each block
// decodes to 128 + its level exactly); `restart` MCUs an interval, with
// RST markers numbered from `first_rst`.
BYTES dc_only_scan(const LAYOUT &l, const LEVEL_OF &level, int restart = 0, int first_rst = 0) {
    BIT_WRITER w;
    BYTES scan;
    std::vector<int> predictor(l.comps.size(), 0);
    int total = mcus_across(l) * mcus_down(l), rst = first_rst;
    for (int m = 0; m < total; m++) {
        for (size_t c = 0; c < l.comps.size(); c++) {
            int blocks = l.comps.size() == 1 ? 1 : l.comps[c].h * l.comps[c].v;
            for (int b = 0; b < blocks; b++) {
                int v = level(m, static_cast<int>(c), b);
                put_block(&w, v - predictor[c]);
                predictor[c] = v;
            }
        }
        if (restart && (m + 1) % restart == 0 && m + 1 < total) {
            scan += w.finish() + BYTES{'\xFF', static_cast<char>(0xD0 + rst++ % 8)};
            w = BIT_WRITER{};
            std::fill(predictor.begin(), predictor.end(), 0);
        }
    }
    return scan + w.finish();
}

// The header of a built file: quantiser 8 (table 0), the standard tables as 0 for every component.
BYTES header(const LAYOUT &l, int restart = 0) {
    BYTES h = SOI_MARK + dqt(0, 8) + sof(l.w, l.h, l.comps) + dc_table() + ac_table();
    if (restart) h += segment(0xDD, be16(static_cast<uint32_t>(restart)));
    return h + sos(std::vector<uint8_t>(l.comps.size(), 0));
}

uint8_t clamp_byte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// The pixels a DC-only picture must give: each pixel takes the level of the
// block its sample comes from, then the JFIF conversion in 16.16 fixed point.
BYTES dc_only_pixels(const LAYOUT &l, const LEVEL_OF &level) {
    int mw = mcu_size(l, true), mh = mcu_size(l, false);
    BYTES out;
    for (int y = 0; y < l.h; y++)
        for (int x = 0; x < l.w; x++) {
            int m = (y / mh) * mcus_across(l) + x / mw, value[3];
            for (size_t c = 0; c < l.comps.size(); c++) {
                int h = l.comps.size() == 1 ? 1 : l.comps[c].h, v = l.comps.size() == 1 ? 1 : l.comps[c].v;
                int i = (x % mw) * h / mw, j = (y % mh) * v / mh;
                value[c] = 128 + level(m, static_cast<int>(c), j * h + i);
            }
            if (l.comps.size() == 1) {
                out.append(3, static_cast<char>(value[0]));
                continue;
            }
            int luma = value[0], cb = value[1], cr = value[2];
            out += static_cast<char>(clamp_byte(luma + (((cr - 128) * 91881) >> 16)));
            out += static_cast<char>(clamp_byte(luma - ((cb * 22554 + cr * 46802 - 8877568) >> 16)));
            out += static_cast<char>(clamp_byte(luma + (((cb - 128) * 116130) >> 16)));
        }
    return out;
}

int varied_level(int m, int c, int b) { return (m * 37 + c * 91 + b * 53) % 256 - 128; }

const std::vector<LAYOUT> &layouts() {
    static const std::vector<LAYOUT> all = {
        {"4:4:4", 16, 8, {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}}},
        {"4:2:0, partial MCUs", 33, 17, {{2, 2, 0}, {1, 1, 0}, {1, 1, 0}}},
        {"4:2:2", 24, 9, {{2, 1, 0}, {1, 1, 0}, {1, 1, 0}}},
        {"chroma 1x2", 16, 16, {{1, 2, 0}, {1, 1, 0}, {1, 1, 0}}},
        {"luma 4x4, chroma 2x1", 40, 40, {{4, 4, 0}, {2, 1, 0}, {1, 1, 0}}},
        {"grey", 20, 10, {{1, 1, 0}}},
        {"grey with sampling 2x2 (one block a unit)", 20, 10, {{2, 2, 0}}},
    };
    return all;
}

TEST_F(JpgTest, DcOnlyPicturesAreExactInEveryPixel) {
    const LEVEL_OF levels[] = {
        varied_level, [](int, int, int) { return 127; },  // white: every channel clamps at 255
        [](int, int, int) { return -128; },               // black
        [](int m, int c, int) { return c == 0  ? 0
                                       : m % 2 ? 127
                                               : -128; },  // saturated chroma clamps
    };
    for (const LAYOUT &l : layouts()) {
        SCOPED_TRACE(l.name);
        for (const LEVEL_OF &level : levels) {
            int w = 0, h = 0;
            BYTES ours = load("dc.jpg", header(l) + dc_only_scan(l, level) + EOI_MARK, &w, &h);
            EXPECT_EQ(w, l.w);
            EXPECT_EQ(h, l.h);
            EXPECT_EQ(ours, dc_only_pixels(l, level));
        }
    }
    EXPECT_TRUE(messages().empty());
}

// A restart interval of 4 with 10 MCUs has markers after MCUs 4 and 8 only;
// their numbers are not compared; fill bytes may stand before any marker.
TEST_F(JpgTest, RestartsFindTheNextMarkerAndResetThePredictors) {
    const LAYOUT l{"10 MCUs", 80, 8, {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}}};
    BYTES expected = dc_only_pixels(l, varied_level);
    BYTES scan = dc_only_scan(l, varied_level, 4);
    EXPECT_EQ(std::count(scan.begin(), scan.end(), '\xD0') + std::count(scan.begin(), scan.end(), '\xD1'), 2);
    EXPECT_EQ(load("r.jpg", header(l, 4) + scan + EOI_MARK), expected);
    EXPECT_EQ(load("r.jpg", header(l, 4) + dc_only_scan(l, varied_level, 4, 5) + EOI_MARK), expected);
    BYTES filled = scan;
    for (size_t at = filled.find('\xFF'); at != BYTES::npos; at = filled.find('\xFF', at + 4)) {
        if (filled[at + 1] == '\0') continue;
        filled.insert(at, "\xFF\xFF");
    }
    BYTES head = header(l, 4);
    head.insert(2, "\xFF\xFF\xFF");  // before the DQT
    EXPECT_EQ(load("r.jpg", head + filled + "\xFF\xFF" + EOI_MARK), expected);
    // The same data with the interval unset, or with the markers taken out, is damaged.
    EXPECT_EQ(load("r.jpg", header(l) + scan + EOI_MARK), "");
    BYTES unmarked = scan;
    for (size_t at; (at = unmarked.find("\xFF\xD0")) != BYTES::npos || (at = unmarked.find("\xFF\xD1")) != BYTES::npos;)
        unmarked.erase(at, 2);
    EXPECT_EQ(load("r.jpg", header(l, 4) + unmarked + EOI_MARK), "");

    // The cjpeg fixture with fill bytes before each restart marker.
    BYTES file = fixture("j444_q90_restart4_40x16.jpg"), padded = file;
    for (size_t at = padded.find('\xFF', padded.find("\xFF\xDA") + 2); at != BYTES::npos;
         at = padded.find('\xFF', at + 4)) {
        uint8_t next = static_cast<uint8_t>(padded[at + 1]);
        if (next >= 0xD0 && next <= 0xD7) padded.insert(at, "\xFF\xFF");
    }
    EXPECT_GT(padded.size(), file.size() + 2);
    EXPECT_EQ(load("f.jpg", padded), load("f.jpg", file));
}

// Every valid table works, 256 codes of length 15 and 16 included, and the
// coefficient at position 63 may end a block without EOB.
TEST_F(JpgTest, EveryValidHuffmanTableDecodes) {
    auto file = [](int ac_bits) {
        BIT_WRITER w;
        for (int block = 0; block < 12; block++) {  // 16 x 16 at 4:4:4: 4 MCUs of 3 blocks
            if (block % 2)
                put_block(&w, 1, {{0, -2}, {61, 1}}, ac_bits, false);  // the last coefficient at 63, no EOB
            else
                put_block(&w, block - 5, {{0, 5}, {2, -3}, {20, 2}, {8, -1}}, ac_bits);
        }
        return SOI_MARK + dqt(0, 8) + sof(16, 16, {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}}) + dc_table() +
               ac_table(0, ac_bits) + sos({0, 0, 0}) + w.finish() + EOI_MARK;
    };
    BYTES a = load("a.jpg", file(8)), b = load("b.jpg", file(16));
    ASSERT_EQ(a.size(), 16u * 16 * 3);
    EXPECT_EQ(a, b);
    EXPECT_NE(a.find_first_not_of(a[0]), BYTES::npos);
    if (!find_tool({"djpeg"}).empty()) {  // the built files are sound JPEG
        EXPECT_LE(compare(b, reference("b.jpg", "-dct int -nosmooth")).max, 3);
    }
}

// Every level of fast paths the processor has (32-bit SSE2 or AVX2
// transform, combined Huffman look-up, SSE2 colour conversion) gives the
// plain path's bytes: the fixtures, pictures of
// noise and shading made by cjpeg at every sampling the fast paths take and
// at quality 100 (whose blocks leave the 32-bit bounds and fall back), and a
// built file of coefficients far outside them.
TEST_F(JpgTest, FastPathsGiveThePlainPathsBytes) {
    const int best = jx_jpg_set_fast_paths(99);
    std::printf("fast paths of this processor: level %d\n", best);
    auto both_ways = [best](const std::string &what, const BYTES &file) {
        SCOPED_TRACE(what);
        jx_jpg_set_fast_paths(0);
        BYTES plain = load("both.jpg", file);
        EXPECT_FALSE(plain.empty());
        for (int level = 1; level <= best; level++) {
            SCOPED_TRACE(level);
            jx_jpg_set_fast_paths(level);
            EXPECT_TRUE(load("both.jpg", file) == plain);
        }
        jx_jpg_set_fast_paths(best);
    };
    for (const char *name : {"j444_q90_13x11.jpg", "j420_q90_33x19.jpg", "j422_q75_13x11.jpg", "j420_q50_13x11.jpg",
                             "j311_q90_33x19.jpg", "j444_q90_restart4_40x16.jpg", "j420_q85_restart_33x19.jpg",
                             "j444_q100_16x16.jpg", "jgrey_q90_13x11.jpg", "jflat_q90_24x16.jpg"})
        both_ways(name, fixture(name));

    BIT_WRITER w;
    for (int block = 0; block < 12; block++)
        put_block(&w, block % 2 ? 2000 : -1900, {{0, 1023}, {1, -1023}, {3, 511}, {40, -700}});
    both_ways("wide.jpg", SOI_MARK + dqt(0, 255) + sof(16, 16, {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}}) + dc_table() +
                              ac_table() + sos({0, 0, 0}) + w.finish() + EOI_MARK);

    // Blocks whose every coefficient stands at the narrow bounds, one either
    // side or on them (quantiser 1: scaled values of 2^19 for the AC terms
    // and about 2^22 for DC), or at 2 and 4 times them (blocks the narrow
    // path hands back), with random, equal and alternating signs.
    BIT_WRITER edge;
    uint32_t random = 7;
    // DC levels in steps below 2048 (the built DC table's categories).
    const int dc_levels[] = {-100, 1900, 3900, 4091, 4093, 2100, 100, -1900, -3900, -4092, -4094, -2100};
    for (int block = 0, dc = 0; block < 192; block++) {
        std::vector<AC> ac;
        for (int k = 1; k < 64; k++) {
            int u = 0, v = 0;  // the zig-zag position k in frequencies
            for (int d = 0, n = 0; n <= k; d++)
                for (int i = 0; i <= d && n <= k; i++, n++) {
                    u = d % 2 ? i : d - i;
                    v = d - u;
                }
            auto scale = [](int f) { return f ? 1 / std::cos(f * 3.14159265358979 / 16) : 1.0; };
            random = random * 1664525u + 1013904223u;
            int times = block % 8 < 6 ? 1 : block % 8 == 6 ? 2 : 4;
            int bound = static_cast<int>(times * 512 / (scale(u) * scale(v))) + static_cast<int>(random >> 30) % 3 - 1;
            int sign = block % 3 == 0 ? 1 : block % 3 == 1 ? (k % 2 ? 1 : -1) : (random >> 20) % 2 ? 1 : -1;
            ac.push_back({0, sign * std::max(bound, 1)});
        }
        int level = dc_levels[block % 12];
        put_block(&edge, level - dc, ac, 8, false);
        dc = level;
    }
    both_ways("bounds.jpg", SOI_MARK + dqt(0, 1) + sof(64, 64, {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}}) + dc_table() +
                                ac_table() + sos({0, 0, 0}) + edge.finish() + EOI_MARK);

    std::string cjpeg = find_tool({"cjpeg"});
    if (cjpeg.empty()) GTEST_SKIP() << "reference tool not found: cjpeg (libjpeg-turbo-progs)";
    const int width = 83, height = 61;
    BYTES ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    uint32_t noise = 25;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            for (int c = 0; c < 3; c++) {
                noise = noise * 1664525u + 1013904223u;
                int edge = (x * x + y * y < 1600) ? 120 : 0, shade = (x * 3 + y * (c + 1)) % 256 / 2;
                ppm += static_cast<char>(clamp_byte(shade + edge - 10 + static_cast<int>(noise >> 27)));
            }
    write_file("noise.ppm", ppm);
    for (const char *options : {"-quality 90 -sample 2x2", "-quality 90 -sample 2x1", "-quality 75 -sample 1x1",
                                "-quality 100 -sample 1x1", "-quality 100 -sample 2x2", "-quality 30 -sample 1x2",
                                "-quality 90 -sample 4x1 -restart 2b", "-quality 90 -grayscale"}) {
        ASSERT_TRUE(run(cjpeg + " " + options + " -outfile noise.jpg noise.ppm")) << options;
        both_ways(options, read_file("noise.jpg"));
    }
}

// ---- damaged and hostile files ----

// A sound 4:2:0 file in its parts, for the cases to damage one of them.
struct PARTS {
    BYTES soi, dqt, frame, dc, ac, scan, data, eoi;
    BYTES join() const { return soi + dqt + frame + dc + ac + scan + data + eoi; }
};
const LAYOUT SMALL_420{"4:2:0", 32, 16, {{2, 2, 0}, {1, 1, 0}, {1, 1, 0}}};
PARTS sound_parts() {
    const LAYOUT &l = SMALL_420;
    return {SOI_MARK,   dqt(0, 8),      sof(l.w, l.h, l.comps),        dc_table(),
            ac_table(), sos({0, 0, 0}), dc_only_scan(l, varied_level), EOI_MARK};
}

// The first block's DC (category 0) and then the AC symbols given (8-bit
// codes); enough 0 bits after them (DC 0, EOB) for every other block, so that
// only the symbols can make the file fail.
BYTES ac_symbols(const std::vector<uint32_t> &symbols) {
    BIT_WRITER w;
    w.put(0, 4);
    for (uint32_t symbol : symbols) w.put(symbol, 8);
    return w.finish() + BYTES(64, '\0');
}

TEST_F(JpgTest, DamagedAndHostileFilesAreRefused) {
    ASSERT_EQ(load("sound.jpg", sound_parts().join()), dc_only_pixels(SMALL_420, varied_level));
    const LAYOUT grey_row{"grey", 160, 8, {{1, 1, 0}}};
    struct CASE {
        const char *name;
        std::function<void(PARTS *)> damage;
    } cases[] = {
        {"no FF D8 at the start", [](PARTS *p) { p->soi = "\xFF\xD9"; }},
        {"empty file", [](PARTS *p) { *p = PARTS{}; }},
        {"a scan without SOF0", [](PARTS *p) { p->frame = ""; }},
        {"an extended frame (SOF1)", [](PARTS *p) { p->frame = sof(32, 16, SMALL_420.comps, 0xC1); }},
        {"a second frame", [](PARTS *p) { p->frame += p->frame; }},
        {"a second scan", [](PARTS *p) { p->data += p->scan + p->data; }},
        {"16-bit quantisation table", [](PARTS *p) { p->dqt = dqt(0, 8, 1); }},
        {"quantisation table 3", [](PARTS *p) { p->dqt = dqt(3, 8); }},
        {"the frame names quantisation table 3",
         [](PARTS *p) {
             p->frame = sof(32, 16, {{2, 2, 3}, {1, 1, 0}, {1, 1, 0}});
         }},
        {"a quantisation table not defined",
         [](PARTS *p) {
             p->frame = sof(32, 16, {{2, 2, 1}, {1, 1, 0}, {1, 1, 0}});
         }},
        {"Huffman table id 15",
         [](PARTS *p) {
             p->dc = dht(0x0F, {0, 0, 0, 12}, dc_table().substr(21));
         }},
        {"Huffman AC table id 15",
         [](PARTS *p) {
             p->ac = dht(0x1F, {0, 0, 0, 12}, dc_table().substr(21));
         }},
        {"Huffman class 2",
         [](PARTS *p) {
             p->ac = dht(0x20, {0, 0, 0, 12}, dc_table().substr(21));
         }},
        {"Huffman counts above 256",
         [](PARTS *p) {
             p->ac = dht(0x10, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 255}, BYTES(257, 'a'));
         }},
        {"three codes of length 1", [](PARTS *p) { p->dc = dht(0x00, {3}, "\x00\x01\x02"); }},
        {"codes past their length",
         [](PARTS *p) {
             p->dc = dht(0x00, {1, 3}, "\x00\x01\x02\x03");
         }},
        {"symbols past the segment",
         [](PARTS *p) {
             p->dc = dht(0x00, {0, 0, 0, 12}, "\x00\x01\x02");
         }},
        {"a DHT cut inside its counts", [](PARTS *p) { p->dc = segment(0xC4, BYTES("\x00\x01\x02", 3)); }},
        {"the scan names an AC table not defined",
         [](PARTS *p) {
             p->scan = sos({0, 0x01, 0});
         }},
        {"the scan names Huffman table 4",
         [](PARTS *p) {
             p->scan = sos({0, 0x40, 0});
         }},
        {"4 components",
         [](PARTS *p) {
             p->frame = sof(32, 16, {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}});
         }},
        {"2 components",
         [](PARTS *p) {
             p->frame = sof(32, 16, {{1, 1, 0}, {1, 1, 0}});
         }},
        {"0 components", [](PARTS *p) { p->frame = sof(32, 16, {}); }},
        {"H = 0",
         [](PARTS *p) {
             p->frame = sof(32, 16, {{0, 2, 0}, {1, 1, 0}, {1, 1, 0}});
         }},
        {"V = 0",
         [](PARTS *p) {
             p->frame = sof(32, 16, {{2, 2, 0}, {1, 0, 0}, {1, 1, 0}});
         }},
        {"H = 5",
         [](PARTS *p) {
             p->frame = sof(32, 16, {{5, 1, 0}, {1, 1, 0}, {1, 1, 0}});
         }},
        {"width 0", [](PARTS *p) { p->frame = sof(0, 16, SMALL_420.comps); }},
        {"height 0", [](PARTS *p) { p->frame = sof(32, 0, SMALL_420.comps); }},
        {"width 32768", [](PARTS *p) { p->frame = sof(32768, 16, SMALL_420.comps); }},
        {"height 65535", [](PARTS *p) { p->frame = sof(32, 65535, SMALL_420.comps); }},
        {"a frame shorter than its components",
         [](PARTS *p) {
             p->frame = p->frame.substr(0, 10);
             p->frame[3] = 8;
         }},
        {"segment length 0", [](PARTS *p) { p->dqt = BYTES("\xFF\xE0\x00\x00", 4) + p->dqt; }},
        {"segment length 1", [](PARTS *p) { p->dqt = BYTES("\xFF\xE0\x00\x01", 4) + p->dqt; }},
        {"one scan component of three", [](PARTS *p) { p->scan = sos({0}); }},
        {"an AC run past 63",
         [](PARTS *p) {
             p->data = ac_symbols({0xF0, 0xF0, 0xF0, 0xF1, 0x00});
         }},
        {"ZRL past 63",
         [](PARTS *p) {
             p->data = ac_symbols({0xF0, 0xF0, 0xF0, 0xF0});
         }},
        {"a bit pattern that is no code", [](PARTS *p) { p->data = BYTES("\xC0", 1) + BYTES(64, '\0'); }},
        {"DC category 16",
         [](PARTS *p) {
             BYTES symbols = dc_table().substr(21) + "\x10";
             p->dc = dht(0x00, {0, 0, 0, 13}, symbols);
             p->data = BYTES("\xC0", 1) + BYTES(64, '\0');
         }},
        {"a DC value outside 16 bits",
         [&grey_row](PARTS *p) {
             p->frame = sof(grey_row.w, grey_row.h, grey_row.comps);
             p->scan = sos({0});
             p->data = dc_only_scan(grey_row, [](int m, int, int) { return 2047 * (m + 1); });
         }},
        {"no scan data", [](PARTS *p) { p->data = ""; }},
        {"no scan data and no EOI", [](PARTS *p) { p->data = p->eoi = ""; }},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.name);
        PARTS p = sound_parts();
        c.damage(&p);
        EXPECT_EQ(load("bad.jpg", p.join()), "");
    }
    EXPECT_EQ(load("progressive.jpg", fixture("jprogressive_13x11.jpg")), "");
    EXPECT_TRUE(messages().empty());
}

// A scan whose data ends early is refused wherever the file is cut; a
// complete scan without the EOI after it is a picture. Every extension loads.
TEST_F(JpgTest, CutFilesAreRefusedUntilTheScanIsComplete) {
    for (const char *name : {"j420_q90_33x19.jpg", "j420_q85_restart_33x19.jpg"}) {
        SCOPED_TRACE(name);
        BYTES file = fixture(name), whole = load("whole.jpg", file);
        ASSERT_FALSE(whole.empty());
        int accepted = 0;
        for (size_t n = 0; n + 2 < file.size(); n++) accepted += !load("cut.jpg", file.substr(0, n)).empty();
        EXPECT_EQ(accepted, 0);
        EXPECT_EQ(load("no_eoi.jpg", file.substr(0, file.size() - 2)), whole);
        EXPECT_EQ(load("trailing.jpg", file + "garbage\xFF"), whole);
        for (const char *other : {"Photo.JPEG", "x.jpe", "Y.JPG"}) EXPECT_EQ(load(other, file), whole);
    }
    EXPECT_TRUE(messages().empty());
}

}  // namespace
