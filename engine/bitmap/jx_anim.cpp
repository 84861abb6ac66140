// Animation reader: the record's life cycle and the FLIC decoder.
#include "engine/bitmap/jx_anim.h"

#include <cstring>

#include "engine/bitmap/jx_palette.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_string.h"
#include "platform/plat_time.h"

namespace {

// The largest value of the int16_t fields that hold the sides. Its square, 1073676289, still fits
// frame_bytes.
constexpr int32_t MAX_SIDE = 32767;
constexpr int PALETTE_COLORS = 256;
constexpr uint32_t FLI_TICKS_PER_SECOND = 70;

// Both readers put the value together byte by byte, so the data needs no alignment and the host's
// byte order does not matter. They check no bounds; callers do that first.
uint16_t le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// A bounded reader over one chunk's data: every get fails past its end.
struct READER {
    const uint8_t *data;
    uint32_t size;
    // Stays at or below size, so size - pos cannot wrap.
    uint32_t pos;
    // Once false it stays false, and later gets return 0. A caller can therefore do several gets
    // and test once.
    bool ok;
};

uint8_t get8(READER *r) {
    if (!r->ok || r->pos >= r->size) {
        r->ok = false;
        return 0;
    }
    return r->data[r->pos++];
}

uint16_t get16(READER *r) {
    // The low byte is read in a statement of its own: two get8 calls in one expression would have
    // no fixed order.
    uint16_t lo = get8(r);
    return static_cast<uint16_t>(lo | get8(r) << 8);
}

// Takes n bytes; NULL past the end.
const uint8_t *take(READER *r, uint32_t n) {
    // Compared with what is left instead of adding n to pos, which could overflow. Taking 0 bytes
    // at the very end succeeds.
    if (!r->ok || n > r->size - r->pos) {
        r->ok = false;
        return nullptr;
    }
    const uint8_t *p = r->data + r->pos;
    r->pos += n;
    return p;
}

// The frame buffer of a decoder call, checked on every write.
struct FRAME {
    uint8_t *pixels;
    int32_t width, height;
};

bool fill(const FRAME &f, int32_t y, int32_t x, int32_t n, uint8_t value) {
    // A span must lie within one row: with a width of 320, two pixels at x = 318 pass and three
    // are refused.
    if (y < 0 || y >= f.height || x < 0 || n < 0 || n > f.width - x) return false;
    std::memset(f.pixels + static_cast<size_t>(y) * f.width + x, value, static_cast<size_t>(n));
    return true;
}

bool put(const FRAME &f, int32_t y, int32_t x, const uint8_t *src, int32_t n) {
    // Accepts a null src, so the result of take can be passed straight in and data that ends early
    // becomes a failure here.
    if (!src || y < 0 || y >= f.height || x < 0 || n < 0 || n > f.width - x) return false;
    std::memcpy(f.pixels + static_cast<size_t>(y) * f.width + x, src, static_cast<size_t>(n));
    return true;
}

// Frees whatever is set, so it also serves a record that flic_open filled halfway. Emptying the
// record afterwards means a second call finds nothing to free.
void release(JX_ANIM *anim) {
    if (anim->pixels) jx_mem_free(anim->pixels);
    if (anim->data) jx_mem_free(anim->data);
    if (anim->name) jx_mem_free(anim->name);
    if (anim->palette) jx_pal_free(anim->palette);
    *anim = JX_ANIM{};
}

char *copy_name(const char *name) {
    size_t n = std::strlen(name) + 1;
    char *copy = static_cast<char *>(jx_mem_malloc(static_cast<uint32_t>(n)));
    if (copy) std::memcpy(copy, name, n);
    return copy;
}

// Checks the header before it stores anything in the record. The allocations are then tested
// together, and on failure release gives back those that succeeded.
int flic_open(JX_ANIM *anim, const char *name) {
    JX_FILE *file = jx_io_fopen(name, "rb");
    if (!file) return 0;
    // Remains -1 when the seek fails, which the size check below refuses.
    int64_t size = -1;
    if (jx_io_fseek(file, 0, SEEK_END) == 0) size = jx_io_ftell(file);
    uint8_t header[JX_FLIC_HEADER_SIZE];
    // The upper limit lets the remaining size fit data_size. The seek back to the start must come
    // before the read, as finding the size left the file at its end.
    bool ok = size >= JX_FLIC_HEADER_SIZE && size <= INT32_MAX && jx_io_fseek(file, 0, SEEK_SET) == 0 &&
              jx_io_fread(header, 1, sizeof header, file) == sizeof header;
    uint16_t magic = ok ? le16(header + 4) : 0;
    int32_t width = ok ? le16(header + 8) : 0, height = ok ? le16(header + 10) : 0;
    if (!ok || (magic != JX_FLI_MAGIC && magic != JX_FLC_MAGIC) || width < 1 || height < 1 || width > MAX_SIDE ||
        height > MAX_SIDE) {
        jx_io_fclose(file);
        return 0;
    }
    anim->width = static_cast<int16_t>(width);
    anim->height = static_cast<int16_t>(height);
    anim->frame_bytes = static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
    anim->pixel_pitch = static_cast<uint32_t>(width);
    anim->pixel_bytes = anim->frame_bytes;
    anim->frame_count = le16(header + 6);
    anim->type = magic == JX_FLI_MAGIC ? JX_ANIM_FLI : JX_ANIM_FLC;
    anim->bpp = 8;
    // A speed of 0 is taken as 1. The sum is done in 64 bits because speed * 1000 can exceed 32.
    uint64_t speed = le32(header + 16);
    if (speed == 0) speed = 1;
    // FLI files count in seventieths of a second and FLC files in milliseconds: an FLI speed of 5
    // gives 5000 / 70 = 71 ms, an FLC speed of 71 stays 71.
    uint64_t ms = anim->type == JX_ANIM_FLI ? speed * 1000 / FLI_TICKS_PER_SECOND : speed;
    anim->ms_per_frame = ms > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ms);
    anim->data_size = static_cast<uint32_t>(size - JX_FLIC_HEADER_SIZE);
    anim->pixels = static_cast<uint8_t *>(jx_mem_calloc(anim->frame_bytes, 1));
    anim->palette = jx_pal_alloc(nullptr, PALETTE_COLORS, JX_PAL_OPT_RGB);
    // A file with nothing after its header still gets one byte, so that a null pointer means a
    // failed allocation.
    anim->data = static_cast<uint8_t *>(jx_mem_malloc(anim->data_size ? anim->data_size : 1));
    anim->name = copy_name(name);
    ok = anim->pixels && anim->palette && anim->data && anim->name &&
         jx_io_fread(anim->data, 1, anim->data_size, file) == anim->data_size;
    jx_io_fclose(file);
    if (!ok) {
        release(anim);
        return 0;
    }
    return 1;
}

