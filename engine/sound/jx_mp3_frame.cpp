// Layer III front half: header search, side information, main data (the bit
// reservoir), scale factors and Huffman decoding of one frame.
#include <algorithm>
#include <cstring>

#include "engine/sound/mp3_internal.h"

MP3_WORK mp3_work;
JX_MP3_OBSERVER mp3_observer;

void jx_mp3_set_observer(const JX_MP3_OBSERVER *observer) { mp3_observer = observer ? *observer : JX_MP3_OBSERVER{}; }

// ---- Bits ----

// The next bits, most significant first; the top 57 of the 64 are valid.
// Reads past the limit give zeros, so no file can make a read leave the data.
static inline uint64_t peek64(const MP3_BITS *bits) {
    uint32_t byte = bits->position >> 3;
    uint64_t v = 0;
    uint32_t limit_bytes = (bits->limit + 7) >> 3;
    if (byte + 8 <= limit_bytes) {
        std::memcpy(&v, bits->data + byte, 8);
        v = __builtin_bswap64(v);  // the first byte read is the most significant
    } else {
        for (uint32_t i = 0; i < 8; i++) {
            uint32_t b = byte + i;
            v = (v << 8) | (b < limit_bytes ? bits->data[b] : 0u);
        }
    }
    return v << (bits->position & 7);
}

uint32_t jx_mp3_peekbits(const MP3_BITS *bits, uint32_t n) { return n ? uint32_t(peek64(bits) >> (64 - n)) : 0; }

uint32_t jx_mp3_getbits(MP3_BITS *bits, uint32_t n) {
    uint32_t v = jx_mp3_peekbits(bits, n);
    bits->position += n;
    return v;
}

// ---- Header ----

static int read_bytes(JX_MP3 *stream, uint8_t *out, uint32_t n) { return stream->ops->read(stream, out, n); }

static void parse_header(uint32_t h, JX_MP3_HEADER *f) {
    f->version = (h >> 19) & 1;
    f->layer = (h >> 17) & 3;
    f->protection = (h >> 16) & 1;
    f->bitrate_index = (h >> 12) & 15;
    f->rate_index = (h >> 10) & 3;
    f->padding = (h >> 9) & 1;
    f->private_bit = (h >> 8) & 1;
    f->mode = (h >> 6) & 3;
    f->mode_extension = f->mode == 1 ? (h >> 4) & 3 : 0;
    f->copyright = (h >> 3) & 1;
    f->original = (h >> 2) & 1;
    f->emphasis = h & 3;
}

static bool header_valid(const JX_MP3_HEADER *f) {
    if (f->layer == 0 || f->bitrate_index == 15 || f->rate_index == 3) return false;
    // MPEG-1 Layer I without CRC: a second byte of 0xFF, as in runs of 0xFF.
    if (f->version == 1 && f->layer == 3 && f->protection == 1) return false;
    return true;
}

int jx_mp3_get_header(JX_MP3 *stream) {
    uint8_t *w = stream->window;
    int r = read_bytes(stream, w, 4);
    if (r != 0) return r;
    for (;;) {
        uint32_t h = uint32_t(w[0]) << 24 | uint32_t(w[1]) << 16 | uint32_t(w[2]) << 8 | w[3];
        JX_MP3_HEADER f;
        parse_header(h, &f);
        if ((h >> 20) == 0xFFF && header_valid(&f)) {
            if (f.layer == 3) return JX_MP3_LAYER1;
            if (f.bitrate_index == 0) return JX_MP3_FREE_FORMAT;
            stream->header = f;
            return JX_MP3_FOUND;
        }
        if ((h >> 20) == 0xFFE && header_valid(&f)) return JX_MP3_MPEG25;
        std::memmove(w, w + 1, 3);
        r = read_bytes(stream, w + 3, 1);
        if (r != 0) return r;
    }
}

uint32_t jx_mp3_side_info_bytes(const JX_MP3_HEADER *header) {
    bool mono = header->mode == 3;
    return header->version ? (mono ? 17 : 32) : (mono ? 9 : 17);
}

uint32_t jx_mp3_frame_bytes(const JX_MP3_HEADER *header) {
    uint32_t rate = mp3_sample_rates[3 * header->version + header->rate_index];
    uint32_t kbit = mp3_bit_rates[(3 * header->version + header->layer - 1) * 15 + header->bitrate_index];
    return kbit * (header->version ? 144000u : 72000u) / rate + header->padding;
}

