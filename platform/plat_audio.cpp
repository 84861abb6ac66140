// Platform: the audio device on SDL2 (the real back end) and its mixer.
#include "platform/plat_audio.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/plat_audio_internal.h"
#include "platform/plat_table.h"

namespace {

constexpr uint32_t DEVICE_FRAME_BYTES = JX_AUDIO_DEVICE_CHANNELS * JX_AUDIO_DEVICE_BITS / 8;

struct REAL_BUFFER {
    JX_AUDIO_FORMAT format;
    uint32_t kind;
    uint32_t bytes;
    uint8_t *data;  // the caller's bytes in its own format
    bool locked;
    REAL_BUFFER *next;  // the list of live buffers
    // Read by the callback; written under g_real.lock.
    int16_t *mix;  // a static buffer's bytes in the device format (NULL until uploaded)
    uint32_t mix_frames;
    uint32_t position;  // next frame the callback mixes (of mix, or of data for a stream)
    bool playing, looping;
    int32_t gain;  // 16.16
    int32_t volume;
};

struct REAL_STATE {
    SDL_AudioDeviceID device;
    bool primary;
    // Guards the buffer list and every buffer's callback fields. The callback
    // takes this lock and no other: the heap lock and the music lock are never
    // held while it waits here, so no thread can stall the audio thread for
    // longer than one list edit or one copy.
    std::mutex lock;
    REAL_BUFFER *buffers;
    std::atomic<uint64_t> frames_played;
};
REAL_STATE g_real;

REAL_BUFFER *of(JX_AUDIO_BUFFER b) { return reinterpret_cast<REAL_BUFFER *>(b); }

bool is_device_format(const JX_AUDIO_FORMAT *f) {
    return f->channels == JX_AUDIO_DEVICE_CHANNELS && f->bits == JX_AUDIO_DEVICE_BITS &&
           f->rate == JX_AUDIO_DEVICE_RATE;
}

// Adds `frames` frames of a device-format source to the sums (none: the
// cursor only moves on, as for a buffer played at silence), from the
// buffer's position on; a once buffer stops at its end, a looping one wraps.
void mix_source(int32_t *sums, uint32_t frames, const int16_t *src, uint32_t src_frames, REAL_BUFFER *b) {
    if (!src || src_frames == 0) {
        b->playing = false;
        return;
    }
    const int32_t gain = b->gain;
    uint32_t done = 0;
    while (done < frames) {
        if (b->position >= src_frames) {
            b->position = 0;
            if (!b->looping) {
                b->playing = false;
                return;
            }
        }
        uint32_t run = std::min(frames - done, src_frames - b->position);
        if (sums) {
            const int16_t *s = src + size_t(b->position) * 2;
            int32_t *d = sums + size_t(done) * 2;
            for (uint32_t i = 0; i < run * 2; ++i) d[i] += (s[i] * gain) >> 16;
        }
        b->position += run;
        done += run;
    }
    if (b->position >= src_frames && !b->looping) {
        b->playing = false;
        b->position = 0;
    }
}

void mix_buffer(int32_t *sums, uint32_t frames, REAL_BUFFER *b) {
    if (b->gain == 0) sums = nullptr;
    if (b->kind == JX_AUDIO_BUFFER_STATIC)
        mix_source(sums, frames, b->mix, b->mix_frames, b);
    else
        mix_source(sums, frames, reinterpret_cast<const int16_t *>(b->data), b->bytes / DEVICE_FRAME_BYTES, b);
}

// The callback's body: the sums of every playing buffer, clamped to 16 bits.
void render(int16_t *out, uint32_t frames) {
    int32_t sums[JX_AUDIO_DEVICE_FRAMES * JX_AUDIO_DEVICE_CHANNELS];
    while (frames > 0) {
        uint32_t n = std::min(frames, JX_AUDIO_DEVICE_FRAMES);
        std::memset(sums, 0, size_t(n) * 2 * sizeof *sums);
        {
            std::lock_guard<std::mutex> hold(g_real.lock);
            for (REAL_BUFFER *b = g_real.buffers; b; b = b->next)
                if (b->playing) mix_buffer(sums, n, b);
        }
        for (uint32_t i = 0; i < n * 2; ++i) out[i] = static_cast<int16_t>(std::clamp(sums[i], -32768, 32767));
        out += size_t(n) * 2;
        frames -= n;
    }
}

void SDLCALL callback(void *, Uint8 *stream, int len) {
    uint32_t frames = uint32_t(len) / DEVICE_FRAME_BYTES;
    render(reinterpret_cast<int16_t *>(stream), frames);
    g_real.frames_played.fetch_add(frames, std::memory_order_relaxed);
}

int real_open() {
    if (g_real.device != 0) return 1;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    SDL_AudioSpec want{}, have{};
    want.freq = JX_AUDIO_DEVICE_RATE;
    want.format = AUDIO_S16LSB;
    want.channels = JX_AUDIO_DEVICE_CHANNELS;
    want.samples = JX_AUDIO_DEVICE_FRAMES;
    want.callback = callback;
    // No allowed changes: SDL converts to what the driver wants, so the
    // callback always fills exactly our format.
    g_real.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (g_real.device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    g_real.frames_played.store(0);
    return 1;
}

void destroy(REAL_BUFFER *b) {
    std::free(b->mix);
    std::free(b->data);
    std::free(b);
}

void real_close() {
    if (g_real.device == 0) return;
    SDL_CloseAudioDevice(g_real.device);  // waits for a running callback
    g_real.device = 0;
    while (g_real.buffers) {
        REAL_BUFFER *next = g_real.buffers->next;
        destroy(g_real.buffers);
        g_real.buffers = next;
    }
    g_real.primary = false;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int real_set_cooperative(JX_HWND) { return g_real.device != 0; }

int real_get_caps(uint32_t *caps) {
    if (g_real.device == 0 || !caps) return 0;
    *caps = JX_AUDIO_CAPS_PRIMARY_STEREO | JX_AUDIO_CAPS_PRIMARY_16BIT;
    return 1;
}

int real_primary_create() {
    if (g_real.device == 0) return 0;
    g_real.primary = true;
    return 1;
}

// SDL converts any PCM format to the device's, so every valid one is accepted.
int real_primary_set_format(const JX_AUDIO_FORMAT *format) {
    return g_real.primary && jx_plat_audio_format_valid(format);
}

int real_primary_play() {
    if (!g_real.primary) return 0;
    SDL_PauseAudioDevice(g_real.device, 0);
    return 1;
}

void real_primary_release() { g_real.primary = false; }

uint64_t real_frames_played() { return g_real.frames_played.load(std::memory_order_relaxed); }

// Conversion of a static buffer to the device format. SDL_AudioCVT converts
// in place in a block len_mult times the input: SDL_AudioStream was tried
// first, but its flush keeps the resampler's last 1024 or so frames back, so
// the end of every resampled effect went missing. A conversion that would
// need more than this is refused at creation (a 1 Hz file multiplies its
// size by 352800).
constexpr uint64_t MAX_CONVERSION_BYTES = uint64_t(1) << 28;

bool build_conversion(const JX_AUDIO_FORMAT *f, SDL_AudioCVT *cvt) {
    SDL_AudioFormat from = f->bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    return SDL_BuildAudioCVT(cvt, from, uint8_t(f->channels), int(f->rate), AUDIO_S16LSB, JX_AUDIO_DEVICE_CHANNELS,
                             JX_AUDIO_DEVICE_RATE) >= 0;
}

// The static buffer's bytes in the device format, or NULL.
int16_t *convert(const REAL_BUFFER *b, uint32_t *frames) {
    SDL_AudioCVT cvt;
    if (!build_conversion(&b->format, &cvt)) return nullptr;
    uint64_t room = uint64_t(b->bytes) * uint64_t(cvt.len_mult);
    if (room > MAX_CONVERSION_BYTES) return nullptr;
    auto *work = static_cast<uint8_t *>(std::malloc(size_t(room)));
    if (!work) return nullptr;
    std::memcpy(work, b->data, b->bytes);
    cvt.buf = work;
    cvt.len = int(b->bytes);
    if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) {
        std::free(work);
        return nullptr;
    }
    *frames = uint32_t(cvt.needed ? cvt.len_cvt : cvt.len) / DEVICE_FRAME_BYTES;
    return reinterpret_cast<int16_t *>(work);
}

JX_AUDIO_BUFFER real_buffer_create(const JX_AUDIO_FORMAT *format, uint32_t bytes, uint32_t kind) {
    if (g_real.device == 0 || !jx_plat_audio_format_valid(format) || bytes == 0 || bytes % format->block_align != 0)
        return nullptr;
    if (kind != JX_AUDIO_BUFFER_STATIC && !is_device_format(format)) return nullptr;
    if (kind == JX_AUDIO_BUFFER_STATIC) {
        SDL_AudioCVT cvt;
        if (!build_conversion(format, &cvt) || uint64_t(bytes) * uint64_t(cvt.len_mult) > MAX_CONVERSION_BYTES)
            return nullptr;
    }
    auto *b = static_cast<REAL_BUFFER *>(std::calloc(1, sizeof(REAL_BUFFER)));
    if (!b) return nullptr;
    b->data = static_cast<uint8_t *>(std::malloc(bytes));
    if (!b->data) {
        std::free(b);
        return nullptr;
    }
    std::memset(b->data, format->bits == 8 ? 0x80 : 0, bytes);
    b->format = *format;
    b->kind = kind == JX_AUDIO_BUFFER_STATIC ? JX_AUDIO_BUFFER_STATIC : JX_AUDIO_BUFFER_STREAM;
    b->bytes = bytes;
    b->gain = 65536;
    std::lock_guard<std::mutex> hold(g_real.lock);
    b->next = g_real.buffers;
    g_real.buffers = b;
    return reinterpret_cast<JX_AUDIO_BUFFER>(b);
}

int real_buffer_lock(JX_AUDIO_BUFFER buffer, uint32_t offset, uint32_t bytes, JX_AUDIO_REGIONS *regions,
                     uint32_t flags) {
    if (regions) *regions = JX_AUDIO_REGIONS{};
    REAL_BUFFER *b = of(buffer);
    if (!b || !regions || b->locked) return 0;
    // Taking the callback's lock orders this lock after the callback's last
    // read of these bytes.
    std::lock_guard<std::mutex> hold(g_real.lock);
    if (!jx_plat_audio_lock_regions(b->data, b->bytes, offset, bytes, flags, regions)) return 0;
    b->locked = true;
    return 1;
}

int real_buffer_unlock(JX_AUDIO_BUFFER buffer, const JX_AUDIO_REGIONS *) {
    REAL_BUFFER *b = of(buffer);
    if (!b || !b->locked) return 0;
    if (b->kind != JX_AUDIO_BUFFER_STATIC) {
        std::lock_guard<std::mutex> hold(g_real.lock);
        b->locked = false;
        return 1;
    }
    // Converted outside the lock; only the swap is inside.
    uint32_t frames = 0;
    int16_t *mix = convert(b, &frames);
    int16_t *old;
    {
        std::lock_guard<std::mutex> hold(g_real.lock);
        b->locked = false;
        if (!mix) return 0;
        old = b->mix;
        b->mix = mix;
        b->mix_frames = frames;
        if (b->position >= frames) b->position = 0;
    }
    std::free(old);
    return 1;
}

int real_buffer_restore(JX_AUDIO_BUFFER buffer) { return buffer != nullptr; }

int real_buffer_play(JX_AUDIO_BUFFER buffer, uint32_t flags) {
    REAL_BUFFER *b = of(buffer);
    if (!b) return 0;
    std::lock_guard<std::mutex> hold(g_real.lock);
    b->playing = true;
    b->looping = (flags & JX_AUDIO_PLAY_LOOPING) != 0;
    return 1;
}

int real_buffer_stop(JX_AUDIO_BUFFER buffer) {
    REAL_BUFFER *b = of(buffer);
    if (!b) return 0;
    std::lock_guard<std::mutex> hold(g_real.lock);
    b->playing = false;
    return 1;
}

// Frames of the mix per byte of the buffer's own format: a static buffer's
// cursor is kept in converted frames, scaled by the rate ratio.
uint32_t to_mix_frame(const REAL_BUFFER *b, uint32_t byte) {
    uint64_t frame = byte / b->format.block_align;
    if (b->kind != JX_AUDIO_BUFFER_STATIC) return uint32_t(frame);
    return uint32_t(frame * JX_AUDIO_DEVICE_RATE / b->format.rate);
}

uint32_t to_byte(const REAL_BUFFER *b, uint32_t mix_frame) {
    uint64_t frame = mix_frame;
    if (b->kind == JX_AUDIO_BUFFER_STATIC) frame = frame * b->format.rate / JX_AUDIO_DEVICE_RATE;
    return uint32_t(std::min<uint64_t>(frame * b->format.block_align, b->bytes - b->format.block_align));
}

int real_buffer_set_position(JX_AUDIO_BUFFER buffer, uint32_t byte) {
    REAL_BUFFER *b = of(buffer);
    if (!b) return 0;
    std::lock_guard<std::mutex> hold(g_real.lock);
    b->position = byte < b->bytes ? to_mix_frame(b, byte) : 0;
    return 1;
}

int real_buffer_get_position(JX_AUDIO_BUFFER buffer, uint32_t *play, uint32_t *write) {
    REAL_BUFFER *b = of(buffer);
    if (!b) return 0;
    std::lock_guard<std::mutex> hold(g_real.lock);
    uint32_t at = to_byte(b, b->position);
    if (play) *play = at;
    // The callback has taken up to one period beyond the cursor.
    if (write) *write = uint32_t((uint64_t(at) + uint64_t(JX_AUDIO_DEVICE_FRAMES) * b->format.block_align) % b->bytes);
    return 1;
}

int real_buffer_status(JX_AUDIO_BUFFER buffer, uint32_t *status) {
    REAL_BUFFER *b = of(buffer);
    if (!b || !status) return 0;
    std::lock_guard<std::mutex> hold(g_real.lock);
    *status = (b->playing ? JX_AUDIO_STATUS_PLAYING : 0) | (b->playing && b->looping ? JX_AUDIO_STATUS_LOOPING : 0);
    return 1;
}

int real_buffer_set_volume(JX_AUDIO_BUFFER buffer, int32_t volume) {
    REAL_BUFFER *b = of(buffer);
    if (!b || volume < JX_AUDIO_VOLUME_MIN || volume > JX_AUDIO_VOLUME_MAX) return 0;
    int32_t gain = jx_plat_audio_gain(volume);
    std::lock_guard<std::mutex> hold(g_real.lock);
    b->volume = volume;
    b->gain = gain;
    return 1;
}

int real_buffer_get_volume(JX_AUDIO_BUFFER buffer, int32_t *volume) {
    REAL_BUFFER *b = of(buffer);
    if (!b || !volume) return 0;
    std::lock_guard<std::mutex> hold(g_real.lock);
    *volume = b->volume;
    return 1;
}

uint32_t real_buffer_release(JX_AUDIO_BUFFER buffer) {
    REAL_BUFFER *b = of(buffer);
    if (!b) return 0;
    {
        std::lock_guard<std::mutex> hold(g_real.lock);
        for (REAL_BUFFER **link = &g_real.buffers; *link; link = &(*link)->next) {
            if (*link == b) {
                *link = b->next;
                break;
            }
        }
    }
    destroy(b);
    return 0;
}

const JX_PLAT_AUDIO k_real = {
    .open = real_open,
    .close = real_close,
    .set_cooperative = real_set_cooperative,
    .get_caps = real_get_caps,
    .primary_create = real_primary_create,
    .primary_set_format = real_primary_set_format,
    .primary_play = real_primary_play,
    .primary_release = real_primary_release,
    .frames_played = real_frames_played,
    .buffer_create = real_buffer_create,
    .buffer_lock = real_buffer_lock,
    .buffer_unlock = real_buffer_unlock,
    .buffer_restore = real_buffer_restore,
    .buffer_play = real_buffer_play,
    .buffer_stop = real_buffer_stop,
    .buffer_set_position = real_buffer_set_position,
    .buffer_get_position = real_buffer_get_position,
    .buffer_status = real_buffer_status,
    .buffer_set_volume = real_buffer_set_volume,
    .buffer_get_volume = real_buffer_get_volume,
    .buffer_release = real_buffer_release,
};
std::atomic<const JX_PLAT_AUDIO *> g_table{&k_real};

}  // namespace

const JX_PLAT_AUDIO *jx_plat_audio() { return g_table.load(std::memory_order_acquire); }

const JX_PLAT_AUDIO *jx_plat_audio_use(const JX_PLAT_AUDIO *table) {
    return jx_plat_table_use(&g_table, &k_real, table);
}

int32_t jx_plat_audio_gain(int32_t volume) {
    if (volume <= JX_AUDIO_VOLUME_MIN) return 0;
    if (volume >= JX_AUDIO_VOLUME_MAX) return 65536;
    return static_cast<int32_t>(std::lround(std::pow(10.0, volume / 2000.0) * 65536.0));
}

void jx_plat_audio_render(int16_t *out, uint32_t frames) { render(out, frames); }
