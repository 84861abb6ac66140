/*
 * Gives the picture tests their surroundings, their byte-level views of a bitmap and a second
 * opinion on PNG. The fixture resets the engine's global display state before and after a test, so
 * nothing set by one test reaches the next. PNG files start as a sample array: one path packs it
 * into plain rows to compare with, the other packs, filters, compresses and wraps the same samples
 * into a file. libpng, where built in, decodes such a file independently.
 */
#include "picture_fixture.h"

#include <zlib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "engine/bitmap/jx_palette.h"
#include "engine/display_state/dsp_state.h"

#ifdef JX_HAVE_LIBPNG
#include <png.h>
#endif

namespace fs = std::filesystem;

std::string find_tool(std::initializer_list<const char *> names) {
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    // Added last, so PATH entries win. With PATH unset this leaves an empty first entry, which the
    // loop skips.
    dirs += ":/usr/bin:/bin";
    // Name order outranks directory order: the whole path is searched for the first name before
    // the second is tried.
    for (const char *name : names) {
        size_t start = 0;
        while (start <= dirs.size()) {
            size_t end = dirs.find(':', start);
            if (end == std::string::npos) end = dirs.size();
            std::string dir = dirs.substr(start, end - start);
            start = end + 1;
            if (dir.empty()) continue;
            fs::path candidate = fs::path(dir) / name;
            std::error_code ec;
            // The error_code overload makes an unreadable directory count as not found instead of
            // throwing.
            if (fs::is_regular_file(candidate, ec)) return candidate.string();
        }
    }
    return "";
}

std::string imagemagick() { return find_tool({"magick", "convert-im6.q16", "convert-im6", "convert"}); }

std::string python_pil() {
    static int known = -1;
    // -1 means not probed yet; the result becomes 0 or 1, so the interpreter is started for this
    // check only once per process.
    if (known < 0) known = run("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1");
    return known ? "/usr/bin/python3" : "";
}

bool run(const std::string &command) {
    int status = std::system(command.c_str());
    return status == 0;
}

BYTES read_file(const std::string &name) {
    BYTES bytes;
    jx_test_read_file(name, &bytes);
    return bytes;
}

void write_file(const std::string &name, const BYTES &bytes) { jx_test_write_file(".", name, bytes); }

bool file_exists(const std::string &name) {
    std::error_code ec;
    return fs::exists(name, ec);
}

static void start_of_program_state() {
    jx_dsp_palette = nullptr;
    jx_dsp_format16 = {5, 5, 5, 7, 2, -3};
    jx_dsp_key_color16 = 0x7C1F;
    jx_dsp_3d_running = 0;
    jx_dsp_3d_slots = jx_dsp_3d_defaults;
    jx_dsp_debug = jx_dsp_video_debug = 0;
}

void PicturesTest::SetUp() {
    dir = std::make_unique<JX_TEMP_DIR>(JX_TEMP_DIR_DEFAULT | JX_TEMP_DIR_CHDIR);
    boxes = std::make_unique<JX_MESSAGE_RECORDER>();
    start_of_program_state();
}

void PicturesTest::TearDown() {
    // Teardown undoes SetUp in reverse: engine state first, then the recorder, and the temporary
    // folder last.
    jx_pal_grayscale_destroy();
    start_of_program_state();
    boxes.reset();
    dir.reset();
}

std::vector<std::string> PicturesTest::messages() const {
    std::vector<std::string> texts;
    for (const JX_RECORDED_MESSAGE &m : boxes->messages) texts.push_back(m.text);
    return texts;
}

BYTES pixels_of(const JX_BITMAP &b) {
    if (!jx_bit_has_pixels(&b)) return "";
    // Depths 1 and 2 round up to whole bytes: 13 pixels at 1 bit take (13 + 7) / 8 = 2 bytes.
    size_t row =
        b.depth == 1 || b.depth == 2 ? (static_cast<size_t>(b.w) * b.depth + 7) / 8 : jx_bit_row_bytes(b.depth, b.w);
    if (b.depth == 48 || b.depth == 64) row = static_cast<size_t>(b.w) * b.depth / 8;
    return BYTES(reinterpret_cast<const char *>(b.pixels), row * static_cast<size_t>(b.h));
}

