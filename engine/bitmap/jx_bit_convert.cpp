// Depth conversion (see jx_bit_convert.h): the dispatcher and its members.
#include "engine/bitmap/jx_bit_convert.h"

#include <cstring>

#include "engine/bitmap/jx_palette.h"
#include "engine/core/jx_bytes.h"
#include "engine/core/jx_error.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_message.h"
#include "engine/display_state/dsp_state.h"

namespace {

void message(const char *text) { jx_dsp_message(text, nullptr, MB_OK); }

// ---- Colours of indexed pictures -------------------------------------------

// The palette of an indexed bitmap: its own, or the display palette for the
// virtual screen; NULL when it has none.
const JX_PALETTE *palette_of(const JX_BITMAP *b) {
    // The bitmap's own palette wins even for the virtual screen; the display palette is only the
    // fallback.
    if (b->palette) return b->palette;
    // The test is by address, so a copy of the virtual screen's record without a palette gets NULL
    // here.
    if (b == &jx_dsp_virtual_screen) return jx_dsp_palette;
    return nullptr;
}

// The 256 colours an index can name (black past the palette's count) and which
// indices are key pixels: the transparent index, or a palette colour FF 00 FF.
struct INDEX_COLORS {
    uint8_t rgb[256][3];
    bool key[256];          // transparent index or palette magenta
    bool transparent[256];  // the transparent index alone
};

// Fills the whole record from the bitmap's palette. With no palette, or one of another type, all
// colours stay black and only the transparent index counts as a key.
void load_index_colors(const JX_BITMAP *b, INDEX_COLORS *c) {
    std::memset(c, 0, sizeof *c);
    const JX_PALETTE *p = palette_of(b);
    if (p && p->colors && (p->type == JX_PAL_TYPE_RGB || p->type == JX_PAL_TYPE_RGBA)) {
        // RGBA entries are stepped over by 4 bytes but only 3 are copied, so palette alpha is
        // dropped: index 5 is read at byte 20 of an RGBA palette and at byte 15 of an RGB one.
        size_t stride = p->type == JX_PAL_TYPE_RGBA ? 4 : 3;
        int32_t n = p->count < 256 ? p->count : 256;
        for (int32_t i = 0; i < n; i++) std::memcpy(c->rgb[i], p->colors + static_cast<size_t>(i) * stride, 3);
    }
    // Only the low byte counts, so 256 would mean index 0. Exactly one index is therefore marked
    // transparent; in a 4-bpp picture one above 15 matches no pixel.
    uint8_t t = static_cast<uint8_t>(b->transparent_index & 0xFF);
    for (int i = 0; i < 256; i++) {
        bool magenta = c->rgb[i][0] == 0xFF && c->rgb[i][1] == 0 && c->rgb[i][2] == 0xFF;
        c->transparent[i] = i == t;
        c->key[i] = magenta || i == t;
    }
}

// ---- 16-bit words ----------------------------------------------------------

// Splitting a 16-bit word into 8-bit channels: 15-bpp pictures are 5-5-5,
// 16-bpp ones are in the native format.
struct UNPACK16 {
    // A positive shift moves the word right and a negative one left, to bring the channel's top
    // bit to bit 7; the mask then removes the neighbouring channels.
    int32_t shift[3];
    uint32_t mask[3];
};

// The high `bits` bits of an 8-bit channel (none for a width out of 1 to 8).
uint32_t channel_mask(int32_t bits) { return bits <= 0 || bits > 8 ? 0u : (0xFFu << (8 - bits)) & 0xFFu; }

// For 5-5-5, red moves from bits 10-14, green from 5-9 and blue from 0-4, each up to bits 3-7. The
// word 0x7C1F gives 0xF8, 0, 0xF8: the low three bits stay 0, so a full channel reads 248 and not
// 255.
UNPACK16 unpack_for(int16_t depth) {
    if (depth == JX_BIT_BPP15 || jx_dsp_format16_is_555()) return {{7, 2, -3}, {0xF8, 0xF8, 0xF8}};
    const JX_DSP_FORMAT16 &f = jx_dsp_format16;
    // The format's shifts are stored as packing uses them, positive to the left. channel() shifts
    // the opposite way for the same sign, so the same numbers serve here unchanged.
    return {{f.red_shift, f.green_shift, f.blue_shift},
            {channel_mask(f.red_bits), channel_mask(f.green_bits), channel_mask(f.blue_bits)}};
}

inline uint8_t channel(uint32_t word, int32_t shift, uint32_t mask) {
    // The word is held in 32 bits, so a left shift loses nothing before the mask is applied.
    uint32_t v = shift >= 0 ? word >> shift : word << -shift;
    return static_cast<uint8_t>(v & mask);
}

inline void unpack(const UNPACK16 &u, uint16_t word, uint8_t rgb[3]) {
    for (int c = 0; c < 3; c++) rgb[c] = channel(word, u.shift[c], u.mask[c]);
}

// Packing 8-bit channels into the native format (jx_dsp_rgb_to_pixel16's rule,
// with the masks and shifts taken once per conversion).
struct PACK16 {
    uint32_t mask[3];
    int32_t shift[3];
};

PACK16 pack_native() {
    const JX_DSP_FORMAT16 &f = jx_dsp_format16;
    return {{channel_mask(f.red_bits), channel_mask(f.green_bits), channel_mask(f.blue_bits)},
            {f.red_shift, f.green_shift, f.blue_shift}};
}

// Moves a masked channel to its place in the word. With 5-6-5 shifts of 8, 3 and -3, red 0xF8
// becomes 0xF800, green 0xFC becomes 0x07E0 and blue 0xF8 becomes 0x001F. Distances of 16 or more
// give 0, which also keeps the shift within what the language defines.
inline uint32_t place(uint32_t v, int32_t shift) {
    if (shift >= 0) return shift < 16 ? v << shift : 0;
    return -shift < 16 ? v >> -shift : 0;
}

// The mask must come before the shift: in 5-6-5, an unmasked green of 0xFF shifted by 3 is 0x07F8
// and would spill into blue's upper two bits.
inline uint16_t pack(const PACK16 &p, uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint16_t>(place(r & p.mask[0], p.shift[0]) | place(g & p.mask[1], p.shift[1]) |
                                 place(b & p.mask[2], p.shift[2]));
}

// Stores the low byte first whatever the host's byte order, and needs no alignment of p.
inline void write16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Only the exact colour matches; 248, 0, 248, which is what a widened 5-5-5 magenta gives, does
// not. That is why convert_16_wide rewrites its key pixels to full 255s.
inline bool is_magenta(const uint8_t *rgb) { return rgb[0] == 0xFF && rgb[1] == 0 && rgb[2] == 0xFF; }

// ---- The shared steps of every member -------------------------------------

size_t pixel_count(const JX_BITMAP *b) {
    // Checked before the casts, since a negative side turned into size_t would become a huge
    // count.
    if (b->w < 1 || b->h < 1) return 0;
    return static_cast<size_t>(b->w) * static_cast<size_t>(b->h);
}

// The new buffer of a member: w x h pixels of `bytes` bytes, named under the
// display's debug flag. NULL (with the message) when there is no memory.
uint8_t *new_buffer(const JX_BITMAP *b, size_t bytes, const char *debug_name) {
    // The pixels are not filled in here, so the member has to write all of them. The caller owns
    // the buffer until it passes it to install().
    size_t size = pixel_count(b) * bytes;
    auto *buffer = static_cast<uint8_t *>(jx_mem_malloc(static_cast<uint32_t>(size ? size : 1)));
    if (!buffer) {
        message("Not enough memory to allocate the bitmap conversion buffer.");
        return nullptr;
    }
    if (jx_dsp_debug) jx_mem_name(buffer, debug_name);
    return buffer;
}

// Hands the new buffer to the bitmap and frees the old pixels. It has to come after the pixel
// loop, because the members read from b->pixels up to that point. The palette is left to the
// caller.
void install(JX_BITMAP *b, uint8_t *buffer, int16_t depth) {
    if (jx_bit_has_pixels(b)) jx_mem_free(b->pixels);
    b->pixels = buffer;
    b->depth = depth;
}

// Frees only the bitmap's own palette; the display palette that palette_of() may have lent is not
// touched. The pointer is cleared so a second call does nothing.
void release_palette(JX_BITMAP *b) {
    if (!b->palette) return;
    jx_pal_free(b->palette);
    b->palette = nullptr;
}

// A bitmap of no pixels only changes its depth.
bool empty_picture(JX_BITMAP *b, int16_t depth, bool drops_palette) {
    // True means the member is finished and returns success; false means nothing was changed and
    // the conversion goes on.
    if (pixel_count(b) != 0) return false;
    b->depth = depth;
    if (drops_palette) release_palette(b);
    return true;
}

// The index of pixel x of a 4-bpp row (left pixel in the high nibble).
inline uint8_t nibble(const uint8_t *row, int32_t x) {
    // Two pixels share a byte: for 0x3A, an even x gives 3 and the odd x after it gives 10.
    uint8_t v = row[x >> 1];
    return (x & 1) ? (v & 0x0F) : (v >> 4);
}

// Walks a 4-bpp picture pixel by pixel in row order.
template <typename F>
void each_nibble(const JX_BITMAP *b, F &&visit) {
    // Each row starts on a whole byte, so with an odd width the running pixel number cannot be
    // halved to find the source byte. The number i given to the visitor runs on across rows
    // without gaps, which suits the tightly packed output.
    size_t row_bytes = jx_bit_row_bytes(JX_BIT_BPP4, b->w);
    size_t i = 0;
    for (int32_t y = 0; y < b->h; y++) {
        const uint8_t *row = b->pixels + static_cast<size_t>(y) * row_bytes;
        for (int32_t x = 0; x < b->w; x++) visit(i++, nibble(row, x));
    }
}

// Walks an indexed picture (4 or 8 bpp) pixel by pixel in row order.
template <typename F>
void each_index(const JX_BITMAP *b, F &&visit) {
    if (b->depth == JX_BIT_BPP4) return each_nibble(b, visit);
    // 8-bpp rows are taken as w bytes with nothing between them, so one loop covers the picture.
    size_t n = pixel_count(b);
    const uint8_t *in = b->pixels;
    for (size_t i = 0; i < n; i++) visit(i, in[i]);
}

// 4 or 8 bpp to 24: each pixel its palette colour, the key pixels flagged.
int indexed_to_24(JX_BITMAP *b, int16_t from, const char *debug_name) {
    // A wrong depth is refused before anything is touched, so the member can also be called
    // without the dispatcher.
    if (!b || b->depth != from) return 0;
    if (empty_picture(b, JX_BIT_BPP24, true)) return 1;
    // Allocation comes before any change to the bitmap; when it fails, pixels, depth and palette
    // are as they were.
    uint8_t *out = new_buffer(b, 3, debug_name);
    if (!out) return 0;
    INDEX_COLORS c;
    load_index_colors(b, &c);
    bool keys = false;
    // Key pixels keep their palette colour here, even when the transparent index is not magenta;
    // the flag set below only tells that some were seen.
    each_index(b, [&](size_t i, uint8_t v) {
        std::memcpy(out + 3 * i, c.rgb[v], 3);
        keys |= c.key[v];
    });
    // The flag is only ever added: one set earlier stays even if this picture has no key pixel.
    if (keys) b->flags |= JX_BIT_FLAG_KEY_PIXELS;
    install(b, out, JX_BIT_BPP24);
    // The colours are now in the pixels, so the palette is no longer needed. For the virtual
    // screen on the display palette there is nothing to release.
    release_palette(b);
    return 1;
}

}  // namespace