// ---- Side information ----

static void read_side_info(JX_MP3 *stream, MP3_SIDE_INFO *si) {
    const JX_MP3_HEADER *h = &stream->header;
    uint32_t channels = stream->stream_channels;
    MP3_BITS b{stream->window, 0, jx_mp3_side_info_bytes(h) * 8};
    std::memset(si, 0, sizeof *si);
    if (h->version) {
        si->main_data_begin = jx_mp3_getbits(&b, 9);
        si->private_bits = jx_mp3_getbits(&b, channels == 1 ? 5 : 3);
        for (uint32_t ch = 0; ch < channels; ch++)
            for (uint32_t g = 0; g < 4; g++) si->scfsi[ch][g] = jx_mp3_getbits(&b, 1);
    } else {
        si->main_data_begin = jx_mp3_getbits(&b, 8);
        si->private_bits = jx_mp3_getbits(&b, channels == 1 ? 1 : 2);
    }
    uint32_t granules = h->version ? 2 : 1;
    for (uint32_t gr = 0; gr < granules; gr++) {
        for (uint32_t ch = 0; ch < channels; ch++) {
            MP3_GRANULE *g = &si->granule[gr][ch];
            g->part2_3_length = jx_mp3_getbits(&b, 12);
            g->big_values = jx_mp3_getbits(&b, 9);
            g->global_gain = jx_mp3_getbits(&b, 8);
            g->scalefac_compress = jx_mp3_getbits(&b, h->version ? 4 : 9);
            g->window_switching = jx_mp3_getbits(&b, 1);
            if (g->window_switching) {
                g->block_type = jx_mp3_getbits(&b, 2);
                g->mixed_block = jx_mp3_getbits(&b, 1);
                for (uint32_t i = 0; i < 2; i++) g->table_select[i] = jx_mp3_getbits(&b, 5);
                for (uint32_t i = 0; i < 3; i++) g->subblock_gain[i] = jx_mp3_getbits(&b, 3);
            } else {
                for (uint32_t i = 0; i < 3; i++) g->table_select[i] = jx_mp3_getbits(&b, 5);
                g->region0_count = jx_mp3_getbits(&b, 4);
                g->region1_count = jx_mp3_getbits(&b, 3);
            }
            if (h->version) g->preflag = jx_mp3_getbits(&b, 1);
            g->scalefac_scale = jx_mp3_getbits(&b, 1);
            g->count1table_select = jx_mp3_getbits(&b, 1);
        }
    }
}

// ---- Scale factors ----

static uint32_t scalefactors_mpeg1(MP3_BITS *b, uint32_t gr, uint32_t ch, const MP3_GRANULE *g) {
    MP3_WORK *w = &mp3_work;
    uint32_t slen1 = mp3_slen[g->scalefac_compress][0], slen2 = mp3_slen[g->scalefac_compress][1];
    uint32_t start = b->position;
    if (g->window_switching && g->block_type == 2) {
        uint32_t first_short = 0;
        if (g->mixed_block) {
            for (uint32_t sfb = 0; sfb < 8; sfb++) w->scalefac_l[ch][sfb] = uint8_t(jx_mp3_getbits(b, slen1));
            first_short = 3;
        }
        for (uint32_t sfb = first_short; sfb < 12; sfb++)
            for (uint32_t win = 0; win < 3; win++)
                w->scalefac_s[ch][sfb][win] = uint8_t(jx_mp3_getbits(b, sfb < 6 ? slen1 : slen2));
        for (uint32_t win = 0; win < 3; win++) w->scalefac_s[ch][12][win] = 0;
    } else {
        static const uint8_t groups[5] = {0, 6, 11, 16, 21};
        for (uint32_t grp = 0; grp < 4; grp++) {
            if (gr == 1 && mp3_work.side.scfsi[ch][grp]) continue;  // kept from granule 0
            for (uint32_t sfb = groups[grp]; sfb < groups[grp + 1]; sfb++)
                w->scalefac_l[ch][sfb] = uint8_t(jx_mp3_getbits(b, grp < 2 ? slen1 : slen2));
        }
        w->scalefac_l[ch][21] = 0;
    }
    return b->position - start;
}