// Returns -1 while the current frame's time is not over, 0 when no frame could be decoded, and 1
// when the pixels hold the next one.
int flic_next_frame(JX_ANIM *anim, uint8_t force) {
    uint32_t now = jx_plat_time()->ticks();
    // The unsigned difference stays right when the tick counter wraps: now = 5 and tick =
    // 4294967290 give 11. Before the first frame there is nothing to wait for.
    if (!force && anim->current_frame != 0 && now - anim->tick < anim->ms_per_frame) return -1;
    // The frame number moves on even if the data then fails. With 10 frames, the call after frame
    // 10 goes back to 1 and to the loop's chunk.
    if (anim->current_frame < anim->frame_count) {
        anim->current_frame++;
    } else {
        anim->current_frame = 1;
        anim->next_chunk = anim->loop_chunk;
    }
    // Prefix chunks are passed over; a chunk that does not fit ends the data.
    for (;;) {
        uint32_t at = anim->next_chunk;
        // The first comparison keeps the subtraction from wrapping.
        if (at > anim->data_size || anim->data_size - at < JX_FLIC_CHUNK_HEADER) return 0;
        uint32_t size = le32(anim->data + at);
        uint16_t type = le16(anim->data + at + 4);
        // A size below the header's could leave the loop on the same chunk. Moving next_chunk to
        // the end makes later calls return 0 until the loop or a rewind sets it back.
        if (size < JX_FLIC_CHUNK_HEADER || size > anim->data_size - at) {
            anim->next_chunk = anim->data_size;
            return 0;
        }
        // Advanced before decoding, so a damaged frame is not tried again on the next call.
        anim->next_chunk = at + size;
        if (type == JX_FLIC_PREFIX) continue;
        anim->tick = now;
        if (type != JX_FLIC_FRAME) return 0;
        return jx_flic_frame(anim, anim->data + at, size);
    }
}

}  // namespace