// ---- Members: 4 bpp --------------------------------------------------------

int jx_bit_convert_4_8(JX_BITMAP *b, uint8_t) {
    if (!b || b->depth != JX_BIT_BPP4) return 0;
    // The 8-bpp picture gets a 256-colour RGB copy of the palette.
    JX_PALETTE *wide = jx_pal_alloc(b->palette, 256, JX_PAL_OPT_RGB);
    // The copy is made first, while the old palette still exists. Until it is stored in the
    // bitmap, each early exit has to deal with it.
    if (!wide) {
        message("Not enough memory to allocate the bitmap conversion buffer.");
        return 0;
    }
    // empty_picture() releases the old palette, so the wide one may be attached only afterwards;
    // the other way round, it would free the new one.
    if (empty_picture(b, JX_BIT_BPP8, true)) {
        b->palette = wide;
        return 1;
    }
    uint8_t *out = new_buffer(b, 1, "Bitmap 4->8 BPP Conversion");
    if (!out) {
        // The bitmap does not own the copy yet, so it is freed here, and the bitmap keeps its old
        // palette and pixels.
        jx_pal_free(wide);
        return 0;
    }
    INDEX_COLORS c;
    // The indices themselves do not change; the colours are needed only to find out which of them
    // are key pixels.
    load_index_colors(b, &c);
    bool keys = false;
    each_nibble(b, [&](size_t i, uint8_t v) {
        out[i] = v;
        keys |= c.key[v];
    });
    if (keys) b->flags |= JX_BIT_FLAG_KEY_PIXELS;
    install(b, out, JX_BIT_BPP8);
    // Release before assigning: the old palette goes, then the wide copy takes its place.
    release_palette(b);
    b->palette = wide;
    return 1;
}

