// libFuzzer target of the S3M loader: each input is converted; a song that
// converts is played for a few seconds without a mixer (so that the player's
// byte-code reading, seeking and handlers meet damaged data too) and freed.
#include <cstddef>
#include <cstdint>

#include "engine/sound/jx_mod.h"
#include "engine/sound/jx_mod_dump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = jx_mod_set_callbacks(jx_snd_player_alloc, nullptr, jx_snd_player_free, nullptr, nullptr,
                                                   nullptr, jx_snd_player_random) == 0 &&
                              jx_mod_init(128, 1, 1, 0, 0, 8, 360) == 0;
    if (!ready || size > UINT32_MAX) return 0;
    JX_POOL *pool = jx_pool_create();
    JX_MOD_SONG *song = jx_mod_s3m_convert(data, static_cast<uint32_t>(size), 2, pool);
    if (song) {
        jx_mod_trace(song, 1.0, nullptr, nullptr);
        jx_mod_song_select(0, song);
        jx_mod_song_free(0, pool);
    }
    if (!jx_pool_destroy(pool)) __builtin_trap();  // a block of the song was not freed
    return 0;
}
