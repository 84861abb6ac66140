// The font module's own state, shared by jx_font.cpp (loading) and
// jx_font_text.cpp (decoding and drawing). Not for other modules.
#pragma once
#include <cstdint>

#include "engine/bitmap/jx_font.h"
#include "engine/core/jx_error.h"

inline constexpr uint32_t JX_FONT_TEXT_SIZE = 256;

struct JX_FONT_STATE {
    JX_ERROR_MODULE module;
    bool started;
    uint32_t *codes;  // the shared code-point buffer
    uint32_t code_capacity;
    int32_t code_count;       // code points of the last conversion
    char *text;               // the formatted text (JX_FONT_TEXT_SIZE bytes)
    uint8_t next_frame_owns;  // the next frame added owns its bitmap
    int32_t load_counter;     // entries filled while a load runs; -1 outside loads
};

extern JX_FONT_STATE g_font;

// Decodes a text with the font's version into the shared buffer; the count.
int32_t jx_font_decode(const JX_FONT *font, const char *text);
// Frame 1 of the character drawn for a code point (the default for a miss), or NULL.
const JX_CHAR_DATA *jx_font_frame1(const JX_FONT *font, uint32_t code);