int jx_bit_convert_4_24(JX_BITMAP *b, uint8_t) { return indexed_to_24(b, JX_BIT_BPP4, "Bitmap 4->24 BPP Conversion"); }

int jx_bit_convert_4_32(JX_BITMAP *b, uint8_t options) {
    if (!b || b->depth != JX_BIT_BPP4) return 0;
    if (empty_picture(b, JX_BIT_BPP32, true)) return 1;
    uint8_t *out = new_buffer(b, 4, "Bitmap 4->32 BPP Conversion");
    if (!out) return 0;
    INDEX_COLORS c;
    load_index_colors(b, &c);
    // Without the key option all pixels come out opaque and the key flag is not added, even where
    // the transparent index is used.
    bool with_key = options & JX_BIT_CONVERT_KEY, keys = false;
    each_nibble(b, [&](size_t i, uint8_t v) {
        uint8_t *d = out + 4 * i;
        std::memcpy(d, c.rgb[v], 3);
        bool key = with_key && c.key[v];
        // Only alpha marks a key pixel; its palette colour is kept, unlike in jx_bit_convert_8_32,
        // which writes 127, 127, 127.
        d[3] = key ? 0 : 0xFF;
        keys |= key;
    });
    if (keys) b->flags |= JX_BIT_FLAG_KEY_PIXELS;
    install(b, out, JX_BIT_BPP32);
    release_palette(b);
    return 1;
}

