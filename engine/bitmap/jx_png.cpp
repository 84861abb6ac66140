// PNG reader on zlib.
#include "engine/bitmap/jx_png.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/bitmap/jx_palette.h"
#include "engine/core/jx_bytes.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_mem.h"

namespace {

// Width and height of 4 bytes each, then five single bytes: bit depth, colour type, compression,
// filter and interlace.
constexpr size_t IHDR_SIZE = 13;
constexpr uint32_t MAX_CHUNK_LENGTH = 0x7FFFFFFFu;
constexpr uint32_t INFLATE_STEP = 16384;  // the inflate buffer grows in multiples of this
constexpr uint32_t FIRST_CAPACITY = 64 * INFLATE_STEP;
constexpr int PALETTE_MAX = 256;

// First column and column step, first row and row step of a pass. The second entry, {4, 8, 0, 8},
// covers columns 4, 12, 20 and so on of rows 0, 8, 16 and so on.
struct ADAM7_PASS {
    int32_t x0, dx, y0, dy;
};
constexpr ADAM7_PASS adam7[7] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                                 {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};

// The state of one load.
struct PNG_LOAD {
    JX_FILE *file;
    int64_t left;  // bytes of the file not read yet
    uint32_t options;
    int have_header;
    uint8_t bit_depth, color_type, interlace;
    JX_PNG_INFO info;
    JX_PALETTE *palette;
    z_stream zs;
    int z_ready;   // inflateInit_ succeeded
    int z_done;    // stream ended, failed, or the picture is complete
    int z_failed;  // zlib reported damaged data
    int idat_seen;
    uint8_t *inflated;
    uint32_t capacity;
    size_t filled;
    size_t needed;  // inflated bytes the picture needs
};

// These two match zlib's allocator signatures; the unnamed first argument is zlib's opaque
// pointer, not needed here.
voidpf z_alloc(voidpf, uInt items, uInt size) { return jx_mem_calloc(items, size); }
void z_free(voidpf, voidpf address) { jx_mem_free(address); }

// Rounds up to whole bytes, as each PNG row starts on a byte boundary: 10 pixels of 1 bit take (10
// + 7) / 8 = 2 bytes.
size_t row_bytes(size_t pixels, size_t bits_per_pixel) { return (pixels * bits_per_pixel + 7) / 8; }

// Pixels and rows of Adam7 pass p for a w x h picture.
void pass_size(int p, size_t w, size_t h, size_t *pw, size_t *ph) {
    // Counts the columns x0, x0 + dx, ... below w: for w = 10 and the second pass, (10 - 4 + 7) /
    // 8 = 1, column 4 alone. The comparison with x0 keeps the unsigned subtraction from wrapping
    // when the picture is narrower than the pass's first column; rows work the same way.
    const ADAM7_PASS &a = adam7[p];
    *pw = w > static_cast<size_t>(a.x0) ? (w - a.x0 + a.dx - 1) / a.dx : 0;
    *ph = h > static_cast<size_t>(a.y0) ? (h - a.y0 + a.dy - 1) / a.dy : 0;
}

int channels_of(uint8_t color_type) {
    switch (color_type) {
        case 0: return 1;
        case 2: return 3;
        // A palette picture stores one index per pixel, not three samples.
        case 3: return 1;
        case 4: return 2;
        case 6: return 4;
        default: return 0;
    }
}

// 1 for a colour type and bit depth that PNG allows and the engine can carry.
int format_ok(uint8_t color_type, uint8_t bit_depth) {
    switch (color_type) {
        case 0: return bit_depth == 1 || bit_depth == 2 || bit_depth == 4 || bit_depth == 8;  // 16: depth 16
        case 3: return bit_depth == 1 || bit_depth == 2 || bit_depth == 4 || bit_depth == 8;
        case 2:
        case 6: return bit_depth == 8 || bit_depth == 16;
        default: return 0;  // 4 (grey + alpha) would arrive as depth 16 or 32
    }
}

// Takes the IHDR; 0 when the picture is one this reader refuses.
int take_header(PNG_LOAD *s, const uint8_t *d) {
    uint32_t w = jx_be32(d), h = jx_be32(d + 4);
    s->bit_depth = d[8];
    s->color_type = d[9];
    uint8_t compression = d[10], filter = d[11];
    s->interlace = d[12];
    // Compared as unsigned 32-bit values, before the narrowing to int16_t below could hide a large
    // size.
    if (w < 1 || h < 1 || w > static_cast<uint32_t>(JX_BIT_MAX_SIZE) || h > static_cast<uint32_t>(JX_BIT_MAX_SIZE))
        return 0;
    if (!format_ok(s->color_type, s->bit_depth) || compression != 0 || filter != 0 || s->interlace > 1) return 0;
    JX_PNG_INFO &i = s->info;
    i.width = static_cast<int16_t>(w);
    i.height = static_cast<int16_t>(h);
    i.bit_depth = s->bit_depth;
    i.bits_per_pixel = static_cast<int16_t>(channels_of(s->color_type) * s->bit_depth);
    i.bytes_per_pixel = static_cast<int16_t>((i.bits_per_pixel + 7) / 8);
    i.bytes_per_row = static_cast<int32_t>(row_bytes(w, static_cast<size_t>(i.bits_per_pixel)));
    i.color_type = s->color_type;
    size_t needed = 0, bpp = static_cast<size_t>(i.bits_per_pixel);
    if (s->interlace == 0) {
        // Each stored row has one filter type byte in front: 100 x 50 pixels of 8-bit RGB need 50
        // x (1 + 300) = 15050 bytes.
        needed = static_cast<size_t>(h) * (1 + static_cast<size_t>(i.bytes_per_row));
    } else {
        for (int p = 0; p < 7; p++) {
            size_t pw, ph;
            pass_size(p, w, h, &pw, &ph);
            // An empty pass has no rows in the stream, not even filter bytes. decode_adam7 skips
            // the same passes, and the two must agree or its source pointer would drift.
            if (pw && ph) needed += ph * (1 + row_bytes(pw, bpp));
        }
    }
    // The buffer's capacity is a 32-bit field, so a larger need could not be represented.
    if (needed > UINT32_MAX) return 0;
    s->needed = needed;
    s->have_header = 1;
    return 1;
}

// Makes the palette from the first PLTE (at most 256 colours).
void take_palette(PNG_LOAD *s, const JX_PNG_CHUNK &c) {
    // Only the first PLTE counts, and it must follow the IHDR, since the colour type is unknown
    // before that.
    if (s->palette || !(s->options & 1) || !s->have_header || s->color_type != 3) return;
    // The division drops an incomplete last colour: 10 bytes give 3 colours.
    int32_t count = std::min<int32_t>(static_cast<int32_t>(c.length / 3), PALETTE_MAX);
    if (count < 1) return;
    s->palette = jx_pal_alloc(nullptr, count, JX_PAL_OPT_RGB);
    if (s->palette) memcpy(s->palette->colors, c.data, static_cast<size_t>(count) * 3);
}

// Inflates one IDAT's data behind what is already there, never beyond the
// size the picture needs. 0 when no memory (the load fails).
int take_image_data(PNG_LOAD *s, const JX_PNG_CHUNK &c) {
    s->idat_seen = 1;
    if (s->z_done || c.length == 0) return 1;
    // All IDAT chunks form one zlib stream, so the inflate state carries over and only the input
    // is replaced. The caller frees c.data afterwards, which works because this function returns
    // with the input used up or with z_done set, or else the load fails.
    s->zs.next_in = c.data;
    s->zs.avail_in = c.length;
    while (s->zs.avail_in > 0) {
        // Tested before growing: once filled equals needed the buffer cannot get larger, and
        // inflate would be given no output room.
        if (s->filled == s->needed) {  // the picture is complete: whatever follows is not needed
            s->z_done = 1;
            return 1;
        }
        if (s->filled == s->capacity) {
            // Doubles from 1 MiB and is capped at the need: a picture of 3000000 bytes asks for
            // 1048576, then 2097152, then 3000000.
            size_t grown = s->capacity ? static_cast<size_t>(s->capacity) * 2 : FIRST_CAPACITY;
            grown = std::min(grown, s->needed);
            if (!jx_bit_grow(&s->inflated, &s->capacity, grown, nullptr)) return 0;
        }
        size_t room = std::min<size_t>(s->capacity - s->filled, INFLATE_STEP * 64);
        s->zs.next_out = s->inflated + s->filled;
        s->zs.avail_out = static_cast<uInt>(room);
        int result = inflate(&s->zs, Z_NO_FLUSH);
        // What inflate produced is the room offered less the room left over.
        s->filled += room - s->zs.avail_out;
        if (result == Z_STREAM_END) {
            s->z_done = 1;
            return 1;
        }
        if (result == Z_BUF_ERROR && s->zs.avail_in == 0) return 1;  // wants the next IDAT
        // Z_BUF_ERROR only means that no progress was possible; every other result, a request for
        // a preset dictionary included, counts as damage.
        if (result != Z_OK && result != Z_BUF_ERROR) {
            // Returns 1 even so: the chunk walk goes on without inflating, and jx_png_load refuses
            // the picture afterwards because of z_failed.
            s->z_failed = s->z_done = 1;
            return 1;
        }
    }
    return 1;
}

// Reads the next chunk into c: 1 read, 0 the file ended cleanly, -1 damaged
// (a length beyond the file) or no memory. Chunks this reader does not use
// are skipped without reading their data (c.data stays NULL).
int read_chunk(PNG_LOAD *s, JX_PNG_CHUNK *c) {
    *c = JX_PNG_CHUNK{};
    // Ending exactly between two chunks is accepted, so a missing IEND alone does not refuse a
    // file.
    if (s->left == 0) return 0;
    uint8_t head[8];
    // The smallest chunk is 12 bytes: length, type and CRC of 4 bytes each, with no data.
    if (s->left < 12 || jx_io_fread(head, sizeof head, 1, s->file) != 1) return -1;
    c->length = jx_be32(head);
    memcpy(c->type, head + 4, 4);
    if (c->length > MAX_CHUNK_LENGTH || static_cast<int64_t>(c->length) > s->left - 12) return -1;
    s->left -= 12 + static_cast<int64_t>(c->length);
    // IDAT chunks that come after the inflating has finished are skipped like unknown ones,
    // without allocating their data.
    int used =
        !memcmp(c->type, "IHDR", 4) || !memcmp(c->type, "PLTE", 4) || (!memcmp(c->type, "IDAT", 4) && !s->z_done);
    if (used && c->length > 0) {
        c->data = static_cast<uint8_t *>(jx_mem_malloc(c->length));
        if (!c->data) return -1;
        if (jx_io_fread(c->data, c->length, 1, s->file) != 1) return -1;
    } else if (jx_io_fseek(s->file, c->length, SEEK_CUR) != 0) {
        return -1;
    }
    uint8_t crc[4];
    if (jx_io_fread(crc, sizeof crc, 1, s->file) != 1) return -1;
    c->crc = jx_be32(crc);
    return 1;
}

// Reads every chunk up to IEND or the end of the file; 0 when the file is
// damaged, refused or memory runs out.
int read_chunks(PNG_LOAD *s) {
    for (;;) {
        JX_PNG_CHUNK c;
        int got = read_chunk(s, &c);
        int ok = got >= 0, end = got == 0;
        if (got > 0) {
            if (!memcmp(c.type, "IHDR", 4)) {
                // A repeated IHDR is ignored, which keeps the sizes derived from the first one
                // fixed. The length is tested first, as take_header reads 13 bytes.
                if (!s->have_header) ok = c.length == IHDR_SIZE && take_header(s, c.data);
            } else if (!memcmp(c.type, "PLTE", 4)) {
                take_palette(s, c);
            } else if (!memcmp(c.type, "IDAT", 4)) {
                // Image data before the IHDR is refused, because the needed size is not known yet.
                ok = s->have_header && take_image_data(s, c);
            } else if (!memcmp(c.type, "IEND", 4)) {
                end = 1;
            }
        }
        // Reached on each outcome, also when read_chunk failed after allocating the data, so a
        // chunk never outlives its turn in the loop.
        jx_mem_free(c.data);
        if (!ok) return 0;
        if (end) return 1;
    }
}

// The distances of the prediction a + b - c from a, b and c, simplified. For a = 100, b = 50, c =
// 60 they are 10, 40 and 30, so a is taken; ties prefer a, then b.
uint8_t paeth(int a, int b, int c) {
    int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Unfilters n bytes of `in` into `out` against the unfiltered row above
// (`prev`, NULL for none), with filter distance d. Unknown types copy.
void unfilter(uint8_t *out, const uint8_t *in, const uint8_t *prev, size_t n, size_t d, uint8_t type) {
    // The first d bytes belong to the first pixel, which has no left neighbour, so they are
    // handled apart from the rest.
    size_t head = std::min(d, n);
    switch (type) {
        case 1:
            memcpy(out, in, head);
            // Must run forwards, since out[i - d] has to be unfiltered already. Sums wrap modulo
            // 256: 200 + 100 gives 44.
            for (size_t i = d; i < n; i++) out[i] = static_cast<uint8_t>(in[i] + out[i - d]);
            return;
        case 2:
            if (!prev) break;
            for (size_t i = 0; i < n; i++) out[i] = static_cast<uint8_t>(in[i] + prev[i]);
            return;
        case 3:
            if (!prev) {
                memcpy(out, in, head);
                for (size_t i = d; i < n; i++) out[i] = static_cast<uint8_t>(in[i] + (out[i - d] >> 1));
                return;
            }
            for (size_t i = 0; i < head; i++) out[i] = static_cast<uint8_t>(in[i] + (prev[i] >> 1));
            // The sum is formed as an int and keeps its ninth bit: (255 + 255) >> 1 is 255.
            for (size_t i = d; i < n; i++) out[i] = static_cast<uint8_t>(in[i] + ((out[i - d] + prev[i]) >> 1));
            return;
        case 4:
            if (!prev) {
                memcpy(out, in, head);
                // With no row above, the predictor sees b = c = 0 and picks the left byte, so this
                // equals filter type 1.
                for (size_t i = d; i < n; i++) out[i] = static_cast<uint8_t>(in[i] + out[i - d]);
                return;
            }
            // With no left pixel, a = c = 0 and the predictor picks the byte above.
            for (size_t i = 0; i < head; i++) out[i] = static_cast<uint8_t>(in[i] + prev[i]);
            for (size_t i = d; i < n; i++)
                out[i] = static_cast<uint8_t>(in[i] + paeth(out[i - d], prev[i], prev[i - d]));
            return;
        default: break;
    }
    memcpy(out, in, n);
}

void decode_plain(const PNG_LOAD *s, uint8_t *pixels) {
    const JX_PNG_INFO &i = s->info;
    size_t rb = static_cast<size_t>(i.bytes_per_row), d = static_cast<size_t>(i.bytes_per_pixel);
    const uint8_t *src = s->inflated;
    const uint8_t *prev = nullptr;
    // The source advances by one byte more than the output, for the filter byte. Rows are
    // unfiltered straight into the picture, so the finished row serves as the next one's
    // reference. jx_png_load has already checked that all rows are present.
    for (int32_t y = 0; y < i.height; y++, src += rb + 1) {
        uint8_t *row = pixels + rb * static_cast<size_t>(y);
        unfilter(row, src + 1, prev, rb, d, src[0]);
        prev = row;
    }
}

// Puts the pw pixels of one unfiltered pass row at columns x0, x0 + dx, ...
void scatter(const uint8_t *pass_row, uint8_t *row, size_t pw, size_t x0, size_t dx, size_t bits) {
    if (bits >= 8) {
        size_t bytes = bits / 8;
        for (size_t i = 0; i < pw; i++) memcpy(row + (x0 + i * dx) * bytes, pass_row + i * bytes, bytes);
        return;
    }
    uint32_t mask = (1u << bits) - 1;
    for (size_t i = 0; i < pw; i++) {
        // Bit positions count from the top bit of each byte. With 4 bits, x0 = 0 and dx = 8, pixel
        // 1 is read from bits 4 to 7 of byte 0 (shift 0) and goes to bit 32, the high half of byte
        // 4 (shift 4).
        size_t from = i * bits, to = (x0 + i * dx) * bits;
        uint32_t v = (pass_row[from / 8] >> (8 - bits - from % 8)) & mask;
        // Merged with OR because pixels of other passes share the byte; this relies on the picture
        // starting out zeroed.
        row[to / 8] = static_cast<uint8_t>(row[to / 8] | v << (8 - bits - to % 8));
    }
}

// Adam7: every pass unfiltered into alternating row buffers, then scattered.
int decode_adam7(const PNG_LOAD *s, uint8_t *pixels) {
    const JX_PNG_INFO &i = s->info;
    size_t rb = static_cast<size_t>(i.bytes_per_row), bits = static_cast<size_t>(i.bits_per_pixel);
    // Room for two rows of full width, which no pass row exceeds.
    auto *rows = static_cast<uint8_t *>(jx_mem_malloc(static_cast<uint32_t>(2 * rb)));
    if (!rows) return 0;
    const uint8_t *src = s->inflated;
    for (int p = 0; p < 7; p++) {
        size_t pw, ph;
        pass_size(p, static_cast<size_t>(i.width), static_cast<size_t>(i.height), &pw, &ph);
        if (!pw || !ph) continue;
        size_t prb = row_bytes(pw, bits);
        // Filtering starts afresh in each pass: its first row must not refer to the last row of
        // the previous pass.
        uint8_t *cur = rows, *prev = nullptr;
        for (size_t j = 0; j < ph; j++, src += prb + 1) {
            unfilter(cur, src + 1, prev, prb, static_cast<size_t>(i.bytes_per_pixel), src[0]);
            size_t y = static_cast<size_t>(adam7[p].y0) + j * static_cast<size_t>(adam7[p].dy);
            scatter(cur, pixels + y * rb, pw, static_cast<size_t>(adam7[p].x0), static_cast<size_t>(adam7[p].dx), bits);
            prev = cur;
            // Swaps the buffers, so the row just unfiltered survives as the reference for the
            // next.
            cur = cur == rows ? rows + rb : rows;
        }
    }
    jx_mem_free(rows);
    return 1;
}

// Everything the load holds is released (the picture's own buffers too on failure).
void finish_load(PNG_LOAD *s) {
    if (s->z_ready) inflateEnd(&s->zs);
    if (s->file) jx_io_fclose(s->file);
    jx_mem_free(s->inflated);
    s->z_ready = 0;
    s->file = nullptr;
    s->inflated = nullptr;
}

// Also frees the palette, which finish_load leaves alone because on success it passes to the
// bitmap. A pixel buffer must be freed by the caller first.
int fail(PNG_LOAD *s) {
    finish_load(s);
    jx_pal_free(s->palette);
    return 0;
}

}  // namespace

int jx_png_load(JX_BITMAP *bitmap, const char *name, uint32_t options) {
    if (!bitmap || !name) return 0;
    *bitmap = JX_BITMAP{};
    // Zeroing everything lets fail run at any later stage: null pointers and z_ready = 0 mark what
    // was never acquired.
    PNG_LOAD s{};
    s.options = options;
    s.file = jx_io_fopen(name, "rb");
    if (!s.file) return 0;
    uint8_t signature[8];
    if (jx_io_fseek(s.file, 0, SEEK_END) != 0 || (s.left = jx_io_ftell(s.file)) < 8 ||
        jx_io_fseek(s.file, 0, SEEK_SET) != 0 || jx_io_fread(signature, 8, 1, s.file) != 1 ||
        memcmp(signature, JX_PNG_SIGNATURE, 8) != 0)
        return fail(&s);
    s.left -= 8;
    // Set before inflateInit_, which already allocates through them.
    s.zs.zalloc = z_alloc;
    s.zs.zfree = z_free;
    if (inflateInit_(&s.zs, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) != Z_OK) return fail(&s);
    s.z_ready = 1;
    // A stream that ends early without a zlib error is caught by comparing filled with needed; the
    // decoders below depend on that, as they do not check the source length.
    if (!read_chunks(&s) || !s.have_header || !s.idat_seen || s.z_failed || s.filled < s.needed) return fail(&s);
    if (s.color_type == 3 && (options & 1) && !s.palette) return fail(&s);
    const JX_PNG_INFO &i = s.info;
    // Without the filter bytes this is smaller than needed, which take_header limited to 32 bits.
    size_t bytes = static_cast<size_t>(i.bytes_per_row) * static_cast<size_t>(i.height);
    auto *pixels = static_cast<uint8_t *>(jx_mem_calloc(1, static_cast<uint32_t>(bytes)));
    if (!pixels) return fail(&s);
    if (s.interlace == 0) {
        decode_plain(&s, pixels);
    } else if (!decode_adam7(&s, pixels)) {
        jx_mem_free(pixels);
        return fail(&s);
    }
    JX_PALETTE *palette = s.palette;
    // Grey pictures of 1 or 2 bits load without a palette even when one was asked for.
    int grey_palette = !palette && (options & 1) && s.color_type == 0 && (s.bit_depth == 8 || s.bit_depth == 4);
    // The reference obtained here becomes the bitmap's, so the cached ramp is shared, not copied.
    if (grey_palette && !(palette = jx_pal_grayscale_get(s.bit_depth == 8 ? 256 : 16))) {
        jx_mem_free(pixels);
        return fail(&s);
    }
    // The record is filled only from here on, when nothing can fail any more; until then it stays
    // cleared.
    finish_load(&s);
    bitmap->w = i.width;
    bitmap->h = i.height;
    bitmap->depth = i.bits_per_pixel;
    bitmap->pixels = pixels;
    bitmap->palette = palette;
    if (grey_palette) bitmap->flags |= JX_BIT_FLAG_GRAY_PALETTE;
    return 1;
}
