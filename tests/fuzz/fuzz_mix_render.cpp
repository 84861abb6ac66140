// libFuzzer target of the mixer: each input is converted as an S3M song; a
// song that converts is rendered through the mixer for a tenth of a second in each
// interpolation (16-bit stereo) and in 8-bit mono, so that damaged loop
// points, sample lengths, pitches and volumes meet the resampling routines,
// the ramps, the fade-out and the converters.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/sound/jx_mix.h"
#include "engine/sound/jx_mod.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = jx_mod_set_callbacks(jx_snd_player_alloc, nullptr, jx_snd_player_free, nullptr, nullptr,
                                                   nullptr, jx_snd_player_random) == 0 &&
                              jx_mod_init(128, 1, 1, 0, 0, 8, JX_MIX_CHUNK_FRAMES) == 0;
    if (!ready || size > UINT32_MAX) return 0;
    jx_mix_install();
    static std::vector<uint8_t> out(4410 * 4);
    JX_POOL *pool = jx_pool_create();
    JX_MOD_SONG *song = jx_mod_s3m_convert(data, static_cast<uint32_t>(size), 2, pool);
    if (song) {
        jx_mod_song_select(0, song);
        if (jx_mod_song_start(0) == 0) {
            jx_mod_song_reset();
            for (uint8_t format : {0x13, 0x17, 0x1B, 0x00}) {
                jx_mod_set(131072, 44100, format, JX_MOD_RUNNING | JX_MOD_LOOP, 0, 0, 256, 128);
                jx_mix_render(out.data(), static_cast<uint32_t>(out.size()));
            }
        }
        jx_mod_song_free(0, pool);
    }
    if (!jx_pool_destroy(pool)) __builtin_trap();  // a block of the song was not freed
    return 0;
}