static uint32_t scalefactors_mpeg2(JX_MP3 *stream, MP3_BITS *b, uint32_t ch, MP3_GRANULE *g) {
    MP3_WORK *w = &mp3_work;
    uint32_t slen[4], pcase;
    uint32_t s = g->scalefac_compress;
    if ((stream->header.mode_extension & 1) && ch == 1) {
        uint32_t i = s >> 1;
        w->intensity_scale = s & 1;
        if (i < 180) {
            slen[0] = i / 36, slen[1] = (i % 36) / 6, slen[2] = i % 6, slen[3] = 0, pcase = 3;
        } else if (i < 244) {
            slen[0] = ((i - 180) % 64) >> 4, slen[1] = ((i - 180) % 16) >> 2, slen[2] = (i - 180) % 4;
            slen[3] = 0, pcase = 4;
        } else {
            slen[0] = (i - 244) / 3, slen[1] = (i - 244) % 3, slen[2] = slen[3] = 0, pcase = 5;
        }
        g->preflag = 0;
    } else if (s < 400) {
        slen[0] = (s >> 4) / 5, slen[1] = (s >> 4) % 5, slen[2] = (s % 16) >> 2, slen[3] = s % 4, pcase = 0;
        g->preflag = 0;
    } else if (s < 500) {
        s -= 400;
        slen[0] = (s >> 2) / 5, slen[1] = (s >> 2) % 5, slen[2] = s % 4, slen[3] = 0, pcase = 1;
        g->preflag = 0;
    } else {
        s -= 500;
        slen[0] = s / 3, slen[1] = s % 3, slen[2] = slen[3] = 0, pcase = 2;
        g->preflag = 1;
    }
    uint32_t kind = g->window_switching && g->block_type == 2 ? (g->mixed_block ? 2 : 1) : 0;
    uint8_t value[40] = {}, largest[40] = {};
    uint32_t n = 0, start = b->position;
    for (uint32_t p = 0; p < 4; p++)
        for (uint32_t k = 0; k < mp3_partitions[pcase][kind][p] && n < 40; k++, n++) {
            value[n] = uint8_t(jx_mp3_getbits(b, slen[p]));
            largest[n] = uint8_t((1u << slen[p]) - 1);
        }
    // Spread the sequence over the bands: long bands, then short bands x windows.
    uint32_t i = 0;
    if (kind == 0) {
        for (uint32_t sfb = 0; sfb < 21; sfb++, i++) {
            w->scalefac_l[ch][sfb] = value[i];
            if (ch == 1) w->is_max_l[sfb] = largest[i];
        }
        w->scalefac_l[ch][21] = 0;
        if (ch == 1) w->is_max_l[21] = w->is_max_l[20];
    } else {
        uint32_t first_short = 0;
        if (kind == 2) {
            for (uint32_t sfb = 0; sfb < 6; sfb++, i++) {
                w->scalefac_l[ch][sfb] = value[i];
                if (ch == 1) w->is_max_l[sfb] = largest[i];
            }
            first_short = 3;
        }
        for (uint32_t sfb = first_short; sfb < 12; sfb++) {
            for (uint32_t win = 0; win < 3; win++, i++) w->scalefac_s[ch][sfb][win] = value[i];
            if (ch == 1) w->is_max_s[sfb] = largest[i - 1];
        }
        for (uint32_t win = 0; win < 3; win++) w->scalefac_s[ch][12][win] = 0;
        if (ch == 1) w->is_max_s[12] = w->is_max_s[11];
    }
    return b->position - start;
}

// ---- Huffman ----

// Code words of up to 10 bits found by their first 10 bits at once, per
// list: the entry's length, x and y (13 bits), or 0 where the word is longer
// (then the buckets and a search). 2 KB a list: the few lists that a
// granule uses stay in the first-level cache.
constexpr uint32_t SHORT_BITS = 10;
static uint16_t short_codes[34][1u << SHORT_BITS];

// A count1 quadruple v w x y (bits 3..0 of q) with the next four bits: a
// sign follows each 1 in turn. The table gives the four values and the sign
// bits used at once, where a loop over the values would wait on each sign.
struct QUAD {
    int8_t value[4];
    uint8_t signs;
};
static QUAD quads[16][16];