// ---- Members: 8 bpp --------------------------------------------------------

static int convert_8_16(JX_BITMAP *b, bool with_key) {
    if (!b || b->depth != JX_BIT_BPP8) return 0;
    if (empty_picture(b, JX_BIT_BPP16, true)) return 1;
    uint8_t *out = new_buffer(b, 2, "Bitmap 8->16 BPP Conversion");
    if (!out) return 0;
    INDEX_COLORS c;
    load_index_colors(b, &c);
    // One native value per index, built once.
    PACK16 p = pack_native();
    uint16_t table[256];
    bool key_index[256];
    for (int i = 0; i < 256; i++) {
        // Without with_key, palette magenta is an ordinary colour and only the transparent index
        // raises the flag; with it, both do.
        key_index[i] = with_key ? c.key[i] : c.transparent[i];
        // Under with_key all key indices collapse to the one native key word. Otherwise even the
        // transparent index is packed from its own palette colour.
        table[i] = with_key && c.key[i] ? jx_dsp_key_color16 : pack(p, c.rgb[i][0], c.rgb[i][1], c.rgb[i][2]);
    }
    size_t n = pixel_count(b);
    const uint8_t *in = b->pixels;
    bool keys = false;
    for (size_t i = 0; i < n; i++) {
        write16(out + 2 * i, table[in[i]]);
        // Tested per pixel and not per palette entry, so a key index that no pixel uses does not
        // raise the flag.
        keys |= key_index[in[i]];
    }
    if (keys) b->flags |= JX_BIT_FLAG_KEY_PIXELS;
    install(b, out, JX_BIT_BPP16);
    release_palette(b);
    return 1;
}

