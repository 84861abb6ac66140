// An S3M writer for the music tests, written from the published file layout
// and sharing no code with the engine's loader: every test song is made in
// memory from this description, so no binary fixture is needed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct S3M_CELL {
    int row;
    int channel;
    int note = 255;      // 0xOS (octave, semitone), 254 cut, 255 none
    int instrument = 0;  // 1-based, 0 none
    int volume = 255;    // 0..64, 255 none
    char command = 0;    // 'A'..'Z', 0 none
    int info = 0;
};

struct S3M_SAMPLE {
    std::string name = "sample";
    std::string file_name = "SAMPLE.RAW";
    int type = 1;               // 1 sample, 0 empty slot
    std::vector<uint8_t> data;  // as stored in the file (8-bit or 16-bit LE)
    uint32_t length = 0;        // in samples (0: from data)
    uint32_t loop_start = 0, loop_end = 0;
    int volume = 64;
    int flags = 0;  // 1 loop, 4 16-bit
    uint32_t middle_c = 8363;
};

struct S3M_SONG {
    std::string title = "test song";
    uint16_t version = 0x1320;  // Cwt/v
    uint16_t flags = 0;
    uint16_t sample_format = 2;  // 2 unsigned
    int global_volume = 64;
    int speed = 6;
    int tempo = 125;
    int master_volume = 0xB0;               // stereo, 48
    int channels = 4;                       // channels switched on, types L R L R ...
    std::vector<uint8_t> channel_settings;  // overrides `channels` when set (32 bytes)
    bool default_pans = true;
    std::vector<uint8_t> pans;    // 32 bytes written when default_pans (0: none set)
    std::vector<uint8_t> orders;  // as stored: 254 skip, 255 end
    std::vector<S3M_SAMPLE> samples;
    std::vector<std::vector<S3M_CELL>> patterns;
    std::vector<int> empty_patterns;  // patterns written with parapointer 0
};

std::vector<uint8_t> s3m_write(const S3M_SONG &song);
// A sine of `period` samples per cycle, `cycles` cycles, unsigned 8-bit.
S3M_SAMPLE s3m_sine_sample(int period, int cycles, bool loop);
// A song of `patterns` patterns each with one note on row 0, orders 0..n-1.
S3M_SONG s3m_basic_song(int patterns);
// A busy song for the benchmarks: 8 patterns in which every other cell of
// `channels` channels holds a note (within `note_span` semitones of C-3) of
// instruments 1 and 2 by turns and one of the effects, `effects[e]` with
// `infos[e]`, chosen by row, channel and pattern.
struct S3M_DENSE {
    int channels;
    const char *effects;  // `effect_count` commands, 0 for none
    const int *infos;
    int effect_count;
    int note_span;
};
S3M_SONG s3m_dense_song(const S3M_DENSE &d);