// A packet is a number of colours to skip, a count and the colours. Skips start from where the
// previous packet ended: skip 10 with count 2 sets colours 10 and 11, and a following skip of 3
// starts at 15. Colours set before a failure stay set.
int jx_flic_palette(JX_PALETTE *palette, const uint8_t *data, uint32_t size, int shift) {
    READER r{data, size, 0, true};
    uint16_t packets = get16(&r);
    int index = 0;
    for (uint16_t p = 0; p < packets && r.ok; p++) {
        index += get8(&r);
        int count = get8(&r);
        // The count is one byte, so 0 stands for all 256.
        if (count == 0) count = PALETTE_COLORS;
        const uint8_t *rgb = take(&r, static_cast<uint32_t>(count) * 3);
        if (!rgb) break;
        // Colours past the last index are read and dropped.
        for (int k = 0; k < count && index < PALETTE_COLORS; k++, index++)
            for (int c = 0; c < 3; c++) palette->colors[index * 3 + c] = static_cast<uint8_t>(rgb[k * 3 + c] << shift);
    }
    return r.ok;
}

int jx_flic_delta_flc(uint8_t *pixels, int32_t width, int32_t height, const uint8_t *data, uint32_t size) {
    FRAME f{pixels, width, height};
    READER r{data, size, 0, true};
    // Counts lines that carry packets. The skip and last-pixel words below use continue, and so do
    // not lower it.
    int32_t lines = get16(&r);
    int32_t y = 0;
    while (lines > 0 && r.ok) {
        uint16_t word = get16(&r);
        if (!r.ok) break;
        switch (word & 0xC000) {
            case 0xC000:  // skip lines
                // The word is a negative line count: 0xFFFE is -2 and moves down two lines. Ending
                // at y == height is allowed here, since the writes test y themselves.
                y += -static_cast<int16_t>(word);
                if (y > height) return 0;
                continue;
            case 0x8000:  // the last pixel of the current line
                if (!fill(f, y, width - 1, 1, static_cast<uint8_t>(word))) return 0;
                continue;
            case 0x4000:  // not defined: passed over
                continue;
            default: break;
        }
        int32_t x = 0;
        // With the top two bits clear, the word is the line's number of packets.
        for (uint16_t p = 0; p < word; p++) {
            x += get8(&r);
            int32_t count = static_cast<int8_t>(get8(&r));
            if (!r.ok) return 0;
            // A negative count repeats one pair of pixels and a positive one copies that many
            // pairs: -3 writes 6 pixels from 2 bytes, 3 writes 6 from 6.
            if (count < 0) {
                const uint8_t *pair = take(&r, 2);
                // Halving the room left avoids doubling the count: at x = 316 of 320, two pairs
                // fit and three fail.
                if (!pair || y >= height || -count > (width - x) / 2) return 0;
                uint8_t *out = pixels + static_cast<size_t>(y) * width + x;
                for (int32_t k = 0; k < -count; k++, out += 2) {
                    out[0] = pair[0];
                    out[1] = pair[1];
                }
                x += -count * 2;
            } else {
                if (!put(f, y, x, take(&r, static_cast<uint32_t>(count) * 2), count * 2)) return 0;
                x += count * 2;
            }
        }
        y++;
        lines--;
    }
    return r.ok;
}

