// The sound tests' fixture (see sound_fixture.h).
#include "sound/sound_fixture.h"

#include <cstdio>

#include "engine/core/jx_io.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_mem_debug.h"

namespace {

// Stands in for the music side and builds WAVE files as byte strings, around a sound manager that
// each test starts itself. The m_ functions, reached through k_hooks, log commands as text in
// g_music and answer from its fields; tests script and read that same object through fake_music().
// SetUp clears it before installing the hooks, and TearDown shuts sound down before removing them.
FAKE_MUSIC g_music;

// Lowest byte first, dropping whatever lies above the requested count: le(22050, 2) gives 0x22,
// 0x56.
std::string le(uint64_t value, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += char((value >> (8 * i)) & 0xFF);
    return s;
}

int m_start(const JX_SND_OUTPUT_FORMAT *f) {
    g_music.calls.push_back("start " + std::to_string(f->highest_rate));
    return 1;
}
int m_stop() {
    g_music.calls.push_back("stop");
    return g_music.stop_result;
}
// The three queries leave no entry in the log, so however often they are polled, tests see only
// commands.
int32_t m_current() { return g_music.current; }
void m_forget() {
    g_music.calls.push_back("forget");
    g_music.current = 0;
}
int32_t m_last() { return g_music.last; }
int m_is_module(int32_t) { return g_music.module; }
void m_pause(int32_t id, int resume) {
    g_music.calls.push_back("pause " + std::to_string(id) + " " + std::to_string(resume));
}
int m_play(int32_t id) {
    g_music.calls.push_back("play " + std::to_string(id));
    g_music.current = id;
    return 1;
}
void m_set_volume(int32_t id, int32_t volume, int32_t master) {
    g_music.calls.push_back("volume " + std::to_string(id) + " " + std::to_string(volume) + " " +
                            std::to_string(master));
}
void m_set_format(int32_t id, uint8_t format) {
    g_music.calls.push_back("format " + std::to_string(id) + " " + std::to_string(format));
}
int m_update(int32_t id) {
    g_music.calls.push_back("update " + std::to_string(id));
    return 1;
}
int m_free(int32_t id) {
    g_music.calls.push_back("free " + std::to_string(id));
    return 1;
}

const JX_SND_MUSIC_HOOKS k_hooks = {
    .start = m_start,
    .stop = m_stop,
    .current = m_current,
    .forget = m_forget,
    .last = m_last,
    .is_module = m_is_module,
    .pause = m_pause,
    .play = m_play,
    .set_volume = m_set_volume,
    .set_format = m_set_format,
    .update = m_update,
    .free = m_free,
};

}  // namespace

FAKE_MUSIC &fake_music() { return g_music; }

int count_music(const std::string &prefix) {
    int n = 0;
    // rfind from position 0 matches only at the start of an entry; "play 1" therefore also counts
    // "play 12".
    for (const std::string &c : g_music.calls) n += c.rfind(prefix, 0) == 0;
    return n;
}

std::string riff_chunk(const std::string &id, const std::string &body) { return id + le(body.size(), 4) + body; }

std::string make_wave(const WAVE_SPEC &s) {
    // Two 16-bit channels compute to 4; an explicit value also feeds the byte rate, so the two
    // fields agree.
    uint16_t align = s.block_align >= 0 ? uint16_t(s.block_align) : uint16_t(s.channels * s.bits / 8);
    std::string fmt = le(s.tag, 2) + le(s.channels, 2) + le(s.rate, 4) + le(uint64_t(s.rate) * align, 4) +
                      le(align, 2) + le(s.bits, 2);
    // A size below 16 changes only the stored size, as the 16 bytes are still written.
    if (s.fmt_size > 16) fmt += std::string(s.fmt_size - 16, '\0');
    std::string pcm;
    for (uint32_t i = 0; i < s.frames; ++i)
        for (uint16_t c = 0; c < s.channels; ++c)
            pcm += s.bits == 8 ? le(uint8_t(s.dc + 128), 1) : le(uint16_t(int16_t(s.dc)), 2);
    // An explicit data_size alters this field alone; the RIFF size below still counts the real
    // bytes.
    std::string data = "data" + le(s.data_size >= 0 ? uint64_t(s.data_size) : pcm.size(), 4) + pcm;
    std::string body = "WAVE" + s.before_fmt + "fmt " + le(s.fmt_size, 4) + fmt + s.before_data + data;
    return "RIFF" + le(body.size(), 4) + body;
}

void SoundTest::SetUp() {
    saved_passthrough = jx_mem_debug_passthrough();
    // Switched before the base SetUp and restored after the base TearDown, so one mode covers the
    // base fixture's whole life. A derived class must set its flags before calling this SetUp.
    if (passthrough) jx_mem_debug_set_passthrough(1);
    DisplayTest::SetUp();
    boxes = new JX_MESSAGE_RECORDER();
    g_music = FAKE_MUSIC{};
    jx_snd_music_hooks_set(&k_hooks);
    jx_plat_audio_fake_reset();
    if (use_fake_audio) jx_plat_audio_use(jx_plat_audio_fake_table());
    // The record holds addresses of the fixture's own atomics, so tests see what the sound code
    // stores, such as -1 volumes after a failed start.
    sound =
        JX_SND_CONFIG{0, &music_playing, &music_on, &effects_on, &music_volume, &effects_volume, &music_quality, 2, 3};
}

void SoundTest::TearDown() {
    // Runs while hooks and audio table are still installed, so shutdown calls reach them; a test
    // may already have shut down itself.
    jx_snd_deinit();
    jx_snd_music_hooks_set(nullptr);
    jx_plat_audio_use(nullptr);
    jx_plat_audio_fake_reset();
    delete boxes;
    boxes = nullptr;
    jx_mem_debug_set_alloc_hook(nullptr);
    DisplayTest::TearDown();
    jx_mem_debug_set_passthrough(saved_passthrough);
}

int SoundTest::start_sound() { return jx_snd_init(&sound); }

void SoundTest::write_wave(const std::string &name, const WAVE_SPEC &spec) {
    ASSERT_TRUE(jx_test_write_file(dir->path, name, make_wave(spec)));
}

int32_t SoundTest::written(const char *key) {
    int32_t value = 0;
    const char *path = jx_io_get_settings_path();
    if (!path || !jx_io_ini_get_int("Sound", key, &value, path)) return -999;
    return value;
}

int32_t SoundTest::live_blocks() {
    JX_MEM_STATS stats{};
    jx_mem_debug_stats(&stats);
    return stats.live_count;
}

bool SoundTest::alerted(const std::string &text, const std::string &caption) {
    for (const JX_RECORDED_MESSAGE &m : boxes->messages)
        if (m.text == text && m.caption == caption) return true;
    return false;
}
