// What the sound tools (jxplay, jxmusic) share: the engine core started as the
// game starts it, without a settings file (the player's [Sound] stays
// untouched), the sound manager's configuration record, a wait measured
// in the frames the device played, the real audio back end with its device
// left paused (the tool pulls the device's mix itself), and the WAVE file
// of the device's format that --wav writes.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/core/jx_error.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_string.h"
#include "engine/sound/jx_sound.h"
#include "platform/plat_audio.h"
#include "platform/plat_time.h"

struct TOOL_SOUND_ENGINE {
    JX_MEM_CONFIG mem{0, 0};
    JX_MODULE_CONFIG module{0};
    JX_IO_CONFIG io{0, nullptr, nullptr};  // no settings file: the player's stay untouched
    std::atomic<int32_t> music_playing{0}, music_on{1}, effects_on{1}, music_volume{75}, effects_volume{75},
        music_quality{4};
    JX_SND_CONFIG sound{0, &music_playing, &music_on, &effects_on, &music_volume, &effects_volume, &music_quality, 0,
                        0};
};

// Memory, errors, lists, strings and files.
inline void tool_sound_core_start(TOOL_SOUND_ENGINE *e) {
    jx_mem_init(&e->mem);
    jx_error_init(&e->module);
    jx_list_init(&e->module);
    jx_string_init(&e->module);
    jx_io_init(&e->io);
}

// The core in reverse.
inline void tool_sound_core_stop() {
    jx_io_deinit();
    jx_string_deinit();
    jx_list_deinit();
    jx_error_deinit();
    jx_mem_deinit();
}

// Waits until the device has played `frames` more frames: its own count, not
// the wall clock, since a device (SDL's disk driver on a busy machine) may run
// slower than real time. Four times their wall time plus a second bounds it.
inline void tool_wait_device_frames(uint64_t frames) {
    const JX_PLAT_AUDIO *audio = jx_plat_audio();
    const JX_PLAT_TIME *time = jx_plat_time();
    const uint64_t first = audio->frames_played();
    const uint64_t limit_ms = 4 * frames * 1000 / JX_AUDIO_DEVICE_RATE + 1000;
    const uint32_t start = time->ticks();
    while (audio->frames_played() - first < frames && time->ticks() - start < limit_ms) time->sleep(5);
}

// The real back end on SDL's dummy driver with its device kept paused: the
// sound manager starts and plays as in the game, and only the tool's own
// jx_plat_audio_render calls run the device's mix, so a render is the
// game's output sample for sample and does not depend on the clock.
inline int tool_paused_primary_play() { return 1; }
inline void tool_audio_offline() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    jx_plat_audio_use(nullptr);  // the real one
    static JX_PLAT_AUDIO table = *jx_plat_audio();
    table.primary_play = tool_paused_primary_play;
    jx_plat_audio_use(&table);
}

// Writes 16-bit stereo PCM at the device's rate as a RIFF WAVE file; false
// when it cannot be written.
inline bool tool_write_wave(const char *path, const std::vector<uint8_t> &pcm) {
    const uint32_t rate = JX_AUDIO_DEVICE_RATE, bytes = static_cast<uint32_t>(pcm.size());
    std::vector<uint8_t> h(44, 0);
    auto put = [&h](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; i++) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto tag = [&h](size_t at, const char *t) {
        for (int i = 0; i < 4; i++) h[at + i] = static_cast<uint8_t>(t[i]);
    };
    tag(0, "RIFF");
    tag(8, "WAVE");
    tag(12, "fmt ");
    tag(36, "data");
    put(16, 16, 4);  // the format chunk's size
    put(20, 1, 2);   // PCM
    put(22, 2, 2);   // stereo
    put(32, 4, 2);   // bytes a frame
    put(34, 16, 2);  // bits
    put(4, 36 + bytes, 4);
    put(24, rate, 4);
    put(28, rate * 4, 4);
    put(40, bytes, 4);
    FILE *f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok =
        std::fwrite(h.data(), 1, h.size(), f) == h.size() && std::fwrite(pcm.data(), 1, pcm.size(), f) == pcm.size();
    return std::fclose(f) == 0 && ok;
}
