// The Layer III decoder's parts: the constant tables (generated), the header
// search and frame decoder (jx_mp3_frame.cpp), the back half from
// requantisation to synthesis (jx_mp3_layer3.cpp) and the granule output
// (jx_mp3.cpp). Not for use outside engine/sound and its tests.
#pragma once
#include <cstdint>

#include "engine/sound/jx_mp3.h"

// ---- Generated from the standard's tables (jx_mp3_tables.cpp) ----
// Huffman lists per table number 0..31 (big values), 32 and 33 (count1 A, B):
// code word left-aligned in 19 bits (31..13), length (12..8), x (7..4), y
// (3..0; the count1 tables hold v w x y in 7..4), sorted ascending. Bucket p
// of a list is the index of the last entry not above "p followed by zeros".
extern const uint32_t mp3_huffman_codes[];
extern const uint16_t mp3_huffman_offsets[34];
extern const uint16_t mp3_huffman_sizes[34];
extern const uint8_t mp3_huffman_buckets[34 * 16];
extern const uint8_t mp3_linbits[32];
// Rows 3 x version + (layer code - 1), columns bitrate_index 0..14, kbit/s.
extern const uint16_t mp3_bit_rates[6 * 15];
// Index 3 x version + rate index: 22050 24000 16000 44100 48000 32000.
extern const uint32_t mp3_sample_rates[6];
// Start lines of the 22 long bands and 13 short bands, then the end.
extern const uint16_t mp3_long_bands[6][23];
extern const uint8_t mp3_short_bands[6][14];
extern const uint8_t mp3_slen[16][2];
// MPEG-2 scale-factor counts: [case][block kind: long, short, mixed][partition].
extern const uint8_t mp3_partitions[6][3][4];
extern const uint8_t mp3_pretab[22];
// Synthesis window D[i] x 65536 (exact integers).
extern const int32_t mp3_window_d[512];

// ---- Module-level working data of one granule ----
struct MP3_GRANULE {
    uint32_t part2_3_length, big_values, global_gain, scalefac_compress;
    uint32_t window_switching, block_type, mixed_block;
    uint32_t table_select[3], subblock_gain[3];
    uint32_t region0_count, region1_count;
    uint32_t preflag, scalefac_scale, count1table_select;
};
struct MP3_SIDE_INFO {
    uint32_t main_data_begin, private_bits;
    uint32_t scfsi[2][4];
    MP3_GRANULE granule[2][2];  // [granule][channel]
};
struct MP3_WORK {
    MP3_SIDE_INFO side;
    uint8_t scalefac_l[2][22];     // [channel][band]
    uint8_t scalefac_s[2][13][3];  // [channel][band][window]
    uint8_t is_max_l[22];          // MPEG-2 intensity: largest legal position per band
    uint8_t is_max_s[13];
    uint32_t intensity_scale;    // MPEG-2: the right channel's scalefac_compress bit 0
    int32_t values[2][576 + 4];  // Huffman output
    uint32_t nonzero[2];         // lines decoded (later zero)
    float spectrum[2][576];
    uint32_t band_row;  // 3 x version + rate index
    int16_t pcm[576 * 2];
};
extern MP3_WORK mp3_work;
extern JX_MP3_OBSERVER mp3_observer;

// ---- Bits of the main data ----
struct MP3_BITS {
    const uint8_t *data;
    uint32_t position;  // in bits
    uint32_t limit;     // bits that may be read; beyond it zeros are read
};
uint32_t jx_mp3_peekbits(const MP3_BITS *bits, uint32_t n);
uint32_t jx_mp3_getbits(MP3_BITS *bits, uint32_t n);

// ---- Frame decoder (jx_mp3_frame.cpp) ----
int jx_mp3_get_header(JX_MP3 *stream);
// 0 decoded (or gathered during start-up), 48 when the main data could not be
// read whole, 3 when the frame cannot be decoded.
inline constexpr int JX_MP3_BAD_FRAME = 3;
int jx_mp3_decode_frame(JX_MP3 *stream);
// Reads the stream's main data start-up, side info etc. from a header window.
uint32_t jx_mp3_frame_bytes(const JX_MP3_HEADER *header);
uint32_t jx_mp3_side_info_bytes(const JX_MP3_HEADER *header);
// One Huffman pair or quadruple: returns the entry (length, x, y), or 0 for a
// code that no list entry matches.
uint32_t jx_mp3_huffman_lookup(uint32_t table, MP3_BITS *bits);
// The first-level lookup of short code words (jx_mp3_init_tables calls it).
void jx_mp3_init_huffman();
// Decodes one granule and channel's spectrum; the bits consumed, or
// JX_MP3_HUFFMAN_FAILED for a code word that no list entry matches.
inline constexpr uint32_t JX_MP3_HUFFMAN_FAILED = 0xFFFFFFFFu;
uint32_t jx_mp3_l3_huffman_decode(MP3_BITS *bits, const MP3_GRANULE *g, uint32_t channel, uint32_t part2_bits);

// ---- Back half (jx_mp3_layer3.cpp) ----
// Every computed table; once, at the first open (before any decoding thread).
void jx_mp3_init_tables();
// Spectrum of one channel from its Huffman values and scale factors.
void jx_mp3_l3_requantize(const JX_MP3 *stream, uint32_t granule, uint32_t channel);
// MS and intensity stereo on the two requantised spectra.
void jx_mp3_l3_requantize_stereo(const JX_MP3 *stream, uint32_t granule);
// Alias reduction, IMDCT with overlap, polyphase synthesis; fills mp3_work.pcm.
void jx_mp3_l3_granule_pcm(JX_MP3 *stream, uint32_t granule);
// The AVX build of the IMDCT and synthesis where the processor has it (the
// default after jx_mp3_init_tables), or the baseline build; true when the
// AVX build is now in use (for tests: both give the same output).
bool jx_mp3_use_wide_filter_bank(bool wide);
// MPEG-1 intensity ratio t(p) and the MPEG-2 factors k(scale, i) (for tests).
float jx_mp3_intensity_ratio(uint32_t position);
float jx_mp3_lsf_intensity(uint32_t scale, uint32_t i);

// ---- Stream (jx_mp3.cpp) ----
void jx_mp3_output_granule(JX_MP3 *stream);