int jx_flic_delta_fli(uint8_t *pixels, int32_t width, int32_t height, const uint8_t *data, uint32_t size) {
    FRAME f{pixels, width, height};
    READER r{data, size, 0, true};
    // The chunk names its first line once, and the lines after it follow without gaps.
    int32_t y = get16(&r);
    int32_t lines = get16(&r);
    for (int32_t l = 0; l < lines && r.ok; l++, y++) {
        int32_t packets = get8(&r);
        int32_t x = 0;
        for (int32_t p = 0; p < packets; p++) {
            x += get8(&r);
            int32_t count = static_cast<int8_t>(get8(&r));
            if (!r.ok) return 0;
            // Counts are in single pixels here, not pairs: -4 fills four pixels with one byte, 4
            // copies four bytes. A value missing at the end of the data reads as 0, so r.ok is
            // tested after the write.
            bool written = count < 0 ? fill(f, y, x, -count, get8(&r)) : put(f, y, x, take(&r, count), count);
            if (!written || !r.ok) return 0;
            x += count < 0 ? -count : count;
        }
    }
    return r.ok;
}

int jx_flic_byte_run(uint8_t *pixels, int32_t width, int32_t height, const uint8_t *data, uint32_t size) {
    READER r{data, size, 0, true};
    // Runs go on from pixel to pixel across line ends: a line whose packets
    // cover less than the width lets the next line's pixels follow it.
    uint64_t total = static_cast<uint64_t>(width) * static_cast<uint64_t>(height), at = 0;
    for (int32_t line = 0; line < height && r.ok; line++) {
        int32_t packets = get8(&r);
        for (int32_t p = 0; p < packets; p++) {
            int32_t count = static_cast<int8_t>(get8(&r));
            if (!r.ok) return 0;
            uint32_t n = static_cast<uint32_t>(count < 0 ? -count : count);
            // at never passes total, so the subtraction cannot wrap.
            if (n > total - at) return 0;
            // The signs mean the opposite of the delta chunks': -3 copies three bytes, 5 repeats
            // the next byte five times.
            if (count < 0) {
                const uint8_t *src = take(&r, n);
                if (!src) return 0;
                std::memcpy(pixels + at, src, n);
            } else {
                uint8_t value = get8(&r);
                if (!r.ok) return 0;
                std::memset(pixels + at, value, n);
            }
            at += n;
        }
    }
    return r.ok;
}

int jx_flic_copy(uint8_t *pixels, int32_t width, int32_t height, const uint8_t *data, uint32_t size) {
    uint64_t n = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    // Rounds the width up to a multiple of 4: 322 + 3 = 325, and clearing the low two bits gives
    // 324.
    uint64_t stride = (static_cast<uint64_t>(width) + 3) & ~uint64_t{3};
    // Some writers pad each row to a multiple of 4 bytes (ffmpeg reads only
    // those): a chunk of exactly that size is read row by row.
    if (width % 4 != 0 && size == stride * static_cast<uint64_t>(height)) {
        for (int32_t y = 0; y < height; y++)
            std::memcpy(pixels + static_cast<size_t>(y) * width, data + stride * y, static_cast<size_t>(width));
        return 1;
    }
    // Extra bytes after the picture are ignored; too few leave the pixels untouched.
    if (size < n) return 0;
    std::memcpy(pixels, data, n);
    return 1;
}