void jx_mp3_init_huffman() {
    for (uint32_t q = 0; q < 16; q++)
        for (uint32_t next = 0; next < 16; next++) {
            QUAD *quad = &quads[q][next];
            uint32_t used = 0;
            for (uint32_t k = 0; k < 4; k++) {
                bool one = (q >> (3 - k)) & 1;
                bool negative = one && ((next >> (3 - used)) & 1);
                quad->value[k] = int8_t(!one ? 0 : negative ? -1 : 1);
                used += one;
            }
            quad->signs = uint8_t(used);
        }
    for (uint32_t table = 1; table < 34; table++) {
        const uint32_t *list = mp3_huffman_codes + mp3_huffman_offsets[table];
        for (uint32_t i = 0; i < mp3_huffman_sizes[table]; i++) {
            uint32_t length = (list[i] >> 8) & 31;
            if (length == 0 || length > SHORT_BITS) continue;
            uint32_t first = list[i] >> (32 - SHORT_BITS), count = 1u << (SHORT_BITS - length);
            for (uint32_t k = 0; k < count; k++) short_codes[table][first + k] = uint16_t(list[i] & 0x1FFF);
        }
    }
}

// The entry (length, x, y) of the code word at the top of `peek` (32 bits), or 0.
static inline uint32_t lookup_entry(uint32_t table, uint32_t peek) {
    if (uint32_t e = short_codes[table][peek >> (32 - SHORT_BITS)]) return e;
    const uint32_t *list = mp3_huffman_codes + mp3_huffman_offsets[table];
    uint32_t size = mp3_huffman_sizes[table];
    peek &= ~0x1FFFu;
    uint32_t p = peek >> 28;
    uint32_t lo = mp3_huffman_buckets[table * 16 + p];
    uint32_t hi = p == 15 ? size - 1 : mp3_huffman_buckets[table * 16 + p + 1];
    // The code word is the last entry whose left-aligned value is not above the peek.
    while (lo < hi) {
        uint32_t mid = (lo + hi + 1) / 2;
        if ((list[mid] & ~0x1FFFu) <= peek)
            lo = mid;
        else
            hi = mid - 1;
    }
    uint32_t e = list[lo];
    uint32_t length = (e >> 8) & 31;
    if (length == 0 || ((e ^ peek) >> (32 - length)) != 0) return 0;
    return e & 0x1FFF;
}

uint32_t jx_mp3_huffman_lookup(uint32_t table, MP3_BITS *bits) {
    uint32_t peek = uint32_t(peek64(bits) >> 32);
    uint32_t e = lookup_entry(table, peek);
    if (e == 0) return 0;
    uint32_t length = (e >> 8) & 31;
    bits->position += length;
    return (peek & ~(0xFFFFFFFFu >> length)) | e;  // the list's entry, code word included
}

// One value of a pair from the bits after its code word: linbits for 15,
// then a sign for any value but 0. `rest` holds the bits left-aligned. The
// sign is taken without a branch (a value is 0 or not, and its sign is + or
// -, about at random in music); the linbits branch goes the same way for
// most of a region.
static inline int32_t pair_value(uint32_t v, uint32_t linbits, uint64_t *rest, uint32_t *length) {
    if (v == 15 && linbits) {
        v += uint32_t(*rest >> (64 - linbits));
        *rest <<= linbits, *length += linbits;
    }
    uint32_t has_sign = v != 0;
    int32_t negative = -int32_t(uint32_t(*rest >> 63) & has_sign);  // all ones or zero
    *rest <<= has_sign, *length += has_sign;
    return (int32_t(v) ^ negative) - negative;
}