BYTES palette_color(const JX_BITMAP &b, int i) {
    // An index past the palette gives no bytes, so rgb_of comes out short and a comparison fails
    // on length.
    if (!b.palette || i >= b.palette->count) return "";
    return BYTES(reinterpret_cast<const char *>(b.palette->colors) + 3 * i, 3);
}

BYTES rgb_of(const JX_BITMAP &b) {
    BYTES out;
    size_t row = jx_bit_row_bytes(b.depth, b.w);
    for (int y = 0; y < b.h; y++) {
        const uint8_t *r = b.pixels + row * static_cast<size_t>(y);
        for (int x = 0; x < b.w; x++) {
            switch (b.depth) {
                // Two pixels share a byte, the even column in the high four bits.
                case 4: out += palette_color(b, x % 2 ? r[x / 2] & 15 : r[x / 2] >> 4); break;
                case 8: out += palette_color(b, r[x]); break;
                case 15: {
                    // The low byte comes first; red is in bits 10 to 14, so c = 0 shifts by 10.
                    uint16_t v = static_cast<uint16_t>(r[2 * x] | r[2 * x + 1] << 8);
                    for (int c = 0; c < 3; c++) {
                        uint32_t five = (v >> (10 - 5 * c)) & 31;
                        // Repeating the top bits in the low ones spans the full range: 31 becomes
                        // 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
                        out += static_cast<char>(five << 3 | five >> 2);
                    }
                    break;
                }
                case 24: out.append(reinterpret_cast<const char *>(r + 3 * x), 3); break;
                // The fourth byte of each pixel is dropped; pixels_of keeps it.
                case 32: out.append(reinterpret_cast<const char *>(r + 4 * x), 3); break;
                default: break;
            }
        }
    }
    return out;
}

// ---- PNG writer ----

static int channels(int color_type) {
    // Indexed by PNG colour type; 1 and 5 are not valid types and give 0 channels.
    static const int table[7] = {1, 0, 3, 1, 2, 0, 4};
    return color_type >= 0 && color_type <= 6 ? table[color_type] : 0;
}

std::vector<uint16_t> png_samples(const PNG_PICTURE &s, uint32_t seed) {
    // The standard fixes this generator's output, so a seed gives the same samples on every
    // platform.
    std::mt19937 random(seed);
    std::vector<uint16_t> v(static_cast<size_t>(s.w) * s.h * channels(s.color_type));
    // Palette samples stay below the number of PLTE entries png_file writes, so every index has a
    // colour. At depth 16 the limit is 65536, which needs the 32-bit type.
    uint32_t limit = s.color_type == 3 ? (s.plte_colors ? s.plte_colors : 1u << s.bit_depth) : 1u << s.bit_depth;
    for (uint16_t &x : v) x = static_cast<uint16_t>(random() % limit);
    return v;
}

// Packs the samples of columns x0, x0 + dx, ... of row y into PNG's row bytes.
static BYTES pack_row(const PNG_PICTURE &s, const std::vector<uint16_t> &v, int y, int x0, int dx) {
    int ch = channels(s.color_type), bits = s.bit_depth;
    std::vector<uint8_t> row;
    uint32_t acc = 0, filled = 0;
    for (int x = x0; x < s.w; x += dx) {
        for (int c = 0; c < ch; c++) {
            // Indexes the full picture even when dx skips columns, so interlaced passes pick from
            // the same array.
            uint16_t sample = v[(static_cast<size_t>(y) * s.w + x) * ch + c];
            if (bits == 16) {
                row.push_back(static_cast<uint8_t>(sample >> 8));
                row.push_back(static_cast<uint8_t>(sample));
            } else if (bits == 8) {
                row.push_back(static_cast<uint8_t>(sample));
            } else {
                // Depths 1, 2 and 4 divide 8, so a sample never straddles two bytes. At depth 4,
                // samples 3 and 10 give 0x3A.
                acc = acc << bits | sample;
                filled += bits;
                if (filled == 8) row.push_back(static_cast<uint8_t>(acc)), acc = 0, filled = 0;
            }
        }
    }
    // A partial last byte is filled from the top: 1-bit samples 1, 0, 1 give 5 << 5 = 0xA0. The
    // next row starts on a fresh byte.
    if (filled) row.push_back(static_cast<uint8_t>(acc << (8 - filled)));
    return BYTES(row.begin(), row.end());
}