// Applies the sub-chunks in order to the pixels and palette left by the previous frame, since
// delta chunks write just what changed. On failure, the sub-chunks already applied stay in place.
int jx_flic_frame(JX_ANIM *anim, const uint8_t *chunk, uint32_t size) {
    if (size < JX_FLIC_FRAME_HEADER) return 0;
    uint16_t count = le16(chunk + 6);
    uint32_t at = JX_FLIC_FRAME_HEADER;
    int32_t w = anim->width, h = anim->height;
    for (uint16_t i = 0; i < count; i++) {
        if (size - at < JX_FLIC_CHUNK_HEADER) return 0;
        uint32_t sub = le32(chunk + at);
        uint16_t type = le16(chunk + at + 4);
        // Keeps n from wrapping below zero, at within the chunk, and the walk moving forward.
        if (sub < JX_FLIC_CHUNK_HEADER || sub > size - at) return 0;
        const uint8_t *d = chunk + at + JX_FLIC_CHUNK_HEADER;
        uint32_t n = sub - JX_FLIC_CHUNK_HEADER;
        int ok = 1;
        switch (type) {
            case JX_FLIC_COLOR_256:
            case JX_FLIC_COLOR_64:
                // Set before decoding, because a chunk that breaks off midway may already have
                // written some colours.
                anim->palette_changed = 1;
                // The 64-level colours are shifted up by 2, so 63 becomes 252.
                ok = jx_flic_palette(anim->palette, d, n, type == JX_FLIC_COLOR_64 ? 2 : 0);
                break;
            case JX_FLIC_DELTA_FLC: ok = jx_flic_delta_flc(anim->pixels, w, h, d, n); break;
            case JX_FLIC_DELTA_FLI: ok = jx_flic_delta_fli(anim->pixels, w, h, d, n); break;
            case JX_FLIC_BLACK: std::memset(anim->pixels, 0, anim->frame_bytes); break;
            case JX_FLIC_BYTE_RUN: ok = jx_flic_byte_run(anim->pixels, w, h, d, n); break;
            case JX_FLIC_COPY: ok = jx_flic_copy(anim->pixels, w, h, d, n); break;
            // Unknown types are stepped over by their size.
            default: break;
        }
        if (!ok) return 0;
        at += sub;
    }
    return 1;
}

// The record is overwritten, not freed, so one that is still open has to go through jx_anim_close
// first. A failed FLIC open leaves it empty.
int jx_anim_open(JX_ANIM *anim, const char *name, uint8_t type) {
    if (!anim) return 0;
    *anim = JX_ANIM{};
    if (!name) return 0;
    if (type == JX_ANIM_FLI || type == JX_ANIM_FLC) return flic_open(anim, name);
    if (type == JX_ANIM_THEORA_TYPE) return jx_anim_theora_open(anim, name);
    return 0;
}

// Returns 0 for a record that has no pixels. force reaches the FLIC path alone; the Theora path
// has no use for it.
int jx_anim_next_frame(JX_ANIM *anim, uint8_t force) {
    if (!anim || !anim->pixels) return 0;
    if (anim->type == JX_ANIM_THEORA_TYPE) return jx_anim_theora_next_frame(anim);
    return flic_next_frame(anim, force);
}

void jx_anim_rewind(JX_ANIM *anim) {
    if (!anim) return;
    anim->next_chunk = anim->first_chunk;
    // With 0 here, the next FLIC frame is decoded at once, without waiting. The old picture stays
    // until then.
    anim->current_frame = 0;
}

void jx_anim_clear(JX_ANIM *anim) {
    if (!anim || !anim->pixels) return;
    // The palette and the position are kept, so a delta frame decoded next draws its changes onto
    // zeros.
    std::memset(anim->pixels, 0, anim->pixel_bytes);
}

void jx_anim_close(JX_ANIM *anim) {
    if (!anim) return;
    // Must come before release, which resets the whole record and would lose the theora pointer.
    if (anim->theora) jx_anim_theora_close(anim);
    release(anim);
}
