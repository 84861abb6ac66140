// PCX and TGA reading and saving, and loading by extension.
#include "engine/bitmap/jx_bit_file.h"

#include <algorithm>
#include <cstring>

#include "engine/bitmap/jx_jpg.h"
#include "engine/bitmap/jx_palette.h"
#include "engine/bitmap/jx_png.h"
#include "engine/core/jx_bytes.h"
#include "engine/core/jx_error.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_message.h"
#include "engine/display_state/dsp_state.h"

namespace {

// The %s takes the file name when refuse formats the text.
constexpr const char *PCX_REFUSED = "PCX format not supported yet. (File %s)";
constexpr const char *TGA_REFUSED = "TGA format not supported yet. (File %s)";
// 256 colours of three bytes each, stored as the last bytes of an 8-bpp file.
constexpr size_t PCX_PALETTE_SIZE = 768;
constexpr uint8_t PCX_PALETTE_MARK = 12;
// Equals the colour count of the palette tga_color_map makes, so an accepted map cannot write past
// its end.
constexpr uint32_t TGA_MAX_MAP_ENTRIES = 256;

// Formats the refusal text with the file name into g_error_detail and shows it.
void refuse(const char *format, const char *name) {
    jx_error_set_detail(format, name);
    jx_dsp_message(g_error_detail, nullptr, MB_OK);
}

// Size of an open file (seek to the end, tell, seek back to the start); -1 when unknown.
int64_t file_size(JX_FILE *file) {
    // Seeking back to the start also leaves the file positioned for reading the header next.
    if (jx_io_fseek(file, 0, SEEK_END) != 0) return -1;
    int64_t size = jx_io_ftell(file);
    if (jx_io_fseek(file, 0, SEEK_SET) != 0) return -1;
    return size;
}

// A zero-filled buffer of `bytes` (1..4 GB), named after the file under the debug flag.
uint8_t *alloc_named(size_t bytes, const char *name) {
    // jx_mem_calloc takes a 32-bit size, so a larger product would be cut short by the cast and
    // the decoders would write past the block. The largest TGA, 32767 x 32767 at 4 bytes, comes to
    // 4294705156 and still fits. The zero fill matters too: truncated files leave their remaining
    // pixels at 0, and the 4-bpp PCX rows are built with OR.
    if (bytes == 0 || bytes > UINT32_MAX) return nullptr;
    auto *block = static_cast<uint8_t *>(jx_mem_calloc(1, static_cast<uint32_t>(bytes)));
    if (block && jx_dsp_debug) jx_mem_name(block, name);
    return block;
}

JX_PALETTE *palette_named(int32_t count, const char *name) {
    // The colours are asked for as RGB because the loaders write them as three bytes apiece, at
    // colors + 3 * i. The caller stores the result in the bitmap record, from which drop_picture
    // releases it on failure.
    JX_PALETTE *palette = jx_pal_alloc(nullptr, count, JX_PAL_OPT_RGB);
    if (palette && jx_dsp_debug) jx_mem_name(palette, name);
    return palette;
}

// Releases what a reader allocated into the record and clears the record.
void drop_picture(JX_BITMAP *bitmap) {
    // Just the two pointers are reset; w, h and depth keep the values the loader gave them, so
    // after a failed load go by the return value or by pixels, not by the size.
    jx_pal_free(bitmap->palette);
    jx_mem_free(bitmap->pixels);
    bitmap->palette = nullptr;
    bitmap->pixels = nullptr;
}

// ---- PCX run-length decoding ----

// The encoded data of a PCX file and where its decoding stands. A run may
// outlast the bytes it was asked for; whether the rest carries on is the
// caller's choice (the 4-bpp layout carries runs into the next row).
struct PCX_DECODER {
    // data is borrowed from the loader, which frees it after the last row. run_left and run_value
    // hold the unfinished run between calls; pos is the next byte not yet consumed.
    const uint8_t *data;
    size_t size;
    size_t pos;
    size_t run_left;
    uint8_t run_value;
};

// Decodes n bytes into out. Bytes past the end of the data are 0.
void pcx_decode(PCX_DECODER *d, uint8_t *out, size_t n) {
    size_t i = 0;
    while (i < n) {
        // A pending run is served before new input is read. For example, C5 07 stands for five
        // bytes of 7: a request for three writes three and leaves run_left at 2 for the next call,
        // unless the caller clears it.
        if (d->run_left) {
            size_t k = std::min(d->run_left, n - i);
            memset(out + i, d->run_value, k);
            i += k;
            d->run_left -= k;
            continue;
        }
        if (d->pos >= d->size) break;
        uint8_t byte = d->data[d->pos++];
        // Bytes below C0 stand for themselves; from C0 up, the low six bits are a count and the
        // next byte is the value. A count of 0 uses up both bytes and writes nothing. A count byte
        // at the very end of the data has no value and is dropped.
        if (byte < 0xC0) {
            out[i++] = byte;
        } else if (d->pos < d->size) {
            d->run_value = d->data[d->pos++];
            d->run_left = byte & 0x3F;
        }
    }
    if (i < n) memset(out + i, 0, n - i);
}

// The sizes are kept as int32_t so that the + 1 in pcx_header cannot overflow, even for a stored
// 32767.
struct PCX_HEADER {
    uint8_t manufacturer, version, bits, planes;
    int32_t width, height, bytes_per_line;
};

PCX_HEADER pcx_header(const uint8_t *h) {
    PCX_HEADER p;
    p.manufacturer = h[0];
    p.version = h[1];
    p.bits = h[3];
    p.planes = h[65];
    // The file holds the last column and row, hence the + 1: a stored 319 gives 320. The fields
    // are read as signed, so FFFF becomes width 0, which pcx_header_ok refuses.
    p.width = static_cast<int16_t>(jx_le16(h + 8)) + 1;
    p.height = static_cast<int16_t>(jx_le16(h + 10)) + 1;
    p.bytes_per_line = static_cast<int16_t>(jx_le16(h + 66));
    return p;
}

// 1 when the header is a layout this reader decodes and its sizes are sound.
int pcx_header_ok(const PCX_HEADER &p) {
    if (p.manufacturer != 10 || p.version != 5) return 0;
    int layout = (p.bits == 8 && p.planes == 1) || (p.bits == 8 && p.planes == 3) || (p.bits == 1 && p.planes == 4);
    if (!layout) return 0;
    if (p.width < 1 || p.width > JX_BIT_MAX_SIZE || p.height < 1 || p.height > JX_BIT_MAX_SIZE) return 0;
    // A plane row must cover the picture's width, or pcx_decode_rows would read past its part of
    // the line buffer. A width of 10 needs 2 bytes at 1 bit per pixel and 10 at 8 bits. Larger
    // values are padding; negative ones fail here because needed is at least 1.
    int32_t needed = p.bits == 1 ? (p.width + 7) / 8 : p.width;
    return p.bytes_per_line >= needed;
}

// Decodes row by row through line, which must hold planes x bytes_per_line bytes. The detour drops
// the padding at the end of a plane row and lets the planes be interleaved into pixels. Rows must
// be taken in order, since the decoder's position carries on from one to the next.
void pcx_decode_rows(JX_BITMAP *bitmap, const PCX_HEADER &p, PCX_DECODER *d, uint8_t *line) {
    size_t w = static_cast<size_t>(p.width), bpl = static_cast<size_t>(p.bytes_per_line);
    size_t row_bytes = jx_bit_row_bytes(bitmap->depth, p.width);
    for (int32_t y = 0; y < p.height; y++) {
        uint8_t *row = bitmap->pixels + row_bytes * static_cast<size_t>(y);
        if (bitmap->depth == JX_BIT_BPP8) {
            pcx_decode(d, line, bpl);
            d->run_left = 0;  // a run is cut at the end of the scan line
            memcpy(row, line, w);
        } else if (bitmap->depth == JX_BIT_BPP24) {
            pcx_decode(d, line, 3 * bpl);
            d->run_left = 0;  // runs cross planes, not rows
            // The line holds the whole red row, then green, then blue, each bpl bytes long; they
            // are woven into R, G, B triples.
            for (size_t x = 0; x < w; x++) {
                row[3 * x] = line[x];
                row[3 * x + 1] = line[bpl + x];
                row[3 * x + 2] = line[2 * bpl + x];
            }
        } else {
            pcx_decode(d, line, 4 * bpl);  // runs carry into the next row
            for (size_t x = 0; x < w; x++) {
                // Plane k supplies bit k of the colour index, leftmost pixel in the top bit. Pixel
                // 10 is bit 5 of byte 1 in each plane. Two pixels share a destination byte, the
                // even one in the high half, and the OR relies on the row having started out as
                // zeros.
                uint8_t bit = static_cast<uint8_t>(7 - x % 8), value = 0;
                for (size_t k = 0; k < 4; k++) value |= static_cast<uint8_t>(((line[k * bpl + x / 8] >> bit) & 1) << k);
                row[x / 2] |= x % 2 ? value : static_cast<uint8_t>(value << 4);
            }
        }
    }
}

// ---- TGA ----

struct TGA_HEADER {
    uint8_t id_length, image_type, map_entry_bits, pixel_bits, descriptor;
    uint32_t map_length;
    int32_t width, height;
};

// Picks out the fields used here from the little-endian header. Width and height are read as
// signed, so a stored 40000 turns negative and tga_header_ok refuses it.
TGA_HEADER tga_header(const uint8_t *h) {
    TGA_HEADER t;
    t.id_length = h[0];
    t.image_type = h[2];
    t.map_length = jx_le16(h + 5);
    t.map_entry_bits = h[7];
    t.width = static_cast<int16_t>(jx_le16(h + 12));
    t.height = static_cast<int16_t>(jx_le16(h + 14));
    t.pixel_bits = h[16];
    t.descriptor = h[17];
    return t;
}

// Accepts colour-mapped (1), true-colour (2) and run-length true-colour (10) pictures. The map
// length is limited for type 1 alone, because for the others tga_color_map merely skips the map.
int tga_header_ok(const TGA_HEADER &t) {
    if (t.image_type != 1 && t.image_type != 2 && t.image_type != 10) return 0;
    if (t.width < 1 || t.height < 1) return 0;  // the fields are signed 16-bit: at most 32767
    if (t.pixel_bits != 8 && t.pixel_bits != 15 && t.pixel_bits != 16 && t.pixel_bits != 24 && t.pixel_bits != 32)
        return 0;
    return t.image_type != 1 || t.map_length <= TGA_MAX_MAP_ENTRIES;
}

// One colour-map entry (B, G, R for 24 and 32 bits; 5-5-5 for 15 and 16) into RGB.
void tga_map_entry(const uint8_t *e, uint8_t bits, uint8_t *rgb) {
    if (bits == 24 || bits == 32) {
        rgb[0] = e[2];
        rgb[1] = e[1];
        rgb[2] = e[0];
    } else if (bits == 15 || bits == 16) {
        uint16_t word = jx_le16(e);
        for (int c = 0; c < 3; c++) {
            // Red sits in bits 10 to 14, green in 5 to 9, blue in 0 to 4. Repeating the top bits
            // at the bottom stretches 0..31 over the full byte range: 31 gives 248 | 7 = 255, 16
            // gives 128 | 4 = 132.
            uint32_t v = (word >> (10 - 5 * c)) & 31;
            rgb[c] = static_cast<uint8_t>(v << 3 | v >> 2);
        }
    }
}

// Reads the colour map into a 256-colour palette (type 1 with the palette
// option), or skips it. 0 when the palette cannot be made.
int tga_color_map(JX_BITMAP *bitmap, const TGA_HEADER &t, JX_FILE *file, const char *name, uint32_t options) {
    // Entry bits are rounded up to whole bytes, so 15 takes 2. The map has to be passed over even
    // when unwanted, because the pixels follow it directly in the file.
    size_t entry_bytes = (t.map_entry_bits + 7u) / 8u;
    if (t.image_type != 1 || !(options & JX_BIT_LOAD_PALETTE)) {
        jx_io_fseek(file, static_cast<int64_t>(entry_bytes * t.map_length), SEEK_CUR);
        return 1;
    }
    bitmap->palette = palette_named(256, name);
    if (!bitmap->palette) return 0;
    // The largest size, 255 bits, rounds to (255 + 7) / 8 = 32 bytes, which just fits.
    uint8_t entry[32] = {};  // entry sizes up to 255 bits
    for (uint32_t i = 0; i < t.map_length && entry_bytes > 0; i++) {
        // A map that ends early is no failure: the remaining colours stay as palette_named left
        // them and the load goes on.
        if (jx_io_fread(entry, entry_bytes, 1, file) != 1) break;
        tga_map_entry(entry, t.map_entry_bits, bitmap->palette->colors + 3 * i);
    }
    return 1;
}

// Run-length packets into the picture: stored pixel s goes to row s / w
// (counted from the bottom unless the picture is stored top row first).
void tga_decode_rle(JX_BITMAP *bitmap, const TGA_HEADER &t, const uint8_t *data, size_t size, size_t bpp) {
    // s counts pixels in stored order over the whole picture, so a packet may run on from one row
    // into the next. The s < total tests stop a packet that claims more pixels than are left.
    size_t w = static_cast<size_t>(t.width), h = static_cast<size_t>(t.height), total = w * h;
    int top_first = t.descriptor & 0x20;
    size_t pos = 0, s = 0;
    auto put = [&](const uint8_t *pixel) {
        size_t row = s / w, col = s % w;
        // With w = 4 and h = 3, stored pixel 2 is row 0, column 2; in a bottom-first file it lands
        // in row 2, at pixel index 2 x 4 + 2 = 10.
        if (!top_first) row = h - 1 - row;
        memcpy(bitmap->pixels + (row * w + col) * bpp, pixel, bpp);
        s++;
    };
    while (s < total && pos < size) {
        uint8_t head = data[pos++];
        // The low seven bits hold the count less one: 83 hex means one pixel repeated 4 times, 03
        // means four pixels stored singly.
        size_t count = (head & 0x7Fu) + 1;
        if (head & 0x80) {
            // Comparing size - pos rather than pos + bpp keeps the test free of overflow; pos does
            // not pass size here. A packet cut off by the end of the data ends decoding, and the
            // pixels not reached stay 0.
            if (size - pos < bpp) break;
            for (size_t i = 0; i < count && s < total; i++) put(data + pos);
            pos += bpp;
        } else {
            for (size_t i = 0; i < count && s < total; i++, pos += bpp) {
                if (size - pos < bpp) return;
                put(data + pos);
            }
        }
    }
}

// The pixels of a type 1 or 2 file, in file order or bottom row first.
void tga_read_plain(JX_BITMAP *bitmap, const TGA_HEADER &t, JX_FILE *file, size_t bpp) {
    size_t row_bytes = static_cast<size_t>(t.width) * bpp, h = static_cast<size_t>(t.height);
    if (t.descriptor & 0x20) {
        jx_io_fread(bitmap->pixels, 1, row_bytes * h, file);
        return;
    }
    // File row i belongs to memory row h - 1 - i. A short read stops the loop and the rows not
    // reached stay zero; the loader still reports success.
    for (size_t i = 0; i < h; i++)
        if (jx_io_fread(bitmap->pixels + (h - 1 - i) * row_bytes, 1, row_bytes, file) != row_bytes) return;
}

// The rest of the file from the current position; NULL (size 0) when there is none.
uint8_t *read_rest(JX_FILE *file, size_t *size) {
    *size = 0;
    int64_t here = jx_io_ftell(file);
    if (here < 0 || jx_io_fseek(file, 0, SEEK_END) != 0) return nullptr;
    int64_t end = jx_io_ftell(file);
    if (jx_io_fseek(file, here, SEEK_SET) != 0 || end <= here || end - here > static_cast<int64_t>(UINT32_MAX))
        return nullptr;
    // The caller frees the block. Size is what was actually read, so a short read shortens the
    // data instead of exposing unset bytes; if the allocation fails it stays 0.
    auto *data = static_cast<uint8_t *>(jx_mem_malloc(static_cast<uint32_t>(end - here)));
    if (data) *size = jx_io_fread(data, 1, static_cast<size_t>(end - here), file);
    return data;
}

// ---- Saving ----

// The rectangle clipped to the bitmap, in int; 0 when nothing of it remains.
int clip_save_rect(const JX_BITMAP *bitmap, const JX_RECT *rect, int32_t out[4]) {
    int32_t x = 0, y = 0, w = bitmap->w, h = bitmap->h;
    if (rect) {
        x = rect->x, y = rect->y, w = rect->w, h = rect->h;
        // x + w and y + h are computed in int, so the 16-bit rectangle fields cannot wrap here.
        if (w == 0 || h == 0 || x >= bitmap->w || y >= bitmap->h || x + w < 1 || y + h < 1) return 0;
        // The left and top cuts come first, because the limits below use the corrected x and y. On
        // a bitmap 100 wide, x = -10 with w = 50 becomes x = 0, w = 40; x = 80 with w = 50 becomes
        // w = 20.
        if (x < 0) w += x, x = 0;
        if (y < 0) h += y, y = 0;
        w = std::min(w, bitmap->w - x);
        h = std::min(h, bitmap->h - y);
    }
    if (w < 1 || h < 1) return 0;
    out[0] = x, out[1] = y, out[2] = w, out[3] = h;
    return 1;
}

// Colour i of a palette as RGB; black past its end.
void palette_rgb(const JX_PALETTE *palette, int32_t i, uint8_t *rgb) {
    rgb[0] = rgb[1] = rgb[2] = 0;
    if (!palette || !palette->colors || i >= palette->count) return;
    // RGBA palettes have a fourth byte per colour, which is stepped over and not copied.
    size_t step = palette->type == JX_PAL_TYPE_RGBA ? 4 : 3;
    memcpy(rgb, palette->colors + step * static_cast<size_t>(i), 3);
}

// Fills the header so that pcx_header and pcx_header_ok accept it again: the first two bytes are
// the values tested there, and the last column and row are stored, so a width of 320 is written as
// 319. palette16 is given for the 4-bpp layout, whose 16 colours lie in the header from byte 16,
// where the loader looks for them.
void pcx_put_header(uint8_t *h, int32_t w, int32_t height, uint8_t bits, uint8_t planes, int32_t bpl,
                    const JX_PALETTE *palette16) {
    memset(h, 0, JX_PCX_HEADER_SIZE);
    h[0] = 10;
    h[1] = 5;
    h[2] = 1;
    h[3] = bits;
    jx_put_le16(h + 8, static_cast<uint32_t>(w - 1));
    jx_put_le16(h + 10, static_cast<uint32_t>(height - 1));
    jx_put_le16(h + 12, static_cast<uint32_t>(w));
    jx_put_le16(h + 14, static_cast<uint32_t>(height));
    if (palette16)
        for (int32_t i = 0; i < 16; i++) palette_rgb(palette16, i, h + 16 + 3 * i);
    h[65] = planes;
    jx_put_le16(h + 66, static_cast<uint32_t>(bpl));
    jx_put_le16(h + 68, 1);
}

// A short write counts as failure, for instance on a full disk.
int write_all(JX_FILE *file, const void *data, size_t n) {
    return jx_io_fwrite(data, 1, n, file) == static_cast<int64_t>(n);
}

// Closes and deletes a file whose writing failed; 0.
int abandon(JX_FILE *file, const char *name) {
    jx_io_fclose(file);
    jx_io_remove(name);
    return 0;
}

// Closes a written file; a failed close (the last bytes never reached the
// disk) deletes it. 1 or 0.
int finish(JX_FILE *file, const char *name) {
    // Buffered bytes may reach the disk only at the close, so its result decides whether the file
    // is complete.
    if (jx_io_fclose(file) == 0) return 1;
    jx_io_remove(name);
    return 0;
}

// Writes the rectangle as PCX (8 bpp, or 4 bpp as four bit planes); 1 or 0.
int save_pcx(JX_BITMAP *bitmap, JX_FILE *file, const char *name, const int32_t r[4]) {
    int four = bitmap->depth == JX_BIT_BPP4;
    int32_t w = r[2], h = r[3];
    // Bytes of one unpacked row: w for 8 bpp, and for 4 bpp four planes of w / 8. The divisions
    // come out even because jx_bit_save refuses 4-bpp widths that are not multiples of 8.
    size_t seq = four ? static_cast<size_t>(w) / 2 : static_cast<size_t>(w);
    uint8_t header[JX_PCX_HEADER_SIZE];
    pcx_put_header(header, w, h, four ? 1 : 8, four ? 4 : 1, four ? w / 8 : w, four ? bitmap->palette : nullptr);
    // One block serves two buffers: seq bytes for the row and 2 x seq for its encoding, the worst
    // case of jx_pcx_encode, where every byte needs a prefix.
    auto *planes = static_cast<uint8_t *>(jx_mem_malloc(static_cast<uint32_t>(seq * 3)));
    if (!planes) return abandon(file, name);
    uint8_t *encoded = planes + seq;
    size_t src_row = jx_bit_row_bytes(bitmap->depth, bitmap->w);
    int ok = write_all(file, header, sizeof header);
    for (int32_t y = 0; ok && y < h; y++) {
        const uint8_t *src = bitmap->pixels + src_row * static_cast<size_t>(r[1] + y);
        if (four) {
            // Two pixels share a byte, so the left edge has to be even, which jx_bit_save has
            // checked; an odd one would swap the halves of every pair.
            src += r[0] / 2;
            memset(planes, 0, seq);
            size_t bpl = static_cast<size_t>(w) / 8;
            for (size_t x = 0; x < static_cast<size_t>(w); x++) {
                // The reverse of the 4-bpp branch in pcx_decode_rows. Value 5 at x = 10 sets bit
                // 20 hex of byte 1 in planes 0 and 2.
                uint8_t value = x % 2 ? src[x / 2] & 0x0F : src[x / 2] >> 4;
                for (size_t k = 0; k < 4; k++)
                    if (value >> k & 1) planes[k * bpl + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        } else {
            memcpy(planes, src + r[0], seq);
        }
        // Each row is encoded on its own, so no run goes on into the next and the cut
        // pcx_decode_rows makes after an 8-bpp row loses nothing. Within a 4-bpp row, runs may
        // cross from one plane to the next.
        ok = write_all(file, encoded, jx_pcx_encode(planes, seq, encoded));
    }
    jx_mem_free(planes);
    uint8_t mark = PCX_PALETTE_MARK;
    ok = ok && write_all(file, &mark, 1);
    if (ok && !four) {
        uint8_t colors[PCX_PALETTE_SIZE];
        // A bitmap without its own palette is saved with the display's; indices past the palette's
        // end come out black, so 768 bytes are written in any case.
        const JX_PALETTE *palette = bitmap->palette ? bitmap->palette : jx_dsp_palette;
        for (int32_t i = 0; i < 256; i++) palette_rgb(palette, i, colors + 3 * i);
        ok = write_all(file, colors, sizeof colors);
    }
    if (!ok) return abandon(file, name);
    return finish(file, name);
}

// One native 16-bit pixel as a 5-5-5 word: each channel shifted into a byte
// whose top five bits it then gives.
uint16_t native_to_555(uint16_t p) {
    auto channel = [p](int32_t shift) {
        // A negative shift moves the channel up. With shifts 8, 3 and -3 (a 5-6-5 format), F81F
        // gives red 31, green 0, blue 31, that is 7C1F; the lowest bit of the six-bit green is
        // dropped.
        uint32_t byte = shift >= 0 ? static_cast<uint32_t>(p) >> shift : static_cast<uint32_t>(p) << -shift;
        return (byte & 0xFF) >> 3;
    };
    return static_cast<uint16_t>(channel(jx_dsp_format16.red_shift) << 10 | channel(jx_dsp_format16.green_shift) << 5 |
                                 channel(jx_dsp_format16.blue_shift));
}

// Writes the rectangle as an uncompressed TGA, bottom row first; 1 or 0.
int save_tga(JX_BITMAP *bitmap, JX_FILE *file, const char *name, const int32_t r[4]) {
    size_t bpp = static_cast<size_t>(bitmap->depth / 8), row_bytes = bpp * static_cast<size_t>(r[2]);
    auto *row = static_cast<uint8_t *>(jx_mem_malloc(static_cast<uint32_t>(row_bytes)));
    if (!row) {
        jx_io_fclose(file);
        return 0;
    }
    uint8_t header[JX_TGA_HEADER_SIZE] = {};
    header[2] = 2;
    jx_put_le16(header + 12, static_cast<uint32_t>(r[2]));
    jx_put_le16(header + 14, static_cast<uint32_t>(r[3]));
    header[16] = static_cast<uint8_t>(bitmap->depth);
    // The low bits give the number of alpha bits. Bit 20 hex stays clear, which declares the
    // bottom row first and so must agree with the downward loop below.
    header[17] = bitmap->depth == JX_BIT_BPP32 ? 8 : 0;
    int ok = write_all(file, header, sizeof header);
    int raw16 = bitmap->depth == JX_BIT_BPP16 && jx_dsp_format16_is_555();
    size_t src_row = jx_bit_row_bytes(bitmap->depth, bitmap->w);
    for (int32_t y = r[3] - 1; ok && y >= 0; y--) {
        const uint8_t *src = bitmap->pixels + src_row * static_cast<size_t>(r[1] + y) + bpp * static_cast<size_t>(r[0]);
        // The channel changes are made in this copy, so the caller's bitmap is left as it was.
        memcpy(row, src, row_bytes);
        for (size_t x = 0; x < static_cast<size_t>(r[2]); x++) {
            uint8_t *p = row + x * bpp;
            // 16-bit pixels already in 5-5-5 go out unchanged, others are repacked. 24- and 32-bit
            // pixels swap red and blue, since TGA stores blue first.
            if (bitmap->depth == JX_BIT_BPP16 && !raw16)
                jx_put_le16(p, native_to_555(jx_le16(p)));
            else if (bpp >= 3)
                std::swap(p[0], p[2]);
        }
        ok = write_all(file, row, row_bytes);
    }
    jx_mem_free(row);
    if (!ok) return abandon(file, name);
    return finish(file, name);
}

using JX_BIT_READER = int (*)(JX_BITMAP *bitmap, const char *name, uint32_t options);
struct JX_BIT_EXTENSION {
    const char *text;
    JX_BIT_READER reader;
};
// In the order of the tests: the first text found anywhere in the name decides.
const JX_BIT_EXTENSION extensions[] = {
    {".PCX", jx_bit_load_pcx}, {".PCC", jx_bit_load_pcx}, {".PNG", jx_png_load},
    {".TGA", jx_bit_load_tga}, {".JPG", jx_jpg_load},     {".JPE", jx_jpg_load},
};

}  // namespace

// Upper-cases a copy of the name, at most 255 characters of it, and passes the original to the
// reader. The table's order counts, not the place in the name: "old.tga.png" goes to the PNG
// reader because .PNG is tested before .TGA. A name with no known text gives 0, without a message.
int jx_bit_load(JX_BITMAP *bitmap, const char *name, uint32_t options) {
    if (!name) return 0;
    char upper[256];
    size_t n = 0;
    for (; n < sizeof upper - 1 && name[n]; n++)
        upper[n] = name[n] >= 'a' && name[n] <= 'z' ? static_cast<char>(name[n] - 'a' + 'A') : name[n];
    upper[n] = 0;
    for (const JX_BIT_EXTENSION &e : extensions)
        if (strstr(upper, e.text)) return e.reader(bitmap, name, options);
    return 0;
}

// Reads the header, makes room for pixels and palette, decodes the rows and fetches the colours
// last. The record is overwritten first and nothing here frees what it held, so the caller must
// release an earlier picture beforehand. On success the caller owns pixels and palette.
int jx_bit_load_pcx(JX_BITMAP *bitmap, const char *name, uint32_t options) {
    if (!bitmap || !name) return 0;
    *bitmap = JX_BITMAP{};
    JX_FILE *file = jx_io_fopen(name, "rb");
    if (!file) return 0;
    int64_t size = file_size(file);
    uint8_t h[JX_PCX_HEADER_SIZE];
    if (size < static_cast<int64_t>(JX_PCX_HEADER_SIZE) || jx_io_fread(h, sizeof h, 1, file) != 1) {
        jx_io_fclose(file);
        refuse(PCX_REFUSED, name);
        return 0;
    }
    PCX_HEADER p = pcx_header(h);
    // Bits times planes gives 8, 24 or 4 for the accepted layouts; for other headers the value
    // means nothing and the load is refused below.
    bitmap->depth = static_cast<int16_t>(p.bits * p.planes);
    int with_palette_after = p.planes == 1;
    // In the one-plane layout the last 768 bytes are the palette and must not be decoded as
    // picture data. A file too short to hold them makes the size negative and is refused.
    int64_t data_size = size - static_cast<int64_t>(JX_PCX_HEADER_SIZE) - (with_palette_after ? PCX_PALETTE_SIZE : 0);
    if (!pcx_header_ok(p) || data_size < 0 || data_size >= static_cast<int64_t>(UINT32_MAX)) {
        jx_io_fclose(file);
        refuse(PCX_REFUSED, name);
        return 0;
    }
    bitmap->w = static_cast<int16_t>(p.width);
    bitmap->h = static_cast<int16_t>(p.height);
    bitmap->pixels = alloc_named(jx_bit_row_bytes(bitmap->depth, p.width) * static_cast<size_t>(p.height), name);
    if (!bitmap->pixels) {
        jx_io_fclose(file);
        return 0;
    }
    if ((options & JX_BIT_LOAD_PALETTE) && bitmap->depth != JX_BIT_BPP24) {
        bitmap->palette = palette_named(bitmap->depth == JX_BIT_BPP8 ? 256 : 16, name);
        if (!bitmap->palette) {
            drop_picture(bitmap);
            jx_io_fclose(file);
            return 0;
        }
    }
    size_t line_bytes = static_cast<size_t>(p.planes) * static_cast<size_t>(p.bytes_per_line);
    // The extra byte keeps the request above zero when there is no data; the earlier limit below
    // UINT32_MAX keeps the + 1 from wrapping.
    auto *data = static_cast<uint8_t *>(jx_mem_malloc(static_cast<uint32_t>(data_size) + 1));
    auto *line = static_cast<uint8_t *>(jx_mem_calloc(1, static_cast<uint32_t>(line_bytes)));
    if (!data || !line) {
        jx_mem_free(data);
        jx_mem_free(line);
        drop_picture(bitmap);
        jx_io_fclose(file);
        return 0;
    }
    // The decoder's size is the number of bytes actually read, so a short read yields zero pixels
    // instead of unset memory.
    PCX_DECODER decoder = {data, jx_io_fread(data, 1, static_cast<size_t>(data_size), file), 0, 0, 0};
    pcx_decode_rows(bitmap, p, &decoder, line);
    if (bitmap->palette && bitmap->depth == JX_BIT_BPP8) {
        // The palette is found by its distance from the end of the file, since decoding the rows
        // says nothing about where it starts.
        jx_io_fseek(file, size - static_cast<int64_t>(PCX_PALETTE_SIZE), SEEK_SET);
        jx_io_fread(bitmap->palette->colors, 1, PCX_PALETTE_SIZE, file);
    } else if (bitmap->palette) {
        // 16 colours of three bytes, from the header that is already in memory.
        memcpy(bitmap->palette->colors, h + 16, 48);
    }
    jx_mem_free(line);
    jx_mem_free(data);
    jx_io_fclose(file);
    return 1;
}

// Header, id text, colour map and pixels follow one another in the file, so the steps must keep
// this order: each starts where the one before left the file position. Truncated pixel data still
// counts as a success, with the rest left at 0.
int jx_bit_load_tga(JX_BITMAP *bitmap, const char *name, uint32_t options) {
    if (!bitmap || !name) return 0;
    *bitmap = JX_BITMAP{};
    JX_FILE *file = jx_io_fopen(name, "rb");
    if (!file) return 0;
    uint8_t h[JX_TGA_HEADER_SIZE];
    if (jx_io_fread(h, sizeof h, 1, file) != 1 || !tga_header_ok(tga_header(h))) {
        jx_io_fclose(file);
        refuse(TGA_REFUSED, name);
        return 0;
    }
    TGA_HEADER t = tga_header(h);
    size_t bpp = (t.pixel_bits + 7u) / 8u;
    bitmap->w = static_cast<int16_t>(t.width);
    bitmap->h = static_cast<int16_t>(t.height);
    // A 16-bit TGA pixel has five bits per channel, so the bitmap is marked as 15 bpp; both sizes
    // take 2 bytes.
    bitmap->depth = static_cast<int16_t>(t.pixel_bits == 16 ? JX_BIT_BPP15 : t.pixel_bits);
    bitmap->pixels = alloc_named(static_cast<size_t>(t.width) * static_cast<size_t>(t.height) * bpp, name);
    if (!bitmap->pixels) {
        jx_io_fclose(file);
        return 0;
    }
    jx_io_fseek(file, t.id_length, SEEK_CUR);
    if (!tga_color_map(bitmap, t, file, name, options)) {
        drop_picture(bitmap);
        jx_io_fclose(file);
        return 0;
    }
    if (t.image_type == 10) {
        size_t size = 0;
        uint8_t *data = read_rest(file, &size);
        if (data) tga_decode_rle(bitmap, t, data, size, bpp);
        jx_mem_free(data);
    } else {
        tga_read_plain(bitmap, t, file, bpp);
    }
    jx_io_fclose(file);
    // Done last, on the finished picture, because the file stores blue first while these bitmaps
    // keep red first.
    jx_bit_swap_rb(bitmap);
    return 1;
}

// The bitmap's depth, not the name's extension, picks the format: 4 and 8 bpp become PCX, 16, 24
// and 32 bpp TGA. The checks come before the file is opened for writing, so a call refused by them
// does not empty an existing file.
int jx_bit_save(JX_BITMAP *bitmap, const char *name, const JX_RECT *rect, uint8_t flags) {
    if (!bitmap || !name) return 0;
    int32_t r[4];
    if (!clip_save_rect(bitmap, rect, r)) return 0;
    // On the 3D route the bitmap only supplies the size for clipping; the back end gets the name
    // and the rectangle, and its result is returned. That is why the pixel checks below apply to
    // the software route alone.
    int to_3d = jx_dsp_3d_running && !(flags & JX_BIT_SAVE_SOFTWARE);
    if (!to_3d) {
        if (!jx_bit_has_pixels(bitmap)) return 0;
        if (bitmap->depth == JX_BIT_BPP4 && (r[2] % 8 != 0 || r[0] % 2 != 0 || !bitmap->palette)) return 0;
    }
    JX_FILE *file = jx_io_fopen(name, "wb");
    if (!file) return 0;
    if (to_3d) {
        // The empty file keeps the name taken until the back end writes it.
        jx_io_fclose(file);
        JX_RECT clipped = {static_cast<int16_t>(r[0]), static_cast<int16_t>(r[1]), static_cast<uint16_t>(r[2]),
                           static_cast<uint16_t>(r[3])};
        return jx_dsp_3d_slots.bit_save(name, &clipped, 0);
    }
    switch (bitmap->depth) {
        case JX_BIT_BPP4:
        case JX_BIT_BPP8: return save_pcx(bitmap, file, name, r);
        case JX_BIT_BPP16:
        case JX_BIT_BPP24:
        case JX_BIT_BPP32: return save_tga(bitmap, file, name, r);
        default: jx_io_fclose(file); return 0;
    }
}

// Returns the number of bytes written; out needs room for 2 x n. For example, 05 05 05 becomes C3
// 05, a single 07 stays 07, and a single C8 becomes C1 C8, since a lone byte from C0 up would be
// read back as a count. Runs longer than JX_PCX_MAX_RUN are split, as the count has just six bits.
size_t jx_pcx_encode(const uint8_t *in, size_t n, uint8_t *out) {
    size_t written = 0;
    for (size_t i = 0; i < n;) {
        size_t run = 1;
        while (i + run < n && run < JX_PCX_MAX_RUN && in[i + run] == in[i]) run++;
        if (run >= 2) {
            out[written++] = static_cast<uint8_t>(0xC0 | run);
            out[written++] = in[i];
            i += run;
        } else {
            if ((in[i] & 0xC0) == 0xC0) out[written++] = 0xC1;
            out[written++] = in[i++];
        }
    }
    return written;
}
