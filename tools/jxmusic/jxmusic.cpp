// jxmusic: renders an S3M song through the module player and the mixer into a
// WAVE file (44100 Hz, 16-bit stereo), or plays it through the sound manager.
//
//   jxmusic FILE.s3m [--seconds N] [--wav OUT] [--quality 0|4|8]
//
// With --wav the song is rendered for N seconds (default: until it first
// ends, at most 600 s); without it, it plays for N seconds (default 10).
// Exit status: 0 done, 2 the file cannot be read or the output not written.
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
    std::fprintf(stderr, "usage: jxmusic FILE.s3m [--seconds N] [--wav OUT] [--quality 0|4|8]\n");
    return 2;
}

void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> wave_header(uint32_t data_bytes) {
    static const uint8_t k[44] = {'R', 'I', 'F', 'F', 0,  0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                                  ' ', 16,  0,   0,   0,  1, 0,   2,   0,   0x44, 0xAC, 0,   0,   0x10, 0xB1,
                                  2,   0,   4,   0,   16, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
    std::vector<uint8_t> h(k, k + 44);
    put32(h, 4, 36 + data_bytes);
    put32(h, 40, data_bytes);
    return h;
}

int render_wav(const char *name, const char *out, double seconds, int quality) {
    std::vector<uint8_t> image;
    if (!jx_mod_read_file(name, &image)) {
        std::fprintf(stderr, "jxmusic: cannot open %s\n", name);
        return 2;
    }
    JX_POOL *pool = jx_pool_create();
    JX_MOD_SONG *song = jx_mod_s3m_convert(image.data(), static_cast<uint32_t>(image.size()), 2, pool);
    if (!song ||
        jx_mod_set_callbacks(jx_snd_player_alloc, nullptr, jx_snd_player_free, nullptr, nullptr, nullptr,
                             jx_snd_player_random) ||
        jx_mod_init(128, 1, 1, 0, 0, 8, JX_MIX_CHUNK_FRAMES)) {
        std::fprintf(stderr, "jxmusic: Could not load %s\n", name);
        jx_pool_destroy(pool);
        return 2;
    }
    // Until the song first ends, unless a length is given.
    const bool to_end = seconds <= 0;
    if (to_end) {
        seconds = jx_mod_trace(song, 600, nullptr, nullptr);
        if (seconds < 0) seconds = 600;
    }
    jx_mix_install();
    jx_mod_song_select(0, song);
    int status = 2;
    if (jx_mod_song_start(0) == 0) {
        jx_mod_song_reset();
        jx_mod_set(131072, RATE, static_cast<uint8_t>(0x13 | quality), JX_MOD_RUNNING, 0, 0, 256, 128);
        const uint32_t frames = static_cast<uint32_t>(seconds * RATE + 0.5);
        std::vector<uint8_t> pcm(size_t{frames} * 4);
        jx_mix_render(pcm.data(), static_cast<uint32_t>(pcm.size()));
        std::vector<uint8_t> file = wave_header(static_cast<uint32_t>(pcm.size()));
        file.insert(file.end(), pcm.begin(), pcm.end());
        if (FILE *f = std::fopen(out, "wb")) {
            status = std::fwrite(file.data(), 1, file.size(), f) == file.size() ? 0 : 2;
            status = std::fclose(f) == 0 ? status : 2;
        }
        if (status)
            std::fprintf(stderr, "jxmusic: cannot write %s\n", out);
        else
            std::printf("%s: %u frames, %.3f s\n", out, frames, frames / double(RATE));
    }
    jx_mod_song_free(0, pool);
    jx_mod_set_mixer(nullptr);
    jx_mod_deinit();
    jx_mod_clear_callbacks();
    jx_pool_destroy(pool);
    return status;
}

// Plays through the sound manager, with a 10 ms refill thread standing in for
// the game's timer.
int play_file(TOOL_SOUND_ENGINE *e, const char *name, double seconds, int quality) {
    e->music_quality = quality;
    jx_music_install();
    if (!jx_snd_init(&e->sound)) {
        std::fprintf(stderr, "jxmusic: no sound device\n");
        return 1;
    }
    jx_snd_set_interpolation(quality);
    jx_snd_music_set_volume(100);
    jx_snd_window_message(nullptr, WM_ACTIVATE, 1, 0);
    const int32_t id = jx_snd_music_load(name);
    int status = 2;
    if (id && jx_snd_music_play(id)) {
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
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--wav") && i + 1 < argc)
            wav = argv[++i];
        else if (!std::strcmp(argv[i], "--quality") && i + 1 < argc)
            quality = std::atoi(argv[++i]) & 0x0C;
        else if (!name && argv[i][0] != '-')
            name = argv[i];
        else
            return usage();
    }
    if (!name) return usage();
    if (wav) return render_wav(name, wav, seconds, quality);
    static TOOL_SOUND_ENGINE engine;
    engine.music_volume = 100;
    tool_sound_core_start(&engine);
    const int code = play_file(&engine, name, seconds > 0 ? seconds : 10, quality);
    tool_sound_core_stop();
    return code;
}
