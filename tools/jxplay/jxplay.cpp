// jxplay: plays one WAVE file through the sound manager, the way the game
// plays its effects (the engine core, the file layer with its data pack
// lookup, the device, the effect list, the master volume and the effect's own
// volume), and ends when it has been heard.
//
//   jxplay FILE.wav [--volume V] [--loop N]
//
// --volume V   the effects master volume 0..100 (default 75, the game's)
// --loop N     plays the effect N times over as one looping sound (default 1:
//              once, not looping)
// The player's [Sound] settings are neither read nor written. Exit code 0
// after playing, 1 when the file or the sound device fails, 2 for a bad
// command line.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/jx_error.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_string.h"
#include "engine/sound/jx_sound.h"
#include "platform/plat_audio.h"
#include "platform/plat_time.h"

namespace {

constexpr const char *USAGE = "usage: jxplay FILE.wav [--volume V] [--loop N]\n";
constexpr uint32_t POLL_MS = 10;
constexpr uint32_t TAIL_MS = 100;  // the device's last callbacks after the end

struct OPTIONS {
    const char *file = nullptr;
    int32_t volume = 75;
    int32_t loops = 1;
};

bool number(const char *text, int32_t low, int32_t high, int32_t *out) {
    char *end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (!text[0] || *end || value < low || value > high) return false;
    *out = int32_t(value);
    return true;
}

// 1 when the options are good, 0 to print the usage and fail, -1 for --help.
int parse(int argc, char **argv, OPTIONS *o) {
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) return -1;
        if (!std::strcmp(a, "--volume") && i + 1 < argc) {
            if (!number(argv[++i], 0, 100, &o->volume)) return 0;
        } else if (!std::strcmp(a, "--loop") && i + 1 < argc) {
            if (!number(argv[++i], 1, 1000, &o->loops)) return 0;
        } else if (a[0] != '-' && !o->file) {
            o->file = a;
        } else {
            return 0;
        }
    }
    return o->file ? 1 : 0;
}

struct ENGINE {
    JX_MEM_CONFIG mem{0, 0};
    JX_MODULE_CONFIG module{0};
    JX_IO_CONFIG io{0, nullptr, nullptr};  // no settings file: the player's stay untouched
    std::atomic<int32_t> music_playing{0}, music_on{1}, effects_on{1}, music_volume{75}, effects_volume{75},
        music_quality{4};
    JX_SND_CONFIG sound{0, &music_playing, &music_on, &effects_on, &music_volume, &effects_volume, &music_quality, 0,
                        0};
};

// Milliseconds the effect lasts once.
uint32_t length_ms(const JX_SOUND *effect) {
    const JX_AUDIO_FORMAT &f = effect->wave_format;
    return uint32_t(uint64_t(effect->size) * 1000 / f.block_align / f.rate);
}

int play(ENGINE *e, const OPTIONS &o) {
    if (!jx_snd_init(&e->sound)) {
        std::fprintf(stderr, "jxplay: no sound device\n");
        return 1;
    }
    jx_snd_effects_set_volume(o.volume);
    JX_SOUND *effect = jx_snd_effect_load(o.file);
    if (!effect) {
        std::fprintf(stderr, "jxplay: cannot load %s\n", o.file);
        jx_snd_deinit();
        return 1;
    }
    const JX_PLAT_TIME *time = jx_plat_time();
    int ok = jx_snd_effect_play(effect, 0, o.loops > 1);
    if (ok && o.loops > 1) {
        // The loop is stopped once the device has played it N times over: the
        // device's own frame count, not the wall clock, since a device (SDL's
        // disk driver on a busy machine, say) may run slower than real time.
        // Four times the wall time plus a second bounds the wait.
        const JX_PLAT_AUDIO *audio = jx_plat_audio();
        const uint64_t want = uint64_t(length_ms(effect)) * uint32_t(o.loops) * JX_AUDIO_DEVICE_RATE / 1000;
        const uint64_t first = audio->frames_played();
        const uint32_t limit_ms = 4 * length_ms(effect) * uint32_t(o.loops) + 1000;
        const uint32_t start = time->ticks();
        while (audio->frames_played() - first < want && time->ticks() - start < limit_ms) time->sleep(POLL_MS);
        jx_snd_effect_stop(effect);
    }
    while (ok && jx_snd_effect_is_playing(effect)) time->sleep(POLL_MS);
    time->sleep(TAIL_MS);
    std::printf("%s: %u bytes, %u Hz, %u bits, %u channel(s), %u ms, master %d\n", o.file, effect->size,
                effect->wave_format.rate, effect->wave_format.bits, effect->wave_format.channels, length_ms(effect),
                int(o.volume));
    jx_snd_effect_free(effect);
    jx_snd_deinit();
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
    OPTIONS options;
    int parsed = parse(argc, argv, &options);
    if (parsed <= 0) {
        std::fputs(USAGE, parsed < 0 ? stdout : stderr);
        return parsed < 0 ? 0 : 2;
    }
    static ENGINE engine;
    jx_mem_init(&engine.mem);
    jx_error_init(&engine.module);
    jx_list_init(&engine.module);
    jx_string_init(&engine.module);
    jx_io_init(&engine.io);
    int code = play(&engine, options);
    jx_io_deinit();
    jx_string_deinit();
    jx_list_deinit();
    jx_error_deinit();
    jx_mem_deinit();
    return code;
}
