// Animation reader: Ogg Theora through libogg and libtheora's legacy
// theora_* decode interface.
//
// Every failure path clears what was made (sync, stream, info, comment and
// decoder states, the file, the buffers), so a refused open leaves nothing
// behind. Refused: a file without a Theora stream, damaged headers, a frame
// rate numerator of 0, pixel formats other than 4:2:0, sizes outside
// 1..32767.
#include <ogg/ogg.h>
#include <theora/theora.h>

#include <cstring>

#include "engine/bitmap/jx_anim.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_mem.h"
#include "platform/plat_time.h"

struct JX_ANIM_THEORA {
    JX_FILE *file;
    ogg_sync_state sync;
    ogg_page page;
    ogg_packet packet;
    ogg_stream_state stream;
    theora_info info;
    theora_comment comment;
    theora_state decoder;
    int headers;  // Theora header packets read (0: no Theora stream)
    bool stream_ready, decoder_ready, eof;
    bool clock_started;
    uint32_t clock_start;  // tick count at the first use of the clock
    double last_shown;     // clock seconds of the last frame shown
};

namespace {

constexpr long READ_STEP = 4096;
constexpr int32_t MAX_SIDE = 32767;
constexpr double LATE_LIMIT = 1.0;  // seconds after which a late frame is shown anyway

// Reads up to 4096 more bytes into the sync state; the count (0 at the end).
long read_more(JX_ANIM_THEORA *t) {
    char *buffer = ogg_sync_buffer(&t->sync, READ_STEP);
    if (!buffer) return 0;
    long got = static_cast<long>(jx_io_fread(buffer, 1, READ_STEP, t->file));
    ogg_sync_wrote(&t->sync, got);
    if (got == 0) t->eof = true;
    return got;
}

void teardown(JX_ANIM_THEORA *t) {
    if (t->decoder_ready) theora_clear(&t->decoder);
    if (t->stream_ready) ogg_stream_clear(&t->stream);
    theora_comment_clear(&t->comment);
    theora_info_clear(&t->info);
    ogg_sync_clear(&t->sync);
    if (t->file) jx_io_fclose(t->file);
    jx_mem_free(t);
}

// The beginning pages: the first stream whose first packet is a Theora
// header becomes the Theora stream. False on a damaged file.
bool find_stream(JX_ANIM_THEORA *t) {
    for (;;) {
        if (read_more(t) == 0) return true;
        while (ogg_sync_pageout(&t->sync, &t->page) > 0) {
            if (!ogg_page_bos(&t->page)) {
                if (t->stream_ready) ogg_stream_pagein(&t->stream, &t->page);
                return true;
            }
            ogg_stream_state test;
            if (ogg_stream_init(&test, ogg_page_serialno(&t->page)) != 0) return false;
            ogg_stream_pagein(&test, &t->page);
            bool theora = false;
            if (!t->stream_ready && ogg_stream_packetout(&test, &t->packet) > 0 &&
                theora_decode_header(&t->info, &t->comment, &t->packet) >= 0)
                theora = true;
            if (theora) {
                std::memcpy(&t->stream, &test, sizeof test);
                t->stream_ready = true;
                t->headers = 1;
            } else {
                ogg_stream_clear(&test);
            }
        }
    }
}

// The second and third header packets; false when they are missing or bad.
bool read_headers(JX_ANIM_THEORA *t) {
    while (t->headers < 3) {
        int got = ogg_stream_packetout(&t->stream, &t->packet);
        if (got < 0) return false;
        if (got > 0) {
            if (theora_decode_header(&t->info, &t->comment, &t->packet) < 0) return false;
            t->headers++;
            continue;
        }
        if (ogg_sync_pageout(&t->sync, &t->page) > 0) {
            ogg_stream_pagein(&t->stream, &t->page);
        } else if (read_more(t) == 0) {
            return false;
        }
    }
    return true;
}

uint8_t clamp(double v) {
    int32_t i = static_cast<int32_t>(v);  // truncated toward zero
    return static_cast<uint8_t>(i < 0 ? 0 : i > 255 ? 255 : i);
}

void convert(JX_ANIM *anim, const yuv_buffer &yuv) {
    int32_t w = yuv.y_width, h = yuv.y_height;
    int32_t cw = static_cast<int32_t>(anim->pixel_pitch / 4),
            ch = static_cast<int32_t>(anim->pixel_bytes / anim->pixel_pitch);
    if (w > cw) w = cw;
    if (h > ch) h = ch;
    for (int32_t y = 0; y < h; y++) {
        const uint8_t *ly = yuv.y + static_cast<ptrdiff_t>(yuv.y_stride) * y;
        const uint8_t *lu = yuv.u + static_cast<ptrdiff_t>(yuv.uv_stride) * (y / 2);
        const uint8_t *lv = yuv.v + static_cast<ptrdiff_t>(yuv.uv_stride) * (y / 2);
        uint8_t *out = anim->pixels + static_cast<size_t>(anim->pixel_pitch) * y;
        // Pairs of columns share one chroma sample; an odd last column stays 0.
        for (int32_t k = 0; 2 * k + 1 < w; k++)
            for (int32_t c = 0; c < 2; c++) {
                jx_anim_yuv_to_rgb(ly[2 * k + c], lu[k], lv[k], out + (2 * k + c) * 4);
                out[(2 * k + c) * 4 + 3] = 255;
            }
    }
}

double clock_now(JX_ANIM_THEORA *t, uint32_t now) {
    if (!t->clock_started) {
        t->clock_started = true;
        t->clock_start = now;
    }
    return static_cast<uint32_t>(now - t->clock_start) * 0.001;
}

}  // namespace

