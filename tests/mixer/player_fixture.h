// The player with the mixer installed, for the mixer tests: a pool for the
// songs, the player's callbacks, 128 voices and 360-frame chunks.
#pragma once
#include <gtest/gtest.h>

#include "engine/sound/jx_mix.h"
#include "engine/sound/jx_mod.h"

class MixerPlayerTest : public ::testing::Test {
protected:
    JX_POOL *pool = nullptr;
    void start_player() {
        pool = jx_pool_create();
        ASSERT_EQ(jx_mod_set_callbacks(jx_snd_player_alloc, nullptr, jx_snd_player_free, nullptr, nullptr, nullptr,
                                       jx_snd_player_random),
                  0);
        ASSERT_EQ(jx_mod_init(128, 1, 1, 0, 0, 8, JX_MIX_CHUNK_FRAMES), 0);
        jx_mix_install();
    }
    void stop_player() {
        jx_mod_set_mixer(nullptr);
        jx_mod_deinit();
        jx_mod_clear_callbacks();
        jx_pool_destroy(pool);
        pool = nullptr;
    }
};