uint32_t jx_mp3_l3_huffman_decode(MP3_BITS *b, const MP3_GRANULE *g, uint32_t ch, uint32_t part2_bits) {
    int32_t *out = mp3_work.values[ch];
    const uint16_t *bands = mp3_long_bands[mp3_work.band_row];
    uint32_t start = b->position;
    uint32_t end = g->part2_3_length > part2_bits ? g->part2_3_length - part2_bits : 0;
    // Region bounds stay inside the granule and the band table for any side information.
    uint32_t big = std::min(g->big_values * 2, 576u);
    uint32_t region1, region2;
    if (g->window_switching) {
        region1 = g->block_type == 2 ? 36 : bands[8];
        region2 = 576;
    } else {
        region1 = bands[std::min(g->region0_count + 1, 22u)];
        region2 = bands[std::min(g->region0_count + g->region1_count + 2, 22u)];
    }
    region1 = std::min(region1, big);
    region2 = std::min(region2, big);
    const uint32_t bounds[3] = {region1, region2, big};
    uint32_t line = 0;
    // The next bits stay in `peek` (64 - position mod 8 of them valid, at
    // least 57) until a code word might need more than are left: from one
    // code word to the next is then a shift and a table look-up, not a load
    // from memory. The bits are those that a fresh peek would read.
    uint64_t peek = 0;
    uint32_t valid = 0;
    for (uint32_t r = 0; r < 3; r++) {
        uint32_t table = g->table_select[r];
        if (table == 0) {
            for (; line < bounds[r]; line++) out[line] = 0;
            continue;
        }
        uint32_t linbits = mp3_linbits[table];
        uint32_t most = 19 + 2 * (linbits + 1);  // a code word, both values' linbits and signs
        for (; line < bounds[r]; line += 2) {
            if (valid < most) peek = peek64(b), valid = 64 - (b->position & 7);
            uint32_t e = lookup_entry(table, uint32_t(peek >> 32));
            if (e == 0) return JX_MP3_HUFFMAN_FAILED;
            uint32_t length = (e >> 8) & 31;
            uint64_t rest = peek << length;
            out[line] = pair_value((e >> 4) & 15, linbits, &rest, &length);
            out[line + 1] = pair_value(e & 15, linbits, &rest, &length);
            peek = rest, valid -= length;
            b->position += length;
        }
    }
    // Count1: quadruples until the granule's bits are used.
    uint32_t quad_table = 32 + g->count1table_select;
    while (line + 4 <= 576 && b->position - start < end) {
        if (valid < 6 + 4) peek = peek64(b), valid = 64 - (b->position & 7);  // code word and signs
        uint32_t e = lookup_entry(quad_table, uint32_t(peek >> 32));
        if (e == 0) return JX_MP3_HUFFMAN_FAILED;
        uint32_t q = (e >> 4) & 15, length = (e >> 8) & 31;
        const QUAD *quad = &quads[q][uint32_t(peek << length >> 60)];
        for (uint32_t k = 0; k < 4; k++) out[line + k] = quad->value[k];
        length += quad->signs;
        peek <<= length, valid -= length;
        b->position += length;
        line += 4;
    }
    uint32_t used = b->position - start;
    mp3_work.nonzero[ch] = line;
    for (; line < 576; line++) out[line] = 0;
    b->position = start + end;  // over stuffing bits, or back after an overrun
    return used;
}

// ---- Frame ----

static void report_granule(uint32_t gr, uint32_t ch, const MP3_GRANULE *g, uint32_t part2, uint32_t used) {
    if (!mp3_observer.granule) return;
    JX_MP3_GRANULE_REPORT r{};
    r.granule = gr, r.channel = ch;
    r.block_type = g->block_type, r.mixed_block = g->mixed_block, r.window_switching = g->window_switching;
    r.part2_3_length = g->part2_3_length, r.part2_bits = part2, r.huffman_bits = used;
    r.big_values = g->big_values, r.count1_lines = mp3_work.nonzero[ch] - std::min(g->big_values * 2, 576u);
    r.scfsi = gr == 1 ? (mp3_work.side.scfsi[ch][0] << 3 | mp3_work.side.scfsi[ch][1] << 2 |
                         mp3_work.side.scfsi[ch][2] << 1 | mp3_work.side.scfsi[ch][3])
                      : 0;
    r.preflag = g->preflag, r.scalefac_scale = g->scalefac_scale;
    for (uint32_t i = 0; i < 3; i++) r.table_select[i] = g->table_select[i];
    mp3_observer.granule(mp3_observer.context, &r);
}

// Keeps the newest bytes that a later frame can reach back to (at most 511).
static void trim_reservoir(JX_MP3 *stream) {
    constexpr uint32_t keep = 511;
    if (stream->reservoir_bytes <= keep) return;
    std::memmove(stream->reservoir, stream->reservoir + stream->reservoir_bytes - keep, keep);
    stream->reservoir_bytes = keep;
}

