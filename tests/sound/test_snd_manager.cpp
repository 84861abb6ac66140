// The sound manager on the fake device: settings, rate negotiation, the
// format byte, toggles and setters, activation, failures, the Sound menu and
// the shutdown.
#include <gtest/gtest.h>

#include "engine/core/jx_mem_debug.h"
#include "platform/plat_menu.h"
#include "engine/display/jx_language.h"
#include "sound/sound_fixture.h"

namespace {

int menu_state(JX_MENU *menu, uint32_t item, uint32_t by) { return jx_plat_menu_state(menu, item, by); }
bool checked(JX_MENU *menu, uint32_t id) { return (menu_state(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0; }

JX_MENU *menu_bar() { return jx_dsp_menu(); }

}  // namespace

// [Sound] in, the game's variables after start, the keys written at exit.
TEST_F(SoundTest, SettingsRoundTrip) {
    struct ROW {
        const char *ini;
        int32_t music_on, effects_on, music_volume, effects_volume, quality;
        int32_t out_music_volume, out_interpolation;
    } rows[] = {
        {"", 1, 1, 75, 75, 4, 75, 4},
        {"[Sound]\nDigitalMusic=1\nMusicVolume=150\n", 1, 1, 100, 75, 4, 100, 4},
        {"[Sound]\nDigitalMusic=0\nMusicVolume=150\n", 0, 1, -2, 75, 4, 150, 4},
        {"[Sound]\nInterpolation=5\n", 1, 1, 75, 75, 0, 75, 0},
        {"[Sound]\nMusicVolume=loud\nInterpolation=8\n", 1, 1, 0, 75, 8, 0, 8},
        {"[Sound]\nSoundEffects=0\nSoundVolume=30\n", 1, 0, 75, -2, 4, 75, 4},
    };
    for (const ROW &r : rows) {
        SCOPED_TRACE(r.ini);
        write_settings(r.ini);
        music_on = 1, effects_on = 1, music_volume = 75, effects_volume = 75, music_quality = 4;
        ASSERT_EQ(start_sound(), 1);
        EXPECT_EQ(music_on, r.music_on);
        EXPECT_EQ(effects_on, r.effects_on);
        EXPECT_EQ(music_volume, r.music_volume);
        EXPECT_EQ(effects_volume, r.effects_volume);
        EXPECT_EQ(music_quality, r.quality);
        EXPECT_EQ(jx_snd_deinit(), 1);
        EXPECT_EQ(written("DigitalMusic"), r.music_on);
        EXPECT_EQ(written("SoundEffects"), r.effects_on);
        EXPECT_EQ(written("MusicVolume"), r.out_music_volume);
        EXPECT_EQ(written("Interpolation"), r.out_interpolation);
        EXPECT_NE(written("SoundVolume"), -999);
    }
}

// A missing key keeps what the game's variable held at start.
TEST_F(SoundTest, MissingKeysKeepTheGameDefaults) {
    write_settings("[Sound]\nMusicVolume=40\n");
    effects_volume = 60;
    music_quality = 8;
    ASSERT_EQ(start_sound(), 1);
    EXPECT_EQ(music_volume, 40);
    EXPECT_EQ(effects_volume, 60);
    EXPECT_EQ(music_quality, 8);
}

TEST_F(SoundTest, RateNegotiation) {
    struct ROW {
        const char *name;
        uint32_t caps;
        uint32_t rates[4];
        uint32_t rate, lowest, stream, segment;
    } rows[] = {
        {"all",
         JX_AUDIO_CAPS_PRIMARY_16BIT | JX_AUDIO_CAPS_PRIMARY_STEREO,
         {44100, 22050, 11025, 0},
         44100,
         11025,
         176400,
         17640},
        {"22050 only",
         JX_AUDIO_CAPS_PRIMARY_16BIT | JX_AUDIO_CAPS_PRIMARY_STEREO,
         {22050, 0},
         22050,
         22050,
         88200,
         8820},
        {"8-bit mono 11025", 0, {11025, 0}, 11025, 11025, 11025, 1102},
    };
    for (const ROW &r : rows) {
        SCOPED_TRACE(r.name);
        jx_plat_audio_fake_reset();
        fake_music().calls.clear();
        JX_PLAT_AUDIO_FAKE *f = jx_plat_audio_fake();
        f->caps = r.caps;
        std::copy(std::begin(r.rates), std::end(r.rates), f->accepted_rates);
        ASSERT_EQ(start_sound(), 1);
        EXPECT_EQ(jx_snd_output_format()->highest_rate, r.rate);
        EXPECT_EQ(jx_snd_output_format()->lowest_rate, r.lowest);
        EXPECT_EQ(jx_snd_stream_bytes(), r.stream);
        EXPECT_EQ(jx_snd_segment_bytes(), r.segment);
        JX_AUDIO_FAKE_BUFFER *stream = jx_plat_audio_fake_buffer(jx_snd_stream_buffer());
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->bytes, r.stream);
        EXPECT_EQ(stream->format.rate, r.rate);
        EXPECT_EQ(stream->kind, JX_AUDIO_BUFFER_STREAM);
        // The highest accepted rate is set once more, and the primary plays.
        EXPECT_EQ(jx_plat_audio_fake_last("set_format")->a, r.rate);
        EXPECT_EQ(f->primary_playing, 1);
        EXPECT_EQ(fake_music().calls.at(0), "start " + std::to_string(r.rate));
        jx_snd_deinit();
    }
}

TEST_F(SoundTest, FormatByte) {
    struct ROW {
        uint8_t bits, channels;
        int32_t interpolation;
        uint8_t byte;
    } rows[] = {
        {16, 2, 4, 23},
        {8, 1, 0, 0},
        {8, 2, 4, 6},
        {16, 1, 0, 17},
        // 1 (16-bit) + 2 (stereo) + 8 (High) + 16 (signed); 25 would be 16-bit mono at High.
        {16, 2, 8, 27},
        {16, 1, 8, 25},
    };
    for (const ROW &r : rows) EXPECT_EQ(jx_snd_format_byte(r.bits, r.channels, r.interpolation), r.byte);
    EXPECT_EQ(jx_snd_master_volume(100), 131072);
    EXPECT_EQ(jx_snd_master_volume(75), 98304);

    // The player gets it when the quality changes under a module track.
    jx_plat_audio_fake_reset();
    jx_plat_audio_fake()->caps = JX_AUDIO_CAPS_PRIMARY_STEREO;  // 8-bit stereo
    ASSERT_EQ(start_sound(), 1);
    fake_music().current = 2;
    message(WM_COMMAND, JX_CMD_QUALITY_MEDIUM);
    EXPECT_EQ(fake_music().calls.back(), "format 2 6");
    fake_music().module = 0;  // an MP3 track has no player format
    message(WM_COMMAND, JX_CMD_QUALITY_HIGH);
    EXPECT_EQ(fake_music().calls.back(), "format 2 6");
    EXPECT_EQ(music_quality, 8);
}

// The game's variables through a run of toggles and setters.
TEST_F(SoundTest, TogglesAndSetters) {
    // Before start: keys do nothing, commands and toggles return 0, setters mark -1.
    message(WM_KEYDOWN, VK_F2);
    message(WM_COMMAND, JX_CMD_EFFECTS);
    EXPECT_EQ(jx_snd_music_toggle(), 0);
    EXPECT_EQ(jx_snd_effects_toggle(), 0);
    EXPECT_EQ(music_on, 1);
    EXPECT_EQ(effects_on, 1);
    jx_snd_music_set_volume(50);
    EXPECT_EQ(music_volume, 75);  // no record known yet: nothing to write
    jx_snd_set_interpolation(8);
    EXPECT_EQ(music_quality, 4);

    ASSERT_EQ(start_sound(), 1);
    fake_music().last = 3;
    struct STEP {
        const char *what;
        void (*act)();
        int32_t music_on, music_volume, effects_on, effects_volume;
    } steps[] = {
        {"F2 off", [] { jx_snd_window_message(nullptr, WM_KEYDOWN, VK_F2, 0); }, 0, -2, 1, 75},
        {"music setter switches on", [] { jx_snd_music_set_volume(40); }, 1, 40, 1, 75},
        {"menu music off", [] { jx_snd_window_message(nullptr, WM_COMMAND, JX_CMD_MUSIC, 0); }, 0, -2, 1, 75},
        {"F2 on", [] { jx_snd_window_message(nullptr, WM_KEYDOWN, VK_F2, 0); }, 1, 40, 1, 75},
        {"F3 off", [] { jx_snd_window_message(nullptr, WM_KEYDOWN, VK_F3, 0); }, 1, 40, 0, -2},
        {"effects setter switches on", [] { jx_snd_effects_set_volume(130); }, 1, 40, 1, 100},
        {"menu effects off", [] { jx_snd_window_message(nullptr, WM_COMMAND, JX_CMD_EFFECTS, 0); }, 1, 40, 0, -2},
        {"setter clamps below", [] { jx_snd_music_set_volume(-5); }, 1, 0, 0, -2},
    };
    for (const STEP &s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(music_on, s.music_on);
        EXPECT_EQ(music_volume, s.music_volume);
        EXPECT_EQ(effects_on, s.effects_on);
        EXPECT_EQ(effects_volume, s.effects_volume);
    }
    // Music on with no current track played the last one requested once; the
    // next time on it resumed the now current track.
    EXPECT_EQ(count_music("play 3"), 1);
    EXPECT_EQ(count_music("pause 3 1"), 1);
    EXPECT_EQ(count_music("pause 3 0"), 1);
    EXPECT_EQ(fake_music().calls.back(), "volume 3 0 0");
    EXPECT_EQ(count_music("volume 3 40 52428"), 2);
    jx_snd_deinit();
    EXPECT_EQ(written("SoundEffects"), 0);
    EXPECT_EQ(written("SoundVolume"), 100);
    EXPECT_EQ(written("MusicVolume"), 0);
}

TEST_F(SoundTest, EffectsOffSilencesWithoutStopping) {
    ASSERT_EQ(start_sound(), 1);
    write_wave("a.wav", WAVE_SPEC{});
    JX_SOUND *a = jx_snd_effect_load("a.wav");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(jx_snd_effect_play(a, 0, 1), 1);
    EXPECT_EQ(fake(a)->volume, -249);
    EXPECT_EQ(jx_snd_effects_toggle(), 0);
    EXPECT_EQ(fake(a)->volume, -10000);
    EXPECT_EQ(fake(a)->playing, 1);
    EXPECT_EQ(jx_snd_effects_toggle(), 1);
    EXPECT_EQ(fake(a)->volume, -249);
    jx_snd_effect_free(a);
}

TEST_F(SoundTest, Activation) {
    ASSERT_EQ(start_sound(), 1);
    JX_AUDIO_FAKE_BUFFER *stream = jx_plat_audio_fake_buffer(jx_snd_stream_buffer());
    message(WM_ACTIVATE, WA_ACTIVE);
    EXPECT_EQ(music_playing, 1);
    EXPECT_EQ(stream->playing, 1);
    EXPECT_EQ(stream->looping, 1);

    // Inactive and minimised (the minimised flag in the high word) is inactive.
    message(WM_ACTIVATE, 0x10000 | WA_INACTIVE);
    EXPECT_EQ(music_playing, 0);
    EXPECT_EQ(stream->playing, 0);
    // Minimise acts only while active; restore and the caption move only while inactive.
    int stops = jx_plat_audio_fake_count("stop");
    message(WM_SYSCOMMAND, SC_MINIMIZE);
    EXPECT_EQ(jx_plat_audio_fake_count("stop"), stops);
    message(WM_SYSCOMMAND, 0xF012);
    EXPECT_EQ(music_playing, 1);
    EXPECT_EQ(stream->playing, 1);
    int plays = jx_plat_audio_fake_count("play");
    message(WM_SYSCOMMAND, SC_RESTORE);
    EXPECT_EQ(jx_plat_audio_fake_count("play"), plays);
    message(WM_SYSCOMMAND, SC_MINIMIZE | 0x3);  // the low bits are the system's
    EXPECT_EQ(music_playing, 0);
    EXPECT_EQ(stream->playing, 0);
    message(WM_SYSCOMMAND, SC_RESTORE);
    EXPECT_EQ(music_playing, 1);

    // A player's F3 survives switching windows, and is what is written at exit.
    jx_snd_effects_toggle();
    message(WM_ACTIVATE, WA_INACTIVE);
    message(WM_ACTIVATE, WA_CLICKACTIVE);
    message(WM_SYSCOMMAND, SC_MINIMIZE);
    message(WM_SYSCOMMAND, SC_RESTORE);
    EXPECT_EQ(effects_on, 0);
    EXPECT_EQ(effects_volume, -2);
    jx_snd_deinit();
    EXPECT_EQ(written("SoundEffects"), 0);
}

// A running game's music_playing takes the activation state known at start.
TEST_F(SoundTest, StartTakesTheActivationState) {
    message(WM_ACTIVATE, WA_INACTIVE);
    music_playing = 1;
    ASSERT_EQ(start_sound(), 1);
    EXPECT_EQ(music_playing, 0);
}

// One row per device step: the alert, both volumes -1, start's result, and
// nothing left open.
TEST_F(SoundTest, DeviceFailures) {
    struct ROW {
        const char *step;
        const char *text;
        int result;
    } rows[] = {
        {"open", nullptr, 0},
        {"cooperative", "SetCooperativeLevel failed", 0},
        {"caps", "Get Sound Device description failed", 0},
        {"primary_create", "CreatePrimarySoundBuffer failed", 0},
        {"no rate", "CreatePrimarySoundBuffer failed", 0},
    };
    for (const ROW &r : rows) {
        SCOPED_TRACE(r.step);
        jx_plat_audio_fake_reset();
        if (std::string(r.step) == "no rate")
            jx_plat_audio_fake()->accepted_rates[0] = 0;
        else
            jx_plat_audio_fake_fail(r.step);
        boxes->messages.clear();
        music_volume = 75, effects_volume = 75;
        EXPECT_EQ(start_sound(), r.result);
        EXPECT_EQ(music_volume, -1);
        EXPECT_EQ(effects_volume, -1);
        if (r.text) {
            ASSERT_EQ(boxes->messages.size(), 1u);
            EXPECT_EQ(boxes->messages[0].text, r.text);
            EXPECT_EQ(boxes->messages[0].caption, "Terminating");
        } else {
            EXPECT_TRUE(boxes->messages.empty());
        }
        EXPECT_EQ(jx_plat_audio_fake()->open, 0);  // a partial device is released at once
        // Every later call fails quietly; the setters keep -1.
        EXPECT_EQ(jx_snd_effect_load("a.wav"), nullptr);
        EXPECT_EQ(jx_snd_music_toggle(), 0);
        jx_snd_effects_set_volume(50);
        EXPECT_EQ(effects_volume, -1);
        EXPECT_EQ(jx_snd_deinit(), 0);
        // No false "Not all memory was freed." from pools never made.
        EXPECT_TRUE(r.text == nullptr ? boxes->messages.empty() : boxes->messages.size() == 1u);
        EXPECT_EQ(count_music("stop"), 0);
        fake_music().calls.clear();
    }
}

// Without the stream buffer music is unavailable; effects go on.
TEST_F(SoundTest, NoStreamBufferMeansNoMusic) {
    jx_plat_audio_fake_fail("create");
    ASSERT_EQ(start_sound(), 1);
    EXPECT_TRUE(alerted("CreateSoundBuffer failed", "Terminating"));
    EXPECT_EQ(music_volume, -1);
    EXPECT_EQ(effects_volume, 75);
    EXPECT_EQ(jx_snd_music_toggle(), 0);
    jx_snd_music_set_volume(50);
    EXPECT_EQ(music_volume, -1);
    message(WM_ACTIVATE, WA_ACTIVE);  // no stream to play: nothing breaks
    write_wave("a.wav", WAVE_SPEC{});
    JX_SOUND *a = jx_snd_effect_load("a.wav");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(jx_snd_effect_play(a, 0, 0), 1);
    jx_snd_effect_free(a);
    jx_snd_deinit();
    EXPECT_EQ(written("DigitalMusic"), 1);  // the player's choice, not the -1
    EXPECT_EQ(written("MusicVolume"), 75);
}

TEST_F(SoundTest, MusicSideStillHoldingBlocksAtShutdown) {
    ASSERT_EQ(start_sound(), 1);
    fake_music().stop_result = 0;
    jx_snd_deinit();
    EXPECT_TRUE(alerted("Not all memory was freed.", "ERROR"));
}

// Shutdown: settings, then every music id, then the pools, then the device.
TEST_F(SoundTest, ShutdownOrder) {
    ASSERT_EQ(start_sound(), 1);
    fake_music().calls.clear();
    EXPECT_EQ(jx_snd_deinit(), 1);
    std::vector<std::string> expected{"forget"};
    for (int id = 1; id <= 10; ++id) expected.push_back("free " + std::to_string(id));
    expected.push_back("stop");
    EXPECT_EQ(fake_music().calls, expected);
    EXPECT_EQ(jx_plat_audio_fake()->open, 0);
    EXPECT_EQ(jx_plat_audio_fake_count("release"), 1);  // the stream buffer
    EXPECT_EQ(jx_snd_deinit(), 0);                      // safe twice
}

TEST_F(SoundTest, TimerRefillTakesTheMusicLock) {
    EXPECT_EQ(jx_snd_music_update(1), 0);  // before start
    ASSERT_EQ(start_sound(), 1);
    EXPECT_EQ(jx_snd_music_update(4), 1);
    EXPECT_EQ(fake_music().calls.back(), "update 4");
    EXPECT_EQ(jx_snd_music_free(0), 0);
    EXPECT_EQ(jx_snd_music_free(11), 0);
}

// The Sound popup of the game's menu.
TEST_F(SoundTest, MenuState) {
    ASSERT_EQ(start(), 1);
    write_settings("[Sound]\nInterpolation=5\nSoundEffects=0\n");
    JX_MENU *bar = menu_bar();
    ASSERT_NE(bar, nullptr);
    JX_MENU *popup = jx_plat_menu_sub(bar, 2);
    JX_MENU *quality = jx_plat_menu_sub(popup, 3);
    ASSERT_NE(quality, nullptr);
    ASSERT_EQ(start_sound(), 1);
    EXPECT_EQ(menu_state(bar, 2, MF_BYPOSITION) & MF_GRAYED, 0);
    EXPECT_TRUE(checked(popup, JX_CMD_MUSIC));
    EXPECT_FALSE(checked(popup, JX_CMD_EFFECTS));
    EXPECT_TRUE(checked(quality, JX_CMD_QUALITY_LOW));
    EXPECT_FALSE(checked(quality, JX_CMD_QUALITY_MEDIUM));

    message(WM_KEYDOWN, VK_F2);
    message(WM_COMMAND, JX_CMD_EFFECTS);
    message(WM_COMMAND, JX_CMD_QUALITY_HIGH);
    EXPECT_FALSE(checked(popup, JX_CMD_MUSIC));
    EXPECT_TRUE(checked(popup, JX_CMD_EFFECTS));
    EXPECT_FALSE(checked(quality, JX_CMD_QUALITY_LOW));
    EXPECT_TRUE(checked(quality, JX_CMD_QUALITY_HIGH));
    jx_snd_deinit();

    // After a failed start the popup stays greyed.
    jx_plat_audio_fake_fail("caps");
    EXPECT_EQ(start_sound(), 0);
    EXPECT_NE(menu_state(bar, 2, MF_BYPOSITION) & MF_GRAYED, 0);
}

// Allocation failures of the lists: the alert, the volume that becomes -1,
// start's result, and no false alert at shutdown.
class SoundAllocTest : public SoundTest {
protected:
    void SetUp() override {
        passthrough = true;
        SoundTest::SetUp();
    }
};

namespace {
// Fails the `g_fail_size`-byte allocation that follows the DAM buffer's.
uint32_t g_fail_size;
bool g_after_dam;
int fail_after_dam(size_t bytes) {
    if (bytes == jx_snd_stream_bytes() && bytes >= 176400) g_after_dam = true;
    if (g_after_dam && bytes == g_fail_size) {
        g_after_dam = false;
        return 0;
    }
    return 1;
}
}  // namespace

TEST_F(SoundAllocTest, ListFailures) {
    struct ROW {
        uint32_t size;
        const char *text, *caption;
        int32_t music_volume, effects_volume;
    } rows[] = {
        {10 * sizeof(JX_SOUND *), "Sound effect buffer allocation error", "Sound Effects Disabled", -1, -1},
        {10 * sizeof(int32_t), "Sound effect volume buffer allocation error", "Sound Effects Disabled", -1, -1},
        {10 * sizeof(JX_SND_MODULE), "Module list array allocation error", "Music Disabled", -1, 75},
    };
    for (const ROW &r : rows) {
        SCOPED_TRACE(r.text);
        boxes->messages.clear();
        g_fail_size = r.size;
        g_after_dam = false;
        jx_mem_debug_set_alloc_hook(fail_after_dam);
        int32_t live = live_blocks();
        EXPECT_EQ(start_sound(), 1);
        jx_mem_debug_set_alloc_hook(nullptr);
        ASSERT_EQ(boxes->messages.size(), 1u);
        EXPECT_EQ(boxes->messages[0].text, r.text);
        EXPECT_EQ(boxes->messages[0].caption, r.caption);
        EXPECT_EQ(music_volume, r.music_volume);
        EXPECT_EQ(effects_volume, r.effects_volume);
        EXPECT_EQ(jx_snd_music_toggle(), 0);
        if (r.effects_volume == -1) {
            EXPECT_EQ(jx_snd_effects_toggle(), 0);
        }
        EXPECT_EQ(jx_snd_deinit(), 1);
        EXPECT_EQ(boxes->messages.size(), 1u);
        EXPECT_EQ(live_blocks(), live);
    }
}

TEST_F(SoundAllocTest, NoDamBufferMeansNoMusic) {
    g_fail_size = 176400;
    jx_mem_debug_set_alloc_hook([](size_t bytes) { return bytes == g_fail_size ? 0 : 1; });
    ASSERT_EQ(start_sound(), 1);
    jx_mem_debug_set_alloc_hook(nullptr);
    EXPECT_EQ(jx_snd_dam_buffer(), nullptr);
    EXPECT_EQ(music_volume, -1);
    EXPECT_EQ(effects_volume, 75);
    EXPECT_EQ(jx_snd_music_toggle(), 0);
}