void jx_anim_yuv_to_rgb(int32_t y, int32_t u, int32_t v, uint8_t *rgb) {
    double c = 1.164 * (y - 16);
    rgb[0] = clamp(c + 1.596 * (v - 128));
    rgb[1] = clamp(c - 0.391 * (u - 128) - 0.813 * (v - 128));
    rgb[2] = clamp(c + 2.018 * (u - 128));
}

int jx_anim_theora_open(JX_ANIM *anim, const char *name) {
    auto *t = static_cast<JX_ANIM_THEORA *>(jx_mem_calloc(1, sizeof(JX_ANIM_THEORA)));
    if (!t) return 0;
    t->file = jx_io_fopen(name, "rb");
    ogg_sync_init(&t->sync);
    theora_comment_init(&t->comment);
    theora_info_init(&t->info);
    if (!t->file || !find_stream(t) || !t->stream_ready || !read_headers(t)) {
        teardown(t);
        return 0;
    }
    const theora_info &i = t->info;
    bool sound = i.fps_numerator != 0 && i.fps_denominator != 0 && i.pixelformat == OC_PF_420 && i.width >= 1 &&
                 i.height >= 1 && i.width <= MAX_SIDE && i.height <= MAX_SIDE && i.frame_width >= 1 &&
                 i.frame_height >= 1 && i.frame_width <= i.width && i.frame_height <= i.height &&
                 i.offset_x <= i.width - i.frame_width && i.offset_y <= i.height - i.frame_height;
    if (!sound || theora_decode_init(&t->decoder, &t->info) != 0) {
        teardown(t);
        return 0;
    }
    t->decoder_ready = true;
    anim->x = static_cast<int16_t>(i.offset_x);
    anim->y = static_cast<int16_t>(i.offset_y);
    anim->width = static_cast<int16_t>(i.frame_width);
    anim->height = static_cast<int16_t>(i.frame_height);
    uint64_t ms = static_cast<uint64_t>(i.fps_denominator) * 1000 / i.fps_numerator;
    anim->ms_per_frame = ms > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ms);
    anim->type = JX_ANIM_THEORA_TYPE;
    anim->bpp = 32;
    anim->pixel_pitch = i.width * 4;
    anim->pixel_bytes = anim->pixel_pitch * i.height;
    anim->pixels = static_cast<uint8_t *>(jx_mem_calloc(anim->pixel_bytes, 1));
    size_t n = std::strlen(name) + 1;
    anim->name = static_cast<char *>(jx_mem_malloc(static_cast<uint32_t>(n)));
    if (!anim->pixels || !anim->name) {
        if (anim->pixels) jx_mem_free(anim->pixels);
        if (anim->name) jx_mem_free(anim->name);
        anim->pixels = nullptr;
        anim->name = nullptr;
        teardown(t);
        *anim = JX_ANIM{};
        return 0;
    }
    std::memcpy(anim->name, name, n);
    while (ogg_sync_pageout(&t->sync, &t->page) > 0) ogg_stream_pagein(&t->stream, &t->page);
    anim->theora = t;
    return 1;
}

int jx_anim_theora_next_frame(JX_ANIM *anim) {
    JX_ANIM_THEORA *t = anim->theora;
    if (!t) return 0;
    uint32_t now = jx_plat_time()->ticks();
    if (static_cast<int32_t>(now - anim->tick) < 0) return 1;  // not due yet
    for (;;) {
        int got = ogg_stream_packetout(&t->stream, &t->packet);
        if (got == 0) {
            if (t->eof || read_more(t) == 0) return 0;
            while (ogg_sync_pageout(&t->sync, &t->page) > 0) ogg_stream_pagein(&t->stream, &t->page);
            continue;
        }
        if (got < 0) continue;  // a hole in the data: the next packet
        if (theora_decode_packetin(&t->decoder, &t->packet) != 0) continue;
        double frame_time = theora_granule_time(&t->decoder, t->decoder.granulepos);
        double clock = clock_now(t, now);
        if (frame_time < clock && clock - t->last_shown < LATE_LIMIT) continue;  // late: dropped
        yuv_buffer yuv;
        if (theora_decode_YUVout(&t->decoder, &yuv) != 0) return 0;
        convert(anim, yuv);
        anim->current_frame++;
        t->last_shown = clock;
        double ahead = (frame_time - clock) * 1000;
        anim->tick = now + (ahead > 0 ? static_cast<uint32_t>(ahead) : 0);
        return 1;
    }
}

void jx_anim_theora_close(JX_ANIM *anim) {
    if (anim->theora) teardown(anim->theora);
    anim->theora = nullptr;
}
