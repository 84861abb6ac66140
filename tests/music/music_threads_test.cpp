// The player on a second thread, as the timer thread runs it: a song started
// on the main thread is ticked by another thread while the main thread draws
// from the C library's generator; the player's random numbers come from its
// own per-thread generator, so neither disturbs the other (ThreadSanitizer
// runs this too).
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "engine/sound/jx_mod.h"
#include "engine/sound/jx_mod_dump.h"
#include "music/s3m_writer.h"

namespace {

TEST(MusicThreads, TheTimerThreadPlaysWhileTheMainThreadDraws) {
    S3M_SONG s = s3m_basic_song(2);
    // Random vibrato on every row: the player draws on its thread.
    for (int row = 0; row < 64; row++)
        s.patterns[0].push_back(
            {.row = row, .channel = 1, .command = row == 0 ? 'S' : 'H', .info = row == 0 ? 0x33 : 0x44});
    const std::vector<uint8_t> bytes = s3m_write(s);
    JX_POOL *pool = jx_pool_create();
    JX_MOD_SONG *song = jx_mod_s3m_convert(bytes.data(), static_cast<uint32_t>(bytes.size()), 2, pool);
    ASSERT_NE(song, nullptr);
    ASSERT_EQ(jx_mod_set_callbacks(jx_snd_player_alloc, nullptr, jx_snd_player_free, nullptr, nullptr, nullptr,
                                   jx_snd_player_random),
              0);
    ASSERT_EQ(jx_mod_init(128, 1, 1, 0, 0, 8, 360), 0);

    std::srand(11);
    std::vector<int> expected;
    for (int i = 0; i < 1000; i++) expected.push_back(std::rand());
    std::srand(11);

    double end = 0;
    std::thread timer([&] { end = jx_mod_trace(song, 60, nullptr, nullptr); });
    std::vector<int> drawn;
    for (int i = 0; i < 1000; i++) drawn.push_back(std::rand());
    // The main thread watches the run state while the other thread plays.
    uint8_t seen = 0;
    for (int i = 0; i < 100000; i++) seen |= jx_mod_run_state();
    timer.join();
    EXPECT_EQ(drawn, expected) << "the main thread's sequence is its own";
    EXPECT_NEAR(end, 15.36, 0.01);
    EXPECT_EQ(jx_mod_run_state(), 0) << "trace stops the song at its end";
    (void)seen;

    // Each thread's player generator starts from the same seed.
    uint32_t a = 0, b = 0;
    std::thread one([&] { jx_snd_player_random(&a); });
    std::thread two([&] { jx_snd_player_random(&b); });
    one.join();
    two.join();
    EXPECT_EQ(a, b);

    jx_mod_song_select(0, song);
    jx_mod_song_free(0, pool);
    jx_mod_deinit();
    jx_mod_clear_callbacks();
    EXPECT_EQ(jx_pool_destroy(pool), 1);
}

}  // namespace
