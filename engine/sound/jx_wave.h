// RIFF WAVE PCM reader of the sound effects.
//
// Layout read (little-endian, offsets from the start of the file):
//   0   "RIFF"                      else code 20
//   4   RIFF size                   not read
//   8   "WAVE"                      else code 21
//   12  "fmt "                      else code 21
//   16  fmt size n                  finds the next chunk at 20 + n
//   20  format tag (1, PCM)         else code 22
//   22  channels, 24 rate, 28 bytes per second, 32 block align, 34 bits
//   20+n "data"                     the chunk right after "fmt ", else code 23
//   24+n data size, then the PCM bytes
// Exactly 16 bytes of fmt are read whatever n says. The codes are the rows of
// the "Sound" message table. The data size is outside data: one that claims
// more bytes than the file holds, or none, is refused (23), and it is rounded
// down to whole frames. Whether the format can be played (channels, bits,
// block align, rate) is the audio layer's decision at upload.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int32_t JX_WAVE_OK = 0;
inline constexpr int32_t JX_WAVE_NOT_RIFF = 20;
inline constexpr int32_t JX_WAVE_NOT_WAVE = 21;
inline constexpr int32_t JX_WAVE_NOT_PCM = 22;
inline constexpr int32_t JX_WAVE_BAD_DATA = 23;
inline constexpr uint32_t JX_WAVE_HEAD_SIZE = 20;  // through the fmt size
inline constexpr uint32_t JX_WAVE_FMT_READ = 16;   // fmt bytes read

struct JX_WAVE_INFO {
    uint16_t tag;
    uint16_t channels;
    uint32_t rate;
    uint32_t bytes_per_second;
    uint16_t block_align;
    uint16_t bits;
    uint32_t fmt_size;     // n
    uint32_t data_size;    // PCM bytes to read (checked, whole frames)
    uint64_t data_offset;  // where they start
};

// Where the bytes come from: a file of the file layer or memory.
struct JX_WAVE_SOURCE {
    void *context;
    size_t (*read)(void *context, void *out, size_t bytes);  // bytes read
    int (*seek)(void *context, uint64_t offset);             // 1, or 0
    uint64_t size;                                           // bytes in the source
};

// Reads the head and the data chunk's header. JX_WAVE_OK with `info` filled
// and the source at the first PCM byte, or the code of the first fault.
int32_t jx_wave_read_head(const JX_WAVE_SOURCE *source, JX_WAVE_INFO *info);

// A source over bytes in memory.
struct JX_WAVE_MEMORY {
    const uint8_t *data;
    size_t size;
    size_t position;
};
JX_WAVE_SOURCE jx_wave_memory_source(JX_WAVE_MEMORY *memory);