// The options byte is ignored by both wrappers; the choice between them is made in plan_for().
int jx_bit_convert_8_16(JX_BITMAP *b, uint8_t) { return convert_8_16(b, false); }
int jx_bit_convert_8_16_key(JX_BITMAP *b, uint8_t) { return convert_8_16(b, true); }

int jx_bit_convert_8_24(JX_BITMAP *b, uint8_t) { return indexed_to_24(b, JX_BIT_BPP8, "Bitmap 8->24 BPP Conversion"); }

int jx_bit_convert_8_32(JX_BITMAP *b, uint8_t options) {
    if (!b || b->depth != JX_BIT_BPP8) return 0;
    if (empty_picture(b, JX_BIT_BPP32, true)) return 1;
    uint8_t *out = new_buffer(b, 4, "Bitmap 8->32 BPP Conversion");
    if (!out) return 0;
    INDEX_COLORS c;
    load_index_colors(b, &c);
    bool with_key = options & JX_BIT_CONVERT_KEY;
    // The 32-bit value of every index, key pixels as 127, 127, 127, 0.
    uint8_t table[256][4];
    for (int i = 0; i < 256; i++) {
        // With the key option off, the transparent index gets its palette colour and full alpha
        // like the rest.
        if (with_key && c.key[i]) {
            table[i][0] = table[i][1] = table[i][2] = 127;
            table[i][3] = 0;
        } else {
            std::memcpy(table[i], c.rgb[i], 3);
            table[i][3] = 0xFF;
        }
    }
    size_t n = pixel_count(b);
    const uint8_t *in = b->pixels;
    bool keys = false;
    for (size_t i = 0; i < n; i++) {
        std::memcpy(out + 4 * i, table[in[i]], 4);
        // The table no longer tells a key apart from its colour, so the flag is taken from c.key,
        // and only under the key option.
        keys |= with_key && c.key[in[i]];
    }
    if (keys) b->flags |= JX_BIT_FLAG_KEY_PIXELS;
    install(b, out, JX_BIT_BPP32);
    release_palette(b);
    return 1;
}

// ---- Members: 15 and 16 bpp ------------------------------------------------

int jx_bit_convert_15_16(JX_BITMAP *b, uint8_t) {
    if (!b || (b->depth != JX_BIT_BPP15 && b->depth != JX_BIT_BPP16)) return 0;
    // 5-5-5 pixels already are native words here: relabel, no new buffer.
    if (jx_dsp_format16_is_555() || empty_picture(b, JX_BIT_BPP16, false)) {
        b->depth = JX_BIT_BPP16;
        return 1;
    }
    uint8_t *out = new_buffer(b, 2, "Bitmap 15->16 BPP Conversion");
    if (!out) return 0;
    // Unpacking follows the bitmap's own depth and packing the display's format. From 5-5-5 to
    // 5-6-5, 0x7C1F becomes 248, 0, 248 and then 0xF81F; full green 0x03E0 becomes 0x07C0, as the
    // sixth green bit has no source and stays 0.
    UNPACK16 u = unpack_for(b->depth);
    PACK16 p = pack_native();
    size_t n = pixel_count(b);
    for (size_t i = 0; i < n; i++) {
        uint8_t rgb[3];
        unpack(u, jx_le16(b->pixels + 2 * i), rgb);
        write16(out + 2 * i, pack(p, rgb[0], rgb[1], rgb[2]));
    }
    install(b, out, JX_BIT_BPP16);
    return 1;
}

