// MP3 stream: MPEG-1 and MPEG-2 (16, 22.05, 24 kHz) Layer III decoding into
// the sound manager's output format, for music tracks.
//
// A stream reads its file either whole into memory or piece by piece through
// the file layer, and turns it into PCM of the output format: 8-bit unsigned
// or 16-bit signed, one or two channels, at the output rate (nearest earlier
// input frame, a 16.16 step that carries over between granules).
//
// The data that are decoded exclude an ID3v2 tag at the start (skipped by its
// own size at open and at every rewind) and an ID3v1 tag at the end (its first
// 98 bytes are kept in `tag`). The first frame header must be Layer III of
// MPEG-1 or MPEG-2; a later header that is not (Layer I or II, MPEG 2.5, free
// format), a read error, a frame whose main data cannot be read whole and a
// frame that cannot be decoded all end the data. At the end of the data a
// looping stream starts again with a cleared decoder; one whose whole pass
// gave no output ends instead, so it never spins.
//
// The decoder's working data are module-level: one stream decodes at a time.
// Output level: a full-scale spectrum gives +-32768 (the level of common
// float decoders), samples rounded to nearest and clamped.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/sound/jx_sound.h"

struct JX_FILE;

// Flags of jx_mp3_open.
inline constexpr uint32_t JX_MP3_IN_MEMORY = 1;  // read the whole file at open
inline constexpr uint32_t JX_MP3_LOOP = 2;       // start again at the end

// Results of the header search (inside the stream; kept for the tools).
inline constexpr int JX_MP3_FOUND = 0;
inline constexpr int JX_MP3_READ_ERROR = 1;
inline constexpr int JX_MP3_MPEG25 = 2;
inline constexpr int JX_MP3_LAYER1 = 4;
inline constexpr int JX_MP3_FREE_FORMAT = 16;
inline constexpr int JX_MP3_END = 48;

inline constexpr uint32_t JX_MP3_RESERVOIR_BYTES = 8192;
inline constexpr uint32_t JX_MP3_TAG_BYTES = 98;

// The header fields of the current frame (as the standards name them).
struct JX_MP3_HEADER {
    uint32_t version;     // 1 MPEG-1, 0 MPEG-2
    uint32_t layer;       // layer code: 1 Layer III, 2 Layer II, 3 Layer I
    uint32_t protection;  // 0: a 16-bit CRC follows the header
    uint32_t bitrate_index, rate_index, padding, private_bit;
    uint32_t mode;            // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    uint32_t mode_extension;  // bit 1 MS, bit 0 intensity (0 unless joint)
    uint32_t copyright, original, emphasis;
};

struct JX_MP3;
// Where the bytes come from: the whole file in memory, or the open file.
struct JX_MP3_SOURCE_OPS {
    int (*read)(JX_MP3 *stream, uint8_t *out, uint32_t n);  // 0 all came, 48 end, 1 error
    void (*close)(JX_MP3 *stream);
    int (*rewind)(JX_MP3 *stream);  // to the data start; 0 or 1
};

struct JX_MP3_MEMORY {
    uint8_t *data;               // the file's bytes, owned
    const uint8_t *start, *end;  // the data between the tags
    const uint8_t *current;
};

struct JX_MP3 {
    // Output format and the converted PCM not yet handed out.
    uint32_t out_bits, out_channels, out_rate;
    uint8_t *output;
    uint32_t output_size, buffered, read_offset;
    uint32_t resample_position;  // 16.16, carried across granules and loops
    // Stream.
    JX_MP3_HEADER header;
    uint32_t stream_rate, stream_channels;
    uint32_t frames;  // frames decoded since open
    uint32_t loop;
    uint32_t ended;         // a looping stream that made no progress: silence from now on
    uint32_t pass_output;   // output bytes made since the last rewind
    uint64_t total_output;  // output bytes made since open
    // Header window (header, CRC and side information bytes).
    uint8_t window[40];
    uint32_t window_bit;
    // Main data: the bytes of recent frames, kept linear; `reservoir_bytes`
    // are valid, the rest is read as zeros.
    uint8_t reservoir[JX_MP3_RESERVOIR_BYTES + 8];
    uint32_t reservoir_bytes;
    uint32_t starting;  // start-up: frames without enough history give no output
    // Filter-bank state per channel.
    float overlap[2][18][32];  // [channel][time][subband]
    float synth[2][2048];      // the 1,024-value ring, kept twice
    uint32_t synth_offset[2];
    float left_gain, right_gain, volume;
    int8_t pan;
    // Source.
    const JX_MP3_SOURCE_OPS *ops;
    JX_FILE *file;
    JX_MP3_MEMORY *memory;
    int64_t data_start, data_end;  // file source: offsets of the data between the tags
    int64_t file_position;
    uint8_t tag[JX_MP3_TAG_BYTES];
};

// NULL for an unsupported format (bits not 8 or 16, channels not 1 or 2, rate
// 0), a file that cannot be opened or read whole, or one whose first frame is
// not Layer III.
JX_MP3 *jx_mp3_open(const char *name, uint32_t flags, const JX_SND_OUTPUT_FORMAT *format);
// The same over a copy of bytes in memory (tools, tests, fuzzing).
JX_MP3 *jx_mp3_open_memory(const uint8_t *data, size_t size, uint32_t flags, const JX_SND_OUTPUT_FORMAT *format);
// 1 when the buffer was filled with music; 0 when the data ended (the rest of
// the buffer then holds silence: 128 for 8-bit, 0 for 16-bit).
int jx_mp3_decode(JX_MP3 *stream, uint8_t *buffer, uint32_t bytes);
// Volume 0..100 (clamped: the sound manager's volumes may be -1 or -2).
void jx_mp3_set_volume(JX_MP3 *stream, int32_t volume);
// Back to the first frame as after open (a cleared decoder, nothing buffered,
// the resampling position at 0); 1, or 0 when the source cannot be rewound.
int jx_mp3_rewind(JX_MP3 *stream);
// NULL is ignored.
void jx_mp3_close(JX_MP3 *stream);

// What one granule and channel used, reported to the observer below.
struct JX_MP3_GRANULE_REPORT {
    uint32_t granule, channel;
    uint32_t block_type, mixed_block, window_switching;
    uint32_t part2_3_length;  // bits, as the side information says
    uint32_t part2_bits;      // scale-factor bits read
    uint32_t huffman_bits;    // bits the Huffman decode consumed
    uint32_t big_values, count1_lines, scfsi, preflag, scalefac_scale;
    uint32_t table_select[3];
};
struct JX_MP3_FRAME_REPORT {
    JX_MP3_HEADER header;
    uint32_t main_data_begin;  // bytes the frame reaches back into the reservoir
    uint32_t main_data_bytes;  // bytes it brings
    uint32_t frame_bytes;
    uint32_t decoded;  // 0: start-up, no output for this frame
    uint32_t granules;
};
// Observers for the tools and tests; NULL (the default) costs nothing.
struct JX_MP3_OBSERVER {
    void (*frame)(void *context, const JX_MP3_FRAME_REPORT *report);
    void (*granule)(void *context, const JX_MP3_GRANULE_REPORT *report);
    void *context;
};
void jx_mp3_set_observer(const JX_MP3_OBSERVER *observer);