BYTES png_rows(const PNG_PICTURE &s, const std::vector<uint16_t> &samples) {
    BYTES out;
    // Ignores s.interlace: the result is in picture order, as a decoder returns it after
    // deinterlacing.
    for (int y = 0; y < s.h; y++) out += pack_row(s, samples, y, 0, 1);
    return out;
}

static uint8_t paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    // Ties go to a, then b, and a decoder must break them the same way. For a = 10, b = 20, c =
    // 15, p is 15 and c wins with distance 0.
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// One row filtered with type f against the previous raw row (zeros for none).
static BYTES filter_row(const BYTES &raw, const BYTES &prev, int f, size_t d) {
    BYTES out(1, static_cast<char>(f));
    for (size_t i = 0; i < raw.size(); i++) {
        // The casts matter where char is signed: a byte of 200 must count as 200, not -56.
        int a = i >= d ? static_cast<uint8_t>(raw[i - d]) : 0, b = prev.empty() ? 0 : static_cast<uint8_t>(prev[i]);
        int c = i >= d && !prev.empty() ? static_cast<uint8_t>(prev[i - d]) : 0;
        // The average is taken in int, so 200 and 100 give 150 with no wrap at 8 bits.
        int predictor = f == 1 ? a : f == 2 ? b : f == 3 ? (a + b) / 2 : f == 4 ? paeth(a, b, c) : 0;
        // The difference is kept modulo 256: raw 3 less predictor 5 is stored as 254.
        out += static_cast<char>(static_cast<uint8_t>(raw[i]) - predictor);
    }
    return out;
}

BYTES be32_bytes(uint32_t v) {
    BYTES b(4, 0);
    for (int i = 0; i < 4; i++) b[i] = static_cast<char>(v >> (24 - 8 * i));
    return b;
}

BYTES png_chunk(const char *type, const BYTES &data) {
    // The CRC covers type and data, while the length written in front counts the data alone.
    BYTES body = BYTES(type, 4) + data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(body.data()), static_cast<uInt>(body.size()));
    return be32_bytes(static_cast<uint32_t>(data.size())) + body + be32_bytes(static_cast<uint32_t>(crc));
}

// Fields are written unchecked, so a caller can also make headers that break the format.
BYTES png_ihdr(uint32_t w, uint32_t h, int depth, int color_type, int interlace, int filter_method) {
    BYTES d = be32_bytes(w) + be32_bytes(h);
    d += static_cast<char>(depth);
    d += static_cast<char>(color_type);
    d += '\0';
    d += static_cast<char>(filter_method);
    d += static_cast<char>(interlace);
    return png_chunk("IHDR", d);
}

BYTES zlib_compress(const BYTES &raw) {
    // compressBound gives the worst case; compress2 then sets size to the bytes used, and the
    // buffer is cut to that.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    BYTES out(size, 0);
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(raw.data()),
              static_cast<uLong>(raw.size()), 9);
    out.resize(size);
    return out;
}