// 15 or 16 to 24 or 32: channels widened by their shift; the key word becomes
// exactly 255, 0, 255 (alpha 0 under the key option at 32 bpp).
static int convert_16_wide(JX_BITMAP *b, uint8_t options, size_t bytes) {
    if (!b || (b->depth != JX_BIT_BPP15 && b->depth != JX_BIT_BPP16)) return 0;
    // bytes is 3 or 4 and decides the target depth, the debug name and whether there is an alpha
    // byte.
    int16_t depth = bytes == 3 ? JX_BIT_BPP24 : JX_BIT_BPP32;
    if (empty_picture(b, depth, false)) return 1;
    uint8_t *out = new_buffer(b, bytes, bytes == 3 ? "Bitmap 15->24 BPP Conversion" : "Bitmap 15->32 BPP Conversion");
    if (!out) return 0;
    UNPACK16 u = unpack_for(b->depth);
    uint8_t key_rgb[3];
    // The key is unpacked with the same shifts and masks as the pixels, so the two compare equal
    // after rounding. For 15 bpp it is 248, 0, 248; the unused top bit falls away, so 0xFC1F
    // matches as well as 0x7C1F.
    unpack(u, b->depth == JX_BIT_BPP15 ? 0x7C1F : jx_dsp_key_color16, key_rgb);
    // At 24 bpp the flag does not depend on the options. At 32 bpp it does, while the rewrite to
    // 255, 0, 255 below happens either way.
    bool flag_keys = bytes == 3 || (options & JX_BIT_CONVERT_KEY), keys = false;
    size_t n = pixel_count(b);
    for (size_t i = 0; i < n; i++) {
        uint8_t *d = out + bytes * i;
        unpack(u, jx_le16(b->pixels + 2 * i), d);
        bool key = d[0] == key_rgb[0] && d[1] == key_rgb[1] && d[2] == key_rgb[2];
        if (key) {
            d[0] = 0xFF;
            d[1] = 0;
            d[2] = 0xFF;
        }
        if (bytes == 4) d[3] = key && flag_keys ? 0 : 0xFF;
        keys |= key && flag_keys;
    }
    if (keys) b->flags |= JX_BIT_FLAG_KEY_PIXELS;
    install(b, out, depth);
    return 1;
}

int jx_bit_convert_15_24(JX_BITMAP *b, uint8_t options) { return convert_16_wide(b, options, 3); }
int jx_bit_convert_15_32(JX_BITMAP *b, uint8_t options) { return convert_16_wide(b, options, 4); }

// ---- Members: 24 and 32 bpp ------------------------------------------------

int jx_bit_convert_24_32(JX_BITMAP *b, uint8_t options) {
    if (!b || b->depth != JX_BIT_BPP24) return 0;
    if (empty_picture(b, JX_BIT_BPP32, false)) return 1;
    uint8_t *out = new_buffer(b, 4, "Bitmap 24->32 BPP Conversion");
    if (!out) return 0;
    bool with_key = options & JX_BIT_CONVERT_KEY, keys = false;
    size_t n = pixel_count(b);
    const uint8_t *in = b->pixels;
    for (size_t i = 0; i < n; i++, in += 3) {
        uint8_t *d = out + 4 * i;
        d[0] = in[0];
        d[1] = in[1];
        d[2] = in[2];
        // A key pixel keeps its magenta and gets alpha 0; without the option magenta is opaque and
        // unflagged.
        bool key = with_key && is_magenta(in);
        d[3] = key ? 0 : 0xFF;
        keys |= key;
    }
    if (keys) b->flags |= JX_BIT_FLAG_KEY_PIXELS;
    install(b, out, JX_BIT_BPP32);
    return 1;
}

// Shared by 24 and 32 bpp, where bytes is the source step; the callers have already checked for
// null and depth. The fourth byte of a 32-bpp pixel is not read, and magenta gets no special
// treatment or flag.
static int convert_to_16(JX_BITMAP *b, size_t bytes, const char *debug_name) {
    if (empty_picture(b, JX_BIT_BPP16, false)) return 1;
    uint8_t *out = new_buffer(b, 2, debug_name);
    if (!out) return 0;
    // Each channel's part of the native word, looked up: the pixel loop is
    // three loads and two ORs.
    PACK16 p = pack_native();
    uint16_t red[256], green[256], blue[256];
    for (uint32_t v = 0; v < 256; v++) {
        // Masking and shifting are done here for all 256 values, so each entry holds only its own
        // channel's bits and the three can simply be ORed.
        red[v] = static_cast<uint16_t>(place(v & p.mask[0], p.shift[0]));
        green[v] = static_cast<uint16_t>(place(v & p.mask[1], p.shift[1]));
        blue[v] = static_cast<uint16_t>(place(v & p.mask[2], p.shift[2]));
    }
    size_t n = pixel_count(b);
    const uint8_t *in = b->pixels;
    for (size_t i = 0; i < n; i++, in += bytes) write16(out + 2 * i, red[in[0]] | green[in[1]] | blue[in[2]]);
    install(b, out, JX_BIT_BPP16);
    return 1;
}

