// Animation reader: FLIC (FLI and FLC, 8 bits with a palette, decoded here)
// and Ogg Theora (through libogg and libtheora's legacy theora_* interface,
// 4:2:0 turned into red, green, blue, alpha by BT.601 video range).
//
// The font loader opens FLIC files to cut animated characters out of their
// frames (engine/bitmap/jx_font.h); nothing in the game plays a Theora file.
//
// Every length, count and position of a file is checked against what holds
// it: a damaged header or Theora stream is refused at open (0, nothing left
// allocated), a damaged chunk ends that frame's decoding. Nothing is reported.
// Main thread only. The clock is the platform's tick counter
// (platform/plat_time.h), so tests drive the timing with the fake clock.
#pragma once
#include <cstdint>

struct JX_PALETTE;      // engine/bitmap/jx_palette.h
struct JX_ANIM_THEORA;  // the Ogg and Theora states (jx_anim_theora.cpp)

inline constexpr uint16_t JX_ANIM_FLI = 1;
inline constexpr uint16_t JX_ANIM_FLC = 2;
inline constexpr uint16_t JX_ANIM_THEORA_TYPE = 3;

inline constexpr uint16_t JX_FLI_MAGIC = 0xAF11;
inline constexpr uint16_t JX_FLC_MAGIC = 0xAF12;
inline constexpr uint32_t JX_FLIC_HEADER_SIZE = 128;
inline constexpr uint16_t JX_FLIC_PREFIX = 0xF100;
inline constexpr uint16_t JX_FLIC_FRAME = 0xF1FA;
inline constexpr uint32_t JX_FLIC_FRAME_HEADER = 16;
inline constexpr uint32_t JX_FLIC_CHUNK_HEADER = 6;

// FLIC sub-chunk types.
inline constexpr uint16_t JX_FLIC_COLOR_256 = 4;
inline constexpr uint16_t JX_FLIC_DELTA_FLC = 7;
inline constexpr uint16_t JX_FLIC_COLOR_64 = 11;
inline constexpr uint16_t JX_FLIC_DELTA_FLI = 12;
inline constexpr uint16_t JX_FLIC_BLACK = 13;
inline constexpr uint16_t JX_FLIC_BYTE_RUN = 15;
inline constexpr uint16_t JX_FLIC_COPY = 16;

struct JX_ANIM {
    int16_t x, y;            // picture offset in the coded frame (Theora; 0 for FLIC)
    int16_t width, height;   // the frame
    uint32_t frame_bytes;    // FLIC: width x height
    uint16_t frame_count;    // FLIC
    uint16_t current_frame;  // 1-based; 0 before the first
    uint16_t type;           // JX_ANIM_FLI, JX_ANIM_FLC, JX_ANIM_THEORA_TYPE
    uint16_t bpp;            // 8 (FLIC) or 32 (Theora)
    uint32_t ms_per_frame;
    uint32_t tick;             // FLIC: time of the last frame; Theora: when the next is due
    uint32_t palette_changed;  // set by every FLIC palette chunk, never cleared here
    JX_PALETTE *palette;       // FLIC: 256 RGB colours
    uint32_t first_chunk;      // offsets into data: the rewind point,
    uint32_t next_chunk;       // the next chunk to play,
    uint32_t loop_chunk;       // and the loop point
    uint8_t *pixels;           // width x height (FLIC) or coded w x h x 4 (Theora)
    uint32_t pixel_pitch;      // bytes of one row of pixels
    uint32_t pixel_bytes;      // bytes of the whole pixel buffer
    uint8_t *data;             // FLIC: the file after its header
    uint32_t data_size;
    char *name;
    JX_ANIM_THEORA *theora;  // Theora: the Ogg and Theora states and the file
};

// Opens `name`: types 1 and 2 a FLIC file, 3 an Ogg Theora file. 1, or 0
// (record cleared).
int jx_anim_open(JX_ANIM *anim, const char *name, uint8_t type);
// 1 a frame was decoded (Theora: also before its due time, decoding nothing);
// 0 no frame (not a frame chunk, a damaged chunk, the end of a Theora file);
// -1 a FLIC frame is not due yet (force 1 decodes it at once).
int jx_anim_next_frame(JX_ANIM *anim, uint8_t force);
// Back before the first frame.
void jx_anim_rewind(JX_ANIM *anim);
// The pixels to 0.
void jx_anim_clear(JX_ANIM *anim);
// Frees everything and clears the record; NULL and a cleared record are ignored.
void jx_anim_close(JX_ANIM *anim);

// The FLIC decoder's parts, on a frame of `width` x `height` bytes; each
// returns 1, or 0 for a damaged chunk (what was written before stays).
// `data` is the sub-chunk's data (after its 6-byte header).
int jx_flic_palette(JX_PALETTE *palette, const uint8_t *data, uint32_t size, int shift);
int jx_flic_delta_flc(uint8_t *pixels, int32_t width, int32_t height, const uint8_t *data, uint32_t size);
int jx_flic_delta_fli(uint8_t *pixels, int32_t width, int32_t height, const uint8_t *data, uint32_t size);
int jx_flic_byte_run(uint8_t *pixels, int32_t width, int32_t height, const uint8_t *data, uint32_t size);
int jx_flic_copy(uint8_t *pixels, int32_t width, int32_t height, const uint8_t *data, uint32_t size);
// Applies one frame chunk (its 16-byte header included, `size` bytes) to the
// animation's pixels and palette; 1, or 0 when it is damaged.
int jx_flic_frame(JX_ANIM *anim, const uint8_t *chunk, uint32_t size);

// Theora (jx_anim_theora.cpp), called by jx_anim_open / _next_frame / _close.
int jx_anim_theora_open(JX_ANIM *anim, const char *name);
int jx_anim_theora_next_frame(JX_ANIM *anim);
void jx_anim_theora_close(JX_ANIM *anim);
// BT.601 video range: one pixel's red, green, blue from Y, U (Cb), V (Cr).
void jx_anim_yuv_to_rgb(int32_t y, int32_t u, int32_t v, uint8_t *rgb);
