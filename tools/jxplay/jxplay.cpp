// jxplay: plays one WAVE file through the sound manager, the way the game
// plays its effects (the engine core, the file layer with its data pack
// lookup, the device, the effect list, the master volume and the effect's own
// volume), and ends when it has been heard.
//
//   jxplay FILE.wav [--volume V] [--loop N] [--wav OUT]
//
// --volume V   the effects master volume 0..100 (default 75, the game's)
// --loop N     plays the effect N times over as one looping sound (default 1:
//              once, not looping)
// --wav OUT    renders what the device plays into a WAVE file (44100 Hz,
//              16-bit stereo) instead: the same sound manager and back end's
//              mix, with the device paused and its mix pulled by the tool
//              until the effect ends
// The player's [Sound] settings are neither read nor written. Exit code 0
// after playing, 1 when the file or the sound device fails, 2 for a bad
// command line.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/sound/jx_sound.h"
#include "tools/sound_tool/sound_tool.h"
#include "platform/plat_time.h"

namespace {

constexpr const char *USAGE = "usage: jxplay FILE.wav [--volume V] [--loop N] [--wav OUT]\n";
constexpr uint32_t POLL_MS = 10;
constexpr uint32_t TAIL_MS = 100;  // the device's last callbacks after the end

struct OPTIONS {
    const char *file = nullptr;
    const char *wav = nullptr;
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
        } else if (!std::strcmp(a, "--wav") && i + 1 < argc) {
            o->wav = argv[++i];
        } else if (a[0] != '-' && !o->file) {
            o->file = a;
        } else {
            return 0;
        }
    }
    return o->file ? 1 : 0;
}

// Milliseconds the effect lasts once.
uint32_t length_ms(const JX_SOUND *effect) {
    const JX_AUDIO_FORMAT &f = effect->wave_format;
    return uint32_t(uint64_t(effect->size) * 1000 / f.block_align / f.rate);
}

// The device's mix while the effect plays, in callbacks of the device's
// period (N lengths of it when it loops).
std::vector<uint8_t> render(JX_SOUND *effect, const OPTIONS &o) {
    std::vector<int16_t> out;
    const uint64_t loop_frames = uint64_t(length_ms(effect)) * uint32_t(o.loops) * JX_AUDIO_DEVICE_RATE / 1000;
    int16_t chunk[JX_AUDIO_DEVICE_FRAMES * 2];
    while (jx_snd_effect_is_playing(effect)) {
        if (o.loops > 1 && out.size() / 2 >= loop_frames) {
            jx_snd_effect_stop(effect);
            break;
        }
        jx_plat_audio_render(chunk, JX_AUDIO_DEVICE_FRAMES);
        out.insert(out.end(), chunk, chunk + JX_AUDIO_DEVICE_FRAMES * 2);
    }
    std::vector<uint8_t> pcm(out.size() * 2);
    for (size_t i = 0; i < out.size(); ++i) {
        pcm[2 * i] = uint8_t(uint16_t(out[i]));
        pcm[2 * i + 1] = uint8_t(uint16_t(out[i]) >> 8);
    }
    return pcm;
}

int play(TOOL_SOUND_ENGINE *e, const OPTIONS &o) {
    if (o.wav) tool_audio_offline();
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
    if (ok && o.wav) {
        if (!tool_write_wave(o.wav, render(effect, o))) {
            std::fprintf(stderr, "jxplay: cannot write %s\n", o.wav);
            ok = 0;
        }
    } else {
        if (ok && o.loops > 1) {
            // The loop is stopped once the device has played it N times over.
            tool_wait_device_frames(uint64_t(length_ms(effect)) * uint32_t(o.loops) * JX_AUDIO_DEVICE_RATE / 1000);
            jx_snd_effect_stop(effect);
        }
        while (ok && jx_snd_effect_is_playing(effect)) time->sleep(POLL_MS);
        time->sleep(TAIL_MS);
    }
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
    static TOOL_SOUND_ENGINE engine;
    tool_sound_core_start(&engine);
    int code = play(&engine, options);
    tool_sound_core_stop();
    return code;
}
