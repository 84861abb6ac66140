// Fixture of the sound tests: the display tests' fixture (engine core in a
// temporary current folder, the settings file in its U3 folder, the window,
// event, clock and message-box fakes) plus the audio fake, the game's
// sound variables and record, a music side that records what it is asked,
// every jx_dsp_message recorded, and WAVE files made in code.
#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "display/display_fixture.h"
#include "engine/sound/jx_sound.h"
#include "platform/plat_audio.h"
#include "support/message_recorder.h"

// What the recording music side was asked, in order ("play 3", "pause 1 0",
// "volume 1 50 65536", "format 1 23", "free 4", "stop", ...), and what it
// answers.
struct FAKE_MUSIC {
    std::vector<std::string> calls;
    int32_t current = 0;
    int32_t last = 0;
    int module = 1;       // the current track is a module song
    int stop_result = 1;  // 0: a pool still held blocks
};
FAKE_MUSIC &fake_music();
int count_music(const std::string &prefix);

// A PCM WAVE file's bytes. `frames` frames of `channels` x `bits`; sample i of
// channel c is value(i, c) (8-bit values are stored + 128).
struct WAVE_SPEC {
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint16_t bits = 16;
    uint32_t rate = 22050;
    uint32_t frames = 100;
    uint32_t fmt_size = 16;        // 18 adds a cbSize of 0
    int32_t block_align = -1;      // -1: computed
    std::string before_fmt = "";   // a whole chunk put before "fmt "
    std::string before_data = "";  // a whole chunk put between "fmt " and "data"
    int64_t data_size = -1;        // -1: the real size
    int32_t dc = 1000;             // every sample's value
};
std::string make_wave(const WAVE_SPEC &spec);
// A chunk: four-character id, little-endian size, body.
std::string riff_chunk(const std::string &id, const std::string &body);

class SoundTest : public DisplayTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // jx_snd_init with the game's record; its result.
    int start_sound();
    // Writes a WAVE file into the current folder.
    void write_wave(const std::string &name, const WAVE_SPEC &spec);
    // The window procedure's sound part.
    int message(uint32_t msg, uintptr_t wparam = 0) { return jx_snd_window_message(nullptr, msg, wparam, 0); }
    // The settings file's [Sound] key after shutdown; -999 when missing.
    int32_t written(const char *key);
    // Live tracked blocks now.
    int32_t live_blocks();
    JX_AUDIO_FAKE_BUFFER *fake(JX_SOUND *effect) { return jx_plat_audio_fake_buffer(effect->buffer); }
    bool alerted(const std::string &text, const std::string &caption);

    bool use_fake_audio = true;
    bool passthrough = false;  // blocks from the C library (for the allocation hook)
    int saved_passthrough = 0;
    std::atomic<int32_t> music_playing{0}, music_on{1}, effects_on{1}, music_volume{75}, effects_volume{75},
        music_quality{4};
    JX_SND_CONFIG sound{};
    JX_MESSAGE_RECORDER *boxes = nullptr;
};
