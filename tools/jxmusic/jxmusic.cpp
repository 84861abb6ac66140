// jxmusic: plays an S3M song through the sound manager, or renders it the
// same way into a WAVE file (44100 Hz, 16-bit stereo).
//
//   jxmusic FILE.s3m [--seconds N] [--wav OUT] [--quality 0|4|8] [--volume V]
//
// With --wav the song is rendered for N seconds (default: until it first
// ends, at most 600 s) through the sound manager, its stream and the audio
// back end's mix, with the device paused and its mix pulled by the tool (the
// game's output, faster than real time); without it, it plays for N seconds
// (default 10). --volume is the music volume 0..100 (default 100; the game
// starts with its settings' MusicVolume, 75 in the shipped Default.ini).
// Exit status: 0 done, 2 the file cannot be read or the output not written.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/core/jx_error.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_string.h"

#include "engine/sound/jx_mix.h"
#include "engine/sound/jx_mod.h"
#include "engine/sound/jx_mod_dump.h"
#include "engine/sound/jx_music.h"
#include "engine/sound/jx_sound.h"
#include "tools/sound_tool/sound_tool.h"
#include "platform/plat_events.h"

namespace {

constexpr uint32_t RATE = 44100;

int usage() {
    std::fprintf(stderr, "usage: jxmusic FILE.s3m [--seconds N] [--wav OUT] [--quality 0|4|8] [--volume V]\n");
    return 2;
}

// Seconds until the song first ends (the module player's trace), at most 600;
// -1 when the file is no song.
double song_length(const char *name) {
    std::vector<uint8_t> image;
    if (!jx_mod_read_file(name, &image)) return -1;
    JX_POOL *pool = jx_pool_create();
    double seconds = -1;
    JX_MOD_SONG *song = jx_mod_s3m_convert(image.data(), static_cast<uint32_t>(image.size()), 2, pool);
    if (song &&
        !jx_mod_set_callbacks(jx_snd_player_alloc, nullptr, jx_snd_player_free, nullptr, nullptr, nullptr,
                              jx_snd_player_random) &&
        !jx_mod_init(128, 1, 1, 0, 0, 8, JX_MIX_CHUNK_FRAMES)) {
        seconds = jx_mod_trace(song, 600, nullptr, nullptr);
        if (seconds < 0) seconds = 600;
        jx_mod_song_select(0, song);
        jx_mod_song_free(0, pool);
        jx_mod_deinit();
    }
    jx_mod_clear_callbacks();
    jx_pool_destroy(pool);
    return seconds;
}

// The sound manager started as the game starts it, the window active, and
// the song loaded and played at `volume`: its music id, 0 when it could not
// be loaded or played, -1 when there is no sound device.
int32_t start_song(TOOL_SOUND_ENGINE *e, const char *name, int quality, int32_t volume) {
    e->music_quality = quality;
    e->music_volume = volume;
    jx_music_install();
    if (!jx_snd_init(&e->sound)) {
        std::fprintf(stderr, "jxmusic: no sound device\n");
        return -1;
    }
    jx_snd_set_interpolation(quality);
    jx_snd_music_set_volume(volume);
    jx_snd_window_message(nullptr, WM_ACTIVATE, 1, 0);
    const int32_t id = jx_snd_music_load(name);
    return id && jx_snd_music_play(id) ? id : 0;
}

// Renders N seconds the way the game plays music: the sound manager loads the
// song and plays it into its stream at the music volume, the refill renders
// the stream's segments as the device's cursor passes them, and the device's
// mix (the real back end, paused, pulled here) gives the output.
int render_wav(TOOL_SOUND_ENGINE *e, const char *name, const char *out, double seconds, int quality, int32_t volume) {
    if (seconds <= 0) seconds = song_length(name);
    if (seconds <= 0) {
        std::fprintf(stderr, "jxmusic: Could not load %s\n", name);
        return 2;
    }
    tool_audio_offline();
    const int32_t id = start_song(e, name, quality, volume);
    if (id < 0) return 2;
    int status = 2;
    if (id > 0) {
        const uint32_t frames = static_cast<uint32_t>(seconds * JX_AUDIO_DEVICE_RATE + 0.5);
        std::vector<uint8_t> pcm(size_t{frames} * 4);
        auto *samples = reinterpret_cast<int16_t *>(pcm.data());
        for (uint32_t done = 0; done < frames; done += JX_AUDIO_DEVICE_FRAMES) {
            jx_plat_audio_render(samples + size_t{done} * 2, std::min(JX_AUDIO_DEVICE_FRAMES, frames - done));
            jx_snd_music_update(id);
        }
        jx_snd_music_stop(id);
        status = tool_write_wave(out, pcm) ? 0 : 2;
        if (status)
            std::fprintf(stderr, "jxmusic: cannot write %s\n", out);
        else
            std::printf("%s: %u frames, %.3f s, music volume %d\n", out, frames, frames / double(JX_AUDIO_DEVICE_RATE),
                        int(volume));
    } else {
        std::fprintf(stderr, "jxmusic: Could not load %s\n", name);
    }
    jx_snd_music_free(id);
    jx_snd_deinit();
    return status;
}

// Plays through the sound manager, with a 10 ms refill thread standing in for
// the game's timer.
int play_file(TOOL_SOUND_ENGINE *e, const char *name, double seconds, int quality, int32_t volume) {
    const int32_t id = start_song(e, name, quality, volume);
    if (id < 0) return 1;
    int status = 2;
    if (id > 0) {
        std::atomic<bool> done{false};
        std::thread timer([&] {
            while (!done.load()) {
                if (e->music_on.load() && e->music_playing.load()) jx_snd_music_update(id);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        // N seconds of the device's own frames.
        tool_wait_device_frames(static_cast<uint64_t>(seconds * JX_AUDIO_DEVICE_RATE));
        done.store(true);
        timer.join();
        jx_snd_music_stop(id);
        std::printf("%s: played %.3f s\n", name, seconds);
        status = 0;
    } else {
        std::fprintf(stderr, "jxmusic: cannot play %s\n", name);
    }
    jx_snd_music_free(id);
    jx_snd_deinit();
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    const char *name = nullptr, *wav = nullptr;
    double seconds = 0;
    int quality = 4;
    int32_t volume = 100;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--wav") && i + 1 < argc)
            wav = argv[++i];
        else if (!std::strcmp(argv[i], "--quality") && i + 1 < argc)
            quality = std::atoi(argv[++i]) & 0x0C;
        else if (!std::strcmp(argv[i], "--volume") && i + 1 < argc)
            volume = std::clamp(std::atoi(argv[++i]), 0, 100);
        else if (!name && argv[i][0] != '-')
            name = argv[i];
        else
            return usage();
    }
    if (!name) return usage();
    static TOOL_SOUND_ENGINE engine;
    engine.music_volume = volume;
    tool_sound_core_start(&engine);
    const int code = wav ? render_wav(&engine, name, wav, seconds, quality, volume)
                         : play_file(&engine, name, seconds > 0 ? seconds : 10, quality, volume);
    tool_sound_core_stop();
    return code;
}