BYTES png_file(const PNG_PICTURE &s, const std::vector<uint16_t> &samples, const BYTES &extra) {
    // Each pass is first column, column step, first row, row step, in the order of add_pass's
    // parameters.
    static const int adam7[7][4] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                                    {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};
    // Filters look back one whole pixel, but at least one byte: 1-bit grey gives 1, 16-bit RGBA
    // gives 8.
    size_t d = static_cast<size_t>((channels(s.color_type) * s.bit_depth + 7) / 8);
    BYTES raw;
    int row_number = 0;
    auto add_pass = [&](int x0, int dx, int y0, int dy) {
        // A pass without columns must add nothing, not even filter bytes. At width 4 the second
        // pass, starting at column 4, is left out.
        if (x0 >= s.w) return;
        // Starts empty in each pass, because a pass's first row is filtered against zeros, not
        // against the pass before.
        BYTES prev;
        for (int y = y0; y < s.h; y += dy) {
            BYTES row = pack_row(s, samples, y, x0, dx);
            // The count runs on across passes, so even passes of a single row get different
            // filters.
            int f = s.filter >= 0 ? s.filter : row_number % 5;
            row_number++;
            raw += filter_row(row, prev, f, d);
            // Prediction uses the unfiltered row above, so the raw bytes are kept.
            prev = row;
        }
    };
    if (s.interlace)
        for (const auto &p : adam7) add_pass(p[0], p[1], p[2], p[3]);
    else
        add_pass(0, 1, 0, 1);
    BYTES file("\x89PNG\r\n\x1a\n", 8);
    file += png_ihdr(static_cast<uint32_t>(s.w), static_cast<uint32_t>(s.h), s.bit_depth, s.color_type, s.interlace);
    file += extra;
    if (s.color_type == 3 && s.plte) {
        int n = s.plte_colors ? s.plte_colors : 1 << s.bit_depth;
        BYTES plte;
        for (int i = 0; i < n; i++) {
            // Values wrap at 256: entry 7 is 3, 248, 82. Green differs for every index up to 255,
            // so a wrong index shows as a wrong colour.
            plte += static_cast<char>(i * 37);
            plte += static_cast<char>(255 - i);
            plte += static_cast<char>(i * 11 + 5);
        }
        file += png_chunk("PLTE", plte);
    }
    BYTES z = zlib_compress(raw);
    // Several IDAT chunks, so that the reader's chunk joining is exercised.
    for (size_t at = 0; at < z.size(); at += 7) file += png_chunk("IDAT", z.substr(at, 7));
    file += png_chunk("IEND", "");
    return file;
}

// ---- libpng as the reference ----

#ifdef JX_HAVE_LIBPNG
bool libpng_available() { return true; }

bool libpng_rows(const std::string &name, BYTES *rows, int *w, int *h, int *bits_per_pixel) {
    FILE *f = std::fopen(name.c_str(), "rb");
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Held through pointers set before setjmp: a libpng error jumps back past later code, and
    // these values are still valid for the deletes below.
    std::vector<png_bytep> *pointers = new std::vector<png_bytep>();
    std::vector<uint8_t> *data = new std::vector<uint8_t>();
    bool ok = false;
    // setjmp gives 0 at first; a libpng error returns here with nonzero, skipping to the cleanup
    // with ok still false.
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_read_info(png, info);
        // Must come before png_read_update_info; it lets png_read_image run all the passes and
        // deliver full rows.
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
        size_t row = png_get_rowbytes(png, info);
        data->assign(row * height, 0);
        pointers->resize(height);
        // The pointers lead into data, which must not be resized until the image is read.
        for (png_uint_32 y = 0; y < height; y++) (*pointers)[y] = data->data() + row * y;
        png_read_image(png, pointers->data());
        *w = static_cast<int>(width);
        *h = static_cast<int>(height);
        *bits_per_pixel = png_get_bit_depth(png, info) * png_get_channels(png, info);
        // Outputs are set only after the whole image is read, so a refused file leaves them
        // untouched.
        rows->assign(data->begin(), data->end());
        ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    delete pointers;
    delete data;
    std::fclose(f);
    return ok;
}
#else
bool libpng_available() { return false; }
bool libpng_rows(const std::string &, BYTES *, int *, int *, int *) { return false; }
#endif