int jx_bit_convert_24_16(JX_BITMAP *b, uint8_t) {
    if (!b || b->depth != JX_BIT_BPP24) return 0;
    return convert_to_16(b, 3, "Bitmap 24->16 BPP Conversion");
}

int jx_bit_convert_32_16(JX_BITMAP *b, uint8_t) {
    if (!b || b->depth != JX_BIT_BPP32) return 0;
    return convert_to_16(b, 4, "Bitmap 32->16 BPP Conversion");
}

int jx_bit_convert_32_24(JX_BITMAP *b, uint8_t) {
    if (!b || b->depth != JX_BIT_BPP32) return 0;
    if (empty_picture(b, JX_BIT_BPP24, false)) return 1;
    uint8_t *out = new_buffer(b, 3, "Bitmap 32->24 BPP Conversion");
    if (!out) return 0;
    bool keys = false;
    size_t n = pixel_count(b);
    const uint8_t *in = b->pixels;
    for (size_t i = 0; i < n; i++, in += 4) {
        std::memcpy(out + 3 * i, in, 3);
        // The colour alone decides and alpha is dropped: the 127, 127, 127, 0 that
        // jx_bit_convert_8_32 writes for a key pixel becomes plain grey here.
        keys |= is_magenta(in);
    }
    if (keys) b->flags |= JX_BIT_FLAG_KEY_PIXELS;
    install(b, out, JX_BIT_BPP24);
    return 1;
}

// ---- The dispatcher --------------------------------------------------------

namespace {

using MEMBER = int (*)(JX_BITMAP *, uint8_t);

// What one (source, target) pair does: run a member, succeed at once, or
// refuse with a text.
struct PLAN {
    // A plan uses at most one of the three fields. All of them empty means the source depth is
    // unknown, and the dispatcher then builds its own message.
    MEMBER member;
    int done;             // 1: already at the target
    const char *refusal;  // shown, result 0
};

constexpr const char *INVALID_TARGET = "Invalid BPP conversion parameter in function jx_bit_convert.";

// Only looks the pair up; it neither changes the bitmap nor shows a message.
PLAN plan_for(int16_t depth, uint8_t options) {
    bool key = options & JX_BIT_CONVERT_KEY;
    // The low bits can carry more than a depth, so they are masked off; the bit for 4 is kept only
    // when the source is 4 bpp. Options of 20 thus mean 16 from an 8-bpp source, but stay 20 and
    // are invalid from a 4-bpp one.
    int target = depth == JX_BIT_BPP4 ? options & 0x3C : options & 0x38;
    switch (depth) {
        case 1:
            // A request for 4 arrives as 0, since the mask above removed its bit. All targets from
            // 1 bpp are refused; only the text differs.
            if (target == 0 || target == 8 || target == 16 || target == 24 || target == 32)
                return {nullptr, 0,
                        "1->4, 8, 16, 24, 32 BPP conversion parameter in function jx_bit_convert isn't supported yet."};
            return {nullptr, 0, INVALID_TARGET};
        case JX_BIT_BPP4:
            switch (target) {
                case 4: return {nullptr, 1, nullptr};
                case 8: return {jx_bit_convert_4_8, 0, nullptr};
                case 16:
                    return {nullptr, 0,
                            "4->16 BPP conversion parameter in function jx_bit_convert isn't supported yet."};
                case 24: return {jx_bit_convert_4_24, 0, nullptr};
                case 32: return {jx_bit_convert_4_32, 0, nullptr};
                default: return {nullptr, 0, INVALID_TARGET};
            }
        case JX_BIT_BPP8:
            switch (target) {
                // Reached when a low bit defeated the dispatcher's first comparison: options of 9
                // are not equal to 8 there, but the target here is 8.
                case 8: return {nullptr, 1, nullptr};
                // The key option is settled by picking the member, as neither 8 to 16 member looks
                // at its options.
                case 16: return {key ? jx_bit_convert_8_16_key : jx_bit_convert_8_16, 0, nullptr};
                case 24: return {jx_bit_convert_8_24, 0, nullptr};
                case 32: return {jx_bit_convert_8_32, 0, nullptr};
                default: return {nullptr, 0, INVALID_TARGET};
            }
        case JX_BIT_BPP15:
        case JX_BIT_BPP16:
            switch (target) {
                case 8:
                    return {nullptr, 0,
                            "15->8 BPP conversion parameter in function jx_bit_convert isn't supported yet."};
                case 16: return {jx_bit_convert_15_16, 0, nullptr};
                case 24: return {jx_bit_convert_15_24, 0, nullptr};
                case 32: return {jx_bit_convert_15_32, 0, nullptr};
                default: return {nullptr, 0, INVALID_TARGET};
            }
        case JX_BIT_BPP24:
            switch (target) {
                case 8:
                    return {nullptr, 0,
                            "24->8 BPP conversion parameter in function jx_bit_convert isn't supported yet."};
                case 16: return {jx_bit_convert_24_16, 0, nullptr};
                case 24: return {nullptr, 1, nullptr};
                case 32: return {jx_bit_convert_24_32, 0, nullptr};
                default: return {nullptr, 0, INVALID_TARGET};
            }
        case JX_BIT_BPP32:
            switch (target) {
                case 8:
                    return {nullptr, 0,
                            "32 -> 8 BPP conversion parameter in function jx_bit_convert isn't supported yet."};
                case 16: return {jx_bit_convert_32_16, 0, nullptr};
                case 24: return {jx_bit_convert_32_24, 0, nullptr};
                case 32: return {nullptr, 1, nullptr};
                default: return {nullptr, 0, INVALID_TARGET};
            }
        default: return {nullptr, 0, nullptr};  // not a depth of the table
    }
}

}  // namespace