// An encoder's information frame (Xing, Info or VBRI tag) at the start of
// the data holds no audio: all side information zero and the tag right after
// it (with a CRC the tag overlaps the side information's last two bytes).
static bool information_frame(const JX_MP3 *stream, uint32_t side_bytes, const uint8_t *main, uint32_t main_bytes) {
    uint8_t head[40 + 8] = {};
    uint32_t crc = stream->header.protection ? 0 : 2;
    std::memcpy(head, stream->window, side_bytes);
    std::memcpy(head + side_bytes, main, std::min(main_bytes, 8u));
    uint32_t at = side_bytes - crc;  // the tag's place in `head`
    for (uint32_t i = 0; i < at; i++)
        if (head[i]) return false;
    const char *tag = reinterpret_cast<const char *>(head + at);
    const char *vbri = reinterpret_cast<const char *>(head + 32 - crc);
    return std::memcmp(tag, "Xing", 4) == 0 || std::memcmp(tag, "Info", 4) == 0 ||
           (side_bytes >= 32 && std::memcmp(vbri, "VBRI", 4) == 0);
}

int jx_mp3_decode_frame(JX_MP3 *stream) {
    const JX_MP3_HEADER *h = &stream->header;
    MP3_WORK *w = &mp3_work;
    stream->stream_channels = h->mode == 3 ? 1 : 2;
    stream->stream_rate = mp3_sample_rates[3 * h->version + h->rate_index];
    w->band_row = 3 * h->version + h->rate_index;
    uint32_t side_bytes = jx_mp3_side_info_bytes(h);
    uint32_t head_bytes = 4 + side_bytes + (h->protection ? 0 : 2);
    uint32_t frame_bytes = jx_mp3_frame_bytes(h);
    if (frame_bytes < head_bytes) return JX_MP3_BAD_FRAME;
    if (!h->protection && read_bytes(stream, stream->window, 2) != 0) return JX_MP3_END;  // CRC, ignored
    if (read_bytes(stream, stream->window, side_bytes) != 0) return JX_MP3_END;
    read_side_info(stream, &w->side);
    uint32_t main_bytes = frame_bytes - head_bytes;
    trim_reservoir(stream);
    uint32_t have = stream->reservoir_bytes;
    // A frame whose main data cannot be read whole is the end of the data:
    // it is not decoded from what the reservoir held before.
    if (main_bytes && read_bytes(stream, stream->reservoir + have, main_bytes) != 0) return JX_MP3_END;
    if (stream->starting && have == 0 && information_frame(stream, side_bytes, stream->reservoir, main_bytes))
        return 0;  // not audio, and not counted as a frame (as other decoders count)
    stream->reservoir_bytes = have + main_bytes;
    std::memset(stream->reservoir + stream->reservoir_bytes, 0, 8);
    uint32_t granules = h->version ? 2 : 1;
    JX_MP3_FRAME_REPORT report{};
    report.header = *h, report.main_data_begin = w->side.main_data_begin;
    report.main_data_bytes = main_bytes, report.frame_bytes = frame_bytes, report.granules = granules;
    // Start-up, or a frame reaching back past what came before: no output.
    stream->frames++;
    if (w->side.main_data_begin > have) {
        if (mp3_observer.frame) mp3_observer.frame(mp3_observer.context, &report);
        return 0;
    }
    stream->starting = 0;
    report.decoded = 1;
    if (mp3_observer.frame) mp3_observer.frame(mp3_observer.context, &report);
    MP3_BITS b{stream->reservoir, (have - w->side.main_data_begin) * 8, stream->reservoir_bytes * 8};
    for (uint32_t gr = 0; gr < granules; gr++) {
        for (uint32_t ch = 0; ch < stream->stream_channels; ch++) {
            MP3_GRANULE *g = &w->side.granule[gr][ch];
            uint32_t part2 = h->version ? scalefactors_mpeg1(&b, gr, ch, g) : scalefactors_mpeg2(stream, &b, ch, g);
            uint32_t used = jx_mp3_l3_huffman_decode(&b, g, ch, part2);
            if (used == JX_MP3_HUFFMAN_FAILED) return JX_MP3_BAD_FRAME;
            report_granule(gr, ch, g, part2, used);
        }
        for (uint32_t ch = 0; ch < stream->stream_channels; ch++) jx_mp3_l3_requantize(stream, gr, ch);
        if (stream->stream_channels == 2 && h->mode_extension) jx_mp3_l3_requantize_stereo(stream, gr);
        jx_mp3_l3_granule_pcm(stream, gr);
        jx_mp3_output_granule(stream);
    }
    return 0;
}
