// What the sound tools (jxplay, jxmusic) share: the engine core started as the
// game starts it, without a settings file (the player's [Sound] stays
// untouched), the sound manager's configuration record, and a wait measured
// in the frames the device played.
#pragma once
#include <atomic>
#include <cstdint>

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