// Returns 1 when the bitmap is at the target depth or was converted, and 0 when the request was
// refused or failed. The member called at the end replaces the pixels inside the same record, so
// pointers to the old pixels must not be kept.
int jx_bit_convert(JX_BITMAP *bitmap, uint8_t options) {
    if (!bitmap) return 0;
    // Compared before the 3D handle is looked at, so a bitmap already at the target keeps it. The
    // mask leaves out bit 1 and the top two bits: 18 still matches a 16-bpp bitmap.
    if (bitmap->depth == (options & 0x3D)) return 1;
    // Done before the plan is known, so a conversion refused further down also leaves handle_3d at
    // 0.
    if (bitmap->handle_3d != 0) {
        jx_dsp_3d_slots.bit_free(bitmap);
        bitmap->handle_3d = 0;
    }
    // Pixels handed to the 3D back end (or lost) cannot be converted.
    if (!jx_bit_has_pixels(bitmap) && pixel_count(bitmap) != 0) return 0;
    PLAN plan = plan_for(bitmap->depth, options);
    if (plan.done) return 1;
    if (plan.refusal) {
        message(plan.refusal);
        return 0;
    }
    if (!plan.member) {
        jx_error_set_detail("Invalid conversion from %d to %d BPP in function jx_bit_convert.", bitmap->depth,
                            options & 63);
        message(g_error_detail);
        return 0;
    }
    // Only the bitmap's own palette counts here, because jx_bit_convert_4_8 copies b->palette
    // directly.
    if (bitmap->depth == JX_BIT_BPP4 && !bitmap->palette) {
        message("Can't convert from 4 bpp without a palette");
        return 0;
    }
    // Unlike the 4-bpp test, this lets the virtual screen through on the display palette, which
    // load_index_colors() will find the same way.
    if (bitmap->depth == JX_BIT_BPP8 && !palette_of(bitmap)) {
        message("Can't convert from 8 bpp without a palette");
        return 0;
    }
    return plan.member(bitmap, options);
}
