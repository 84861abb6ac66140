// Sound manager: device, settings, Sound menu, keys and activation (see jx_sound.h).
#include "engine/sound/jx_sound.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "engine/core/jx_io.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_message.h"
#include "engine/display/jx_display.h"
#include "engine/display/jx_language.h"
#include "engine/sound/snd_internal.h"
#include "platform/plat_menu.h"

// The "Sound" message table: a report's code is its row.
static const char *const k_messages[] = {
    "Could not create DirectSound Object",
    "Could not set cooperate level",
    "Could not release DirectSound Object",
    "Null sound",
    "Unable to set current position",
    "Play error",
    "Stop error",
    "No sound buffer",
    "Could not release sound buffer",
    "Could not set volume",
    "Unable to allocate sound",
    "Unable to load wave",
    "Could not unlock sound buffer",
    "Sound not lock sound buffer",
    "Could not create secondary buffer",
    "Could not create stream buffer",
    "Null pointer to DirectSoundObj",
    "Sound stack overflow",
    "Sound stack underflow",
    "Could not open wave file",
    "This file is not in RIFF format",
    "This file is not on WAVE format",
    "This file is not in MicroSoft PCM format",
    "This file contains an invalid data chunk",
    "Could not get channel status",
    "MP3 List file doesn't exists",
    "No MP3 files in the MP3 list file",
    "Could not set pan",
    nullptr,
};

namespace {

constexpr const char *SECTION = "Sound";
constexpr const char *TERMINATING = "Terminating";
constexpr uint32_t ONE_SECOND_BYTES = 176400;  // 16-bit stereo 44100 Hz, before start
// How long a refill waits for the music lock before it gives up and reports that nothing was
// refilled.
constexpr auto REFILL_WAIT = std::chrono::milliseconds(5000);

// The music side's defaults: no track is ever current, nothing to refill.
int no_start(const JX_SND_OUTPUT_FORMAT *) { return 1; }
// Returns 1 because jx_snd_deinit() takes 0 from the stop hook as memory left behind and shows an
// error box.
int no_stop() { return 1; }
// Serves as both the current and the last hook. Track ids start at 1, so 0 reads as "no track" and
// callers skip the calls that need one.
int32_t no_current() { return 0; }
void no_forget() {}
int no_is_module(int32_t) { return 0; }
void no_pause(int32_t, int) {}
int no_play(int32_t) { return 0; }
void no_set_volume(int32_t, int32_t, int32_t) {}
void no_set_format(int32_t, uint8_t) {}
int no_update(int32_t) { return 0; }
int no_free(int32_t) { return 0; }

const JX_SND_MUSIC_HOOKS k_no_music = {
    .start = no_start,
    .stop = no_stop,
    .current = no_current,
    .forget = no_forget,
    .last = no_current,
    .is_module = no_is_module,
    .pause = no_pause,
    .play = no_play,
    .set_volume = no_set_volume,
    .set_format = no_set_format,
    .update = no_update,
    .free = no_free,
};
// No member is ever null, so the hooks are called without a check. reset_state() leaves this table
// alone, so installed hooks survive a restart.
JX_SND_MUSIC_HOOKS g_music = k_no_music;

// The game may leave out any of its variables; a null one is skipped, so callers need not test
// each pointer.
void set_game(std::atomic<int32_t> *variable, int32_t value) {
    if (variable) variable->store(value);
}

// Overwrites the pointers without freeing anything, so blocks and the device must be released
// first, as jx_snd_deinit() does. The activation state and error_id are not touched here.
void reset_state() {
    g_snd.config = nullptr;
    g_snd.initialised.store(0);
    g_snd.music_on = g_snd.effects_on = 1;
    g_snd.music_volume = g_snd.effects_volume = 75;
    g_snd.interpolation = 4;
    g_snd.device = g_snd.primary = false;
    g_snd.stream = nullptr;
    g_snd.output = JX_SND_OUTPUT_FORMAT{16, 2, 44100, 44100};
    g_snd.stream_bytes = ONE_SECOND_BYTES;
    g_snd.segment_bytes = ONE_SECOND_BYTES / 10;
    g_snd.dam = nullptr;
    g_snd.music_started = g_snd.music_missing = g_snd.effects_missing = false;
    g_snd.effects = nullptr;
    g_snd.effect_volumes = nullptr;
    g_snd.effect_capacity = g_snd.effect_count = 0;
    g_snd.music_list = nullptr;
    g_snd.music_capacity = 0;
}

int32_t clamp_volume(int32_t v) { return v < 0 ? 0 : v > 100 ? 100 : v; }

void alert(const char *text, const char *caption) { jx_dsp_message(text, caption, MB_OK); }

// Returns a zeroed block, or null when the allocation fails. The zeroes matter: an effect slot
// holding null counts as free in effects_reapply(). The name is attached only when the config's
// debug flag is set.
void *named_block(uint32_t count, uint32_t size, const char *name) {
    void *block = jx_mem_calloc(count, size);
    if (block && g_snd.config && g_snd.config->debug) jx_mem_name(block, name);
    return block;
}

// ---- Settings ----

// The key's value, or `fallback` when it is missing: the file layer stores 0
// for a missing key, so the value is taken only when it was found.
int32_t ini_value(const char *key, int32_t fallback) {
    const char *path = jx_io_get_settings_path();
    int32_t value = 0;
    if (path && jx_io_ini_get_int(SECTION, key, &value, path)) return value;
    return fallback;
}

// Each setting comes from the file, else from the game's variable, else from the default. With no
// MusicVolume key and a game variable of 60, the music volume becomes 60. Needs g_snd.config set
// and initialised at 1, or the setters called here would refuse the values.
void ini_read() {
    JX_SND_CONFIG *c = g_snd.config;
    g_snd.music_on = ini_value("DigitalMusic", c->music_on ? c->music_on->load() : g_snd.music_on);
    set_game(c->music_on, g_snd.music_on);
    g_snd.effects_on = ini_value("SoundEffects", c->effects_on ? c->effects_on->load() : g_snd.effects_on);
    set_game(c->effects_on, g_snd.effects_on);
    g_snd.music_volume = ini_value("MusicVolume", c->music_volume ? c->music_volume->load() : g_snd.music_volume);
    // The setter switches music on when it is off, so it may be called only when the on/off
    // setting says on. Otherwise the game sees the switched-off marker while g_snd.music_volume
    // keeps the stored level for a later toggle.
    if (g_snd.music_on)
        jx_snd_music_set_volume(g_snd.music_volume);
    else
        set_game(c->music_volume, JX_SND_SWITCHED_OFF);
    g_snd.effects_volume =
        ini_value("SoundVolume", c->effects_volume ? c->effects_volume->load() : g_snd.effects_volume);
    if (g_snd.effects_on)
        jx_snd_effects_set_volume(g_snd.effects_volume);
    else
        set_game(c->effects_volume, JX_SND_SWITCHED_OFF);
    g_snd.interpolation = ini_value("Interpolation", c->music_quality ? c->music_quality->load() : g_snd.interpolation);
    jx_snd_set_interpolation(g_snd.interpolation);
}

// Saves the levels held in g_snd, not the game's variables: those may hold the switched-off or
// unavailable marker, and saving a marker would lose the player's real volume.
void ini_write() {
    const char *path = jx_io_get_settings_path();
    if (!path) return;
    jx_io_ini_write_int(SECTION, "DigitalMusic", g_snd.music_on ? 1 : 0, path);
    jx_io_ini_write_int(SECTION, "SoundEffects", g_snd.effects_on ? 1 : 0, path);
    jx_io_ini_write_int(SECTION, "MusicVolume", g_snd.music_volume, path);
    jx_io_ini_write_int(SECTION, "SoundVolume", g_snd.effects_volume, path);
    jx_io_ini_write_int(SECTION, "Interpolation", g_snd.interpolation, path);
}

// ---- The Sound menu ----

// The main window's menu (the display module keeps it while full screen
// takes it off the window) and its popups are looked up at every use: the
// display module rebuilds the menu when the language changes, and a kept
// handle would then point at a destroyed menu.
JX_MENU *menu_bar() {
    if (!g_snd.config || g_snd.config->sound_menu_pos == 0) return nullptr;
    return jx_dsp_menu();
}

JX_MENU *sound_popup() { return jx_plat_menu_sub(menu_bar(), int(g_snd.config ? g_snd.config->sound_menu_pos : 0)); }

void check(JX_MENU *menu, uint32_t id, bool on) {
    jx_plat_menu_check(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

// Sets the check marks from g_snd, so it has to run after the state has changed. A quality
// position of 0 means there is no quality popup, and only the music and effects marks are updated.
void menu_update() {
    JX_MENU *sound = sound_popup();
    if (!sound) return;
    check(sound, JX_CMD_MUSIC, g_snd.music_on != 0);
    check(sound, JX_CMD_EFFECTS, g_snd.effects_on != 0);
    if (g_snd.config->quality_menu_pos == 0) return;
    JX_MENU *quality = jx_plat_menu_sub(sound, int(g_snd.config->quality_menu_pos));
    if (!quality) return;
    check(quality, JX_CMD_QUALITY_LOW, g_snd.interpolation == 0);
    check(quality, JX_CMD_QUALITY_MEDIUM, g_snd.interpolation == 4);
    check(quality, JX_CMD_QUALITY_HIGH, g_snd.interpolation == 8);
}

void sound_popup_enable(bool on) {
    JX_MENU *bar = menu_bar();
    if (!bar) return;
    // The popup itself is greyed through its position on the bar, unlike the items in check(),
    // which are found by command id.
    jx_plat_menu_enable(bar, g_snd.config->sound_menu_pos, MF_BYPOSITION | (on ? MF_ENABLED : MF_DISABLED | MF_GRAYED));
}

// ---- The device ----

// One second of looping stream in the output format.
int create_buffer(JX_AUDIO_BUFFER *buffer) {
    if (!g_snd.device) {
        alert("m_pDirectSoundObj is NULL in create_buffer()", TERMINATING);
        return 0;
    }
    // Uses the negotiated highest rate, so negotiate_rate() must have run before. The buffer's
    // size is the format's bytes per second, which is what makes it one second long.
    JX_AUDIO_FORMAT f = jx_plat_audio_pcm(g_snd.output.highest_rate, g_snd.output.bits, g_snd.output.channels);
    *buffer = jx_plat_audio()->buffer_create(&f, f.bytes_per_second, JX_AUDIO_BUFFER_STREAM);
    if (!*buffer) {
        alert("CreateSoundBuffer failed", TERMINATING);
        return 0;
    }
    return 1;
}

// The highest of 44100, 22050 and 11025 that the primary buffer accepts; 0
// when none is.
uint32_t negotiate_rate() {
    const JX_PLAT_AUDIO *audio = jx_plat_audio();
    g_snd.output.lowest_rate = 100000;
    g_snd.output.highest_rate = 100;
    for (uint32_t rate = 44100; rate >= 11025; rate /= 2) {
        JX_AUDIO_FORMAT f = jx_plat_audio_pcm(rate, g_snd.output.bits, g_snd.output.channels);
        if (!audio->primary_set_format(&f)) continue;
        if (rate < g_snd.output.lowest_rate) g_snd.output.lowest_rate = rate;
        if (rate > g_snd.output.highest_rate) g_snd.output.highest_rate = rate;
    }
    return g_snd.output.highest_rate == 100 ? 0 : g_snd.output.highest_rate;
}

// Releases in the reverse order of creation: stream, primary buffer, device. The flags and the
// null stream pointer tell how far opening got, so it can run after a failure at any step, and a
// second call does nothing.
void release_device() {
    const JX_PLAT_AUDIO *audio = jx_plat_audio();
    if (g_snd.stream) {
        audio->buffer_stop(g_snd.stream);
        audio->buffer_release(g_snd.stream);
        g_snd.stream = nullptr;
    }
    if (g_snd.primary) audio->primary_release();
    if (g_snd.device) audio->close();
    g_snd.primary = g_snd.device = false;
}

// A device step failed: sound is unavailable for the run.
int device_failed(const char *text) {
    if (text) alert(text, TERMINATING);
    set_game(g_snd.config->music_volume, JX_SND_UNAVAILABLE);
    set_game(g_snd.config->effects_volume, JX_SND_UNAVAILABLE);
    release_device();
    return 0;
}

int open_device() {
    const JX_PLAT_AUDIO *audio = jx_plat_audio();
    if (!audio->open()) return device_failed(nullptr);
    // Recorded at once, because each later failure goes through release_device(), which closes the
    // device only when this flag is set. The primary flag below works the same way.
    g_snd.device = true;
    if (!audio->set_cooperative(jx_dsp_main_window())) return device_failed("SetCooperativeLevel failed");
    uint32_t caps = 0;
    if (!audio->get_caps(&caps)) return device_failed("Get Sound Device description failed");
    // Bits and channels must be settled before the rates are tried, since every format offered in
    // negotiate_rate() is built from them.
    g_snd.output.bits = (caps & JX_AUDIO_CAPS_PRIMARY_16BIT) ? 16 : 8;
    g_snd.output.channels = (caps & JX_AUDIO_CAPS_PRIMARY_STEREO) ? 2 : 1;
    if (!audio->primary_create()) return device_failed("CreatePrimarySoundBuffer failed");
    g_snd.primary = true;
    // A primary buffer that takes none of the rates is as good as none.
    uint32_t rate = negotiate_rate();
    if (rate == 0) return device_failed("CreatePrimarySoundBuffer failed");
    // The negotiation offers falling rates and so leaves the primary buffer at the lowest one it
    // accepted. The chosen highest rate has to be set again before playing.
    JX_AUDIO_FORMAT f = jx_plat_audio_pcm(rate, g_snd.output.bits, g_snd.output.channels);
    audio->primary_set_format(&f);
    audio->primary_play();
    return 1;
}

// The effect arrays and the music list; a missing one makes its kind of
// sound unavailable.
void make_lists() {
    g_snd.effects =
        static_cast<JX_SOUND **>(named_block(JX_SND_EFFECT_LIST_STEP, sizeof(JX_SOUND *), "Sound Effect Array"));
    if (!g_snd.effects) {
        alert("Sound effect buffer allocation error", "Sound Effects Disabled");
        g_snd.effects_missing = g_snd.music_missing = true;
        return;
    }
    g_snd.effect_volumes =
        static_cast<int32_t *>(named_block(JX_SND_EFFECT_LIST_STEP, sizeof(int32_t), "Sound Effect Volume Array"));
    if (!g_snd.effect_volumes) {
        alert("Sound effect volume buffer allocation error", "Sound Effects Disabled");
        g_snd.effects_missing = g_snd.music_missing = true;
        return;
    }
    // Set only once both arrays exist. A capacity of 0 keeps effects_reapply() away from null
    // arrays, both before this point and after a failure.
    g_snd.effect_capacity = JX_SND_EFFECT_LIST_STEP;
    g_snd.music_list =
        static_cast<JX_SND_MODULE *>(named_block(JX_SND_MUSIC_LIST_SIZE, sizeof(JX_SND_MODULE), "Module Type Array"));
    if (!g_snd.music_list) {
        alert("Module list array allocation error", "Music Disabled");
        g_snd.music_missing = true;
        return;
    }
    g_snd.music_capacity = JX_SND_MUSIC_LIST_SIZE;
}

// Takes the pointer by reference so that the caller's own copy becomes null and a second call
// frees nothing.
template <typename T>
void free_block(T *&block) {
    if (block) jx_mem_free(block);
    block = nullptr;
}

// Music can neither load nor play: its volume reads -1.
bool music_unavailable() {
    if (!g_snd.music_missing) return false;
    set_game(g_snd.config->music_volume, JX_SND_UNAVAILABLE);
    return true;
}

// The setter and the toggle ask this first. Besides answering, it writes the unavailable marker
// again, so the game's variable shows it after a refused request too.
bool effects_unavailable() {
    if (!g_snd.effects_missing) return false;
    set_game(g_snd.config->effects_volume, JX_SND_UNAVAILABLE);
    return true;
}

// Hands each loaded effect its own stored volume again after the overall volume or the switch has
// changed. Slots may have gaps, so it skips nulls and stops once effect_count effects were seen;
// that count must match the slots in use or the last ones are missed.
void effects_reapply() {
    uint32_t seen = 0;
    for (uint32_t i = 0; i < g_snd.effect_capacity && seen < g_snd.effect_count; ++i) {
        if (!g_snd.effects[i]) continue;
        jx_snd_effect_set_volume(g_snd.effects[i], g_snd.effect_volumes[i]);
        ++seen;
    }
}

void stream_play(bool on) {
    if (!g_snd.stream) return;
    if (on)
        jx_plat_audio()->buffer_play(g_snd.stream, JX_AUDIO_PLAY_LOOPING);
    else
        jx_plat_audio()->buffer_stop(g_snd.stream);
}

// Coming back: the stream plays on where it stood. The effects' volumes are
// applied again only while effects are on: a player's F3 is never undone by
// switching windows.
void window_back(int32_t state) {
    // Stored even when sound has not been started, so that a later jx_snd_init() knows whether the
    // window is active. The game's music_playing variable receives the same state value.
    g_snd.active = state;
    if (g_snd.config) set_game(g_snd.config->music_playing, state);
    stream_play(true);
    if (g_snd.initialised.load() && g_snd.effects_on) jx_snd_effects_set_volume(g_snd.effects_volume);
}

// Only the stream is stopped. The music switch, the effects switch and both volumes stay as they
// are, so window_back() has nothing to restore but playback and effect volumes.
void window_away() {
    g_snd.active = 0;
    if (g_snd.config) set_game(g_snd.config->music_playing, 0);
    stream_play(false);
}

void on_command(uint32_t id) {
    switch (id) {
        case JX_CMD_MUSIC: jx_snd_music_toggle(); break;
        case JX_CMD_EFFECTS: jx_snd_effects_toggle(); break;
        case JX_CMD_QUALITY_LOW: jx_snd_set_interpolation(0); break;
        case JX_CMD_QUALITY_MEDIUM: jx_snd_set_interpolation(4); break;
        case JX_CMD_QUALITY_HIGH: jx_snd_set_interpolation(8); break;
        default: break;
    }
}

}  // namespace

// Must stay above g_snd_defaults: initialisers within one source file run from top to bottom, and
// that one writes into this object.
SND_STATE g_snd;
// Before the first start the views read the values of a 16-bit stereo
// 44100 Hz device (one second of stream: 176400 bytes), and reports (of the
// effect stop and free, which work without a start) name no module.
[[maybe_unused]] static const bool g_snd_defaults = (reset_state(), g_snd.error_id = -1, true);

// A function-local static is built on the first call, so no other file's start-up code can meet a
// lock that does not exist yet.
std::timed_mutex &snd_music_lock() {
    static std::timed_mutex lock;
    return lock;
}

// Polls try_lock rather than calling try_lock_for: that one waits in
// pthread_mutex_clocklock, which GCC 12's ThreadSanitizer does not see, so
// every unlock after it was reported as the unlock of a free mutex. A refill
// that waits a millisecond longer costs nothing.
bool snd_music_lock_wait(std::chrono::milliseconds limit) {
    std::timed_mutex &lock = snd_music_lock();
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!lock.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The code is a row number of k_messages, counted from 0: 3 reports "Null sound". Adding a row
// anywhere but at the end shifts the codes after it. It returns 0 so that a failing function can
// return the call itself, and it works without a config, with debug taken as 0.
int snd_raise(int32_t code) {
    JX_MODULE_CONFIG debug{g_snd.config ? g_snd.config->debug : 0};
    jx_error_raise(&debug, g_snd.error_id, code);
    return 0;
}

// ---- Start and shutdown ----

int jx_snd_init(JX_SND_CONFIG *config) {
    if (!config) return 0;
    // A second start shuts the first one down, which writes its settings to the file before
    // ini_read() below reads them.
    if (g_snd.config) jx_snd_deinit();
    int32_t active = g_snd.active;
    reset_state();
    g_snd.active = active;
    snd_music_lock();  // made first, whatever fails later
    g_snd.config = config;
    g_snd.error_id = jx_error_add_module("Sound", k_messages);
    // A game variable that asks for music gets the window's activation state instead of its own
    // value; a 0 is left as it is.
    if (config->music_playing && config->music_playing->load() != 0) config->music_playing->store(g_snd.active);

    // The setters work while the settings are read, and only then.
    g_snd.initialised.store(1);
    ini_read();
    // Back to 0 until the device and buffers exist, so that F2, F3 and the menu commands have no
    // effect if the start stops halfway.
    g_snd.initialised.store(0);

    menu_update();
    // Greyed until the device has opened; after a failed start it stays that way.
    sound_popup_enable(false);

    if (!open_device()) return 0;
    // The result is not needed here: a failure leaves the stream null, and music_missing picks
    // that up below.
    create_buffer(&g_snd.stream);
    g_snd.music_started = g_music.start(&g_snd.output) != 0;

    g_snd.stream_bytes = uint32_t(g_snd.output.bits / 8) * g_snd.output.channels * g_snd.output.highest_rate;
    g_snd.dam = static_cast<uint8_t *>(named_block(1, g_snd.stream_bytes, "DAM output buffer"));
    // A segment is a whole number of frames at every rate (11025 Hz 16-bit
    // would otherwise cut frames in half); the rest of the second is the tail.
    const uint32_t frame_bytes = uint32_t(g_snd.output.bits / 8) * g_snd.output.channels;
    // Dividing and multiplying by the frame size rounds down to whole frames. At 11025 Hz, 16-bit
    // stereo, the second has 44100 bytes, a tenth is 4410, and 4-byte frames give 4408; ten
    // segments leave a tail of 20 bytes. At 44100 Hz the tenth is 17640 and nothing is left over.
    g_snd.segment_bytes = frame_bytes ? g_snd.stream_bytes / 10 / frame_bytes * frame_bytes : 0;
    g_snd.music_missing = !g_snd.stream || !g_snd.dam;

    g_snd.initialised.store(1);
    sound_popup_enable(true);
    make_lists();
    // Called for their side effect: when something is missing they put the unavailable marker in
    // the game's volume variable. They must follow make_lists(), which can still set the flags.
    music_unavailable();
    effects_unavailable();
    return 1;
}

// Returns 1 only if a device was open. Without a config there is nothing to shut down and it
// returns 0, so calling it twice does no harm to the saved settings.
int jx_snd_deinit() {
    if (!g_snd.config) return 0;
    g_music.forget();
    // Has to come before reset_state(), which would put the defaults in place of the player's
    // settings.
    ini_write();
    // Tracks first: a loaded song still holds blocks of the pools below.
    if (g_snd.music_list) {
        for (uint32_t id = 1; id <= g_snd.music_capacity; ++id) jx_snd_music_free(int32_t(id));
        free_block(g_snd.music_list);
    }
    if (g_snd.music_started && !g_music.stop()) alert("Not all memory was freed.", "ERROR");
    free_block(g_snd.dam);
    // Runs while the effect arrays still exist; they are freed straight after.
    snd_effects_orphan();
    free_block(g_snd.effects);
    free_block(g_snd.effect_volumes);
    // Noted now because release_device() clears the flag that the return value depends on.
    bool released = g_snd.device;
    release_device();
    int32_t active = g_snd.active;
    reset_state();
    g_snd.active = active;
    return released ? 1 : 0;
}

// ---- Messages ----

int jx_snd_window_message(JX_HWND, uint32_t message, uintptr_t wparam, intptr_t) {
    switch (message) {
        case WM_COMMAND: on_command(uint32_t(wparam & 0xFFFF)); break;
        case WM_KEYDOWN:
            if (!g_snd.initialised.load()) break;
            if (wparam == VK_F2)
                jx_snd_music_toggle();
            else if (wparam == VK_F3)
                jx_snd_effects_toggle();
            break;
        case WM_ACTIVATE: {
            // The low word is the state; the high word is the minimised flag.
            int32_t state = int32_t(wparam & 0xFFFF);
            if (state == 0)
                window_away();
            else
                window_back(state);
            break;
        }
        case WM_SYSCOMMAND:
            // The low four bits are the system's own.
            switch (wparam & 0xFFF0) {
                case SC_MINIMIZE:
                    // Minimising can also bring a WM_ACTIVATE. The test on the active state here,
                    // and its opposite for restore and move, keeps the stream from being stopped
                    // or started twice for one change.
                    if (g_snd.active) window_away();
                    break;
                case SC_RESTORE:
                case SC_MOVE:  // 0xF012, a move by the caption, once masked
                    if (!g_snd.active) window_back(1);
                    break;
                default: break;
            }
            break;
        default: break;
    }
    return 1;
}

// ---- Setters and toggles ----

void jx_snd_music_set_volume(int32_t volume) {
    if (!g_snd.config) return;
    if (!g_snd.initialised.load()) {
        set_game(g_snd.config->music_volume, JX_SND_UNAVAILABLE);
        return;
    }
    if (music_unavailable()) return;
    // The toggle calls this function again with the old volume, and the call then goes on with the
    // new one. It ends after one level because the toggle sets music_on before calling back;
    // setting it later would recurse without end.
    if (!g_snd.music_on) jx_snd_music_toggle();
    g_snd.music_volume = clamp_volume(volume);
    set_game(g_snd.config->music_volume, g_snd.music_volume);
    int32_t current = g_music.current();
    if (current) g_music.set_volume(current, g_snd.music_volume, jx_snd_master_volume(g_snd.music_volume));
}

// Same pattern as the music setter, including the one-level call through the toggle. The new
// volume is stored before effects_reapply(), so that the effects are set again with the new level
// already in place.
void jx_snd_effects_set_volume(int32_t volume) {
    if (!g_snd.config) return;
    if (!g_snd.initialised.load()) {
        set_game(g_snd.config->effects_volume, JX_SND_UNAVAILABLE);
        return;
    }
    if (effects_unavailable()) return;
    if (!g_snd.effects_on) jx_snd_effects_toggle();
    g_snd.effects_volume = clamp_volume(volume);
    effects_reapply();
    set_game(g_snd.config->effects_volume, g_snd.effects_volume);
}

// Returns the new switch state, but also 0 when sound is not started or music is unavailable, so a
// 0 alone does not tell that music was switched off.
int jx_snd_music_toggle() {
    if (!g_snd.initialised.load() || music_unavailable()) return 0;
    g_snd.music_on = !g_snd.music_on;
    int32_t current = g_music.current();
    // Switching on continues the current track if there is one, else plays the last one if there
    // was any. The pause hook takes 1 to go on and 0 to hold.
    if (g_snd.music_on) {
        if (current)
            g_music.pause(current, 1);
        else if (int32_t last = g_music.last())
            g_music.play(last);
        jx_snd_music_set_volume(g_snd.music_volume);
    } else {
        if (current) g_music.pause(current, 0);
        // Only the game's variable gets the marker; g_snd.music_volume keeps the level that the
        // next switch-on applies.
        set_game(g_snd.config->music_volume, JX_SND_SWITCHED_OFF);
    }
    menu_update();
    set_game(g_snd.config->music_on, g_snd.music_on);
    return g_snd.music_on;
}

int jx_snd_effects_toggle() {
    if (!g_snd.initialised.load() || effects_unavailable()) return 0;
    g_snd.effects_on = !g_snd.effects_on;
    if (g_snd.effects_on)
        jx_snd_effects_set_volume(g_snd.effects_volume);
    else
        set_game(g_snd.config->effects_volume, JX_SND_SWITCHED_OFF);
    // Needed for switching off, where the volume setter is not called; the effects have to be gone
    // through again after effects_on has changed.
    effects_reapply();
    menu_update();
    set_game(g_snd.config->effects_on, g_snd.effects_on);
    return g_snd.effects_on;
}

// Accepts 0, 4 and 8, the values the quality menu can show; anything else, such as 5 from an
// edited settings file, becomes 0. Only a current module track gets the new format byte, and only
// while music is on.
void jx_snd_set_interpolation(int32_t value) {
    if (!g_snd.initialised.load()) return;
    if (value != 0 && value != 4 && value != 8) value = 0;
    g_snd.interpolation = value;
    set_game(g_snd.config->music_quality, value);
    int32_t current = g_music.current();
    if (g_snd.music_on && current && g_music.is_module(current))
        g_music.set_format(current, jx_snd_format_byte(g_snd.output.bits, g_snd.output.channels, value));
    menu_update();
}

// ---- Music entry points ----

int jx_snd_music_update(int32_t music_id) {
    if (!g_snd.initialised.load()) return 0;
    if (!snd_music_lock_wait(REFILL_WAIT)) return 0;
    int refilled = g_music.update(music_id);
    snd_music_lock().unlock();
    return refilled;
}

// Tests the list rather than initialised, since the id range is only known while the list exists.
// Unlike a refill it waits for the lock without a limit, so a track is never freed in the middle
// of jx_snd_music_update().
int jx_snd_music_free(int32_t music_id) {
    if (!g_snd.music_list || music_id < 1 || uint32_t(music_id) > g_snd.music_capacity) return 0;
    std::lock_guard<std::timed_mutex> hold(snd_music_lock());
    return g_music.free(music_id);
}

// Starts from the defaults, so a null member, or a null table, falls back to doing nothing rather
// than to the hook set before. The pointers are copied, and the caller's table need not outlive
// the call.
void jx_snd_music_hooks_set(const JX_SND_MUSIC_HOOKS *hooks) {
    g_music = k_no_music;
    if (!hooks) return;
    if (hooks->start) g_music.start = hooks->start;
    if (hooks->stop) g_music.stop = hooks->stop;
    if (hooks->current) g_music.current = hooks->current;
    if (hooks->forget) g_music.forget = hooks->forget;
    if (hooks->last) g_music.last = hooks->last;
    if (hooks->is_module) g_music.is_module = hooks->is_module;
    if (hooks->pause) g_music.pause = hooks->pause;
    if (hooks->play) g_music.play = hooks->play;
    if (hooks->set_volume) g_music.set_volume = hooks->set_volume;
    if (hooks->set_format) g_music.set_format = hooks->set_format;
    if (hooks->update) g_music.update = hooks->update;
    if (hooks->free) g_music.free = hooks->free;
}

// ---- Formulas and views ----

uint8_t jx_snd_format_byte(uint8_t bits, uint8_t channels, int32_t interpolation) {
    return static_cast<uint8_t>((channels == 2 ? 2 : 0) + (bits == 16 ? 17 : 0) + interpolation);
}

// Scales 0..100 to 0..131072, so 75 becomes 98304. The product is taken in 64 bits because volumes
// from 16384 up would overflow 32.
int32_t jx_snd_master_volume(int32_t volume) { return int32_t(int64_t(volume) * 131072 / 100); }

// Turns a percentage into hundredths of a decibel: 50 gives 2000 * log10(0.5) = -602.06, cut to
// -602. Values of 0 and below are answered first because the logarithm of 0 is minus infinity, and
// the result never falls below JX_AUDIO_VOLUME_MIN.
int32_t jx_snd_attenuation(int32_t m) {
    if (m >= 100) return 0;
    if (m <= 0) return JX_AUDIO_VOLUME_MIN;
    double db = std::trunc(2000.0 * std::log10(m / 100.0));
    return db < JX_AUDIO_VOLUME_MIN ? JX_AUDIO_VOLUME_MIN : int32_t(db);
}

uint32_t jx_snd_initialised() { return g_snd.initialised.load(); }
// Points into g_snd itself, so the address stays good across restarts while the values behind it
// change with each negotiation.
const JX_SND_OUTPUT_FORMAT *jx_snd_output_format() { return &g_snd.output; }
uint32_t jx_snd_stream_bytes() { return g_snd.stream_bytes; }
uint32_t jx_snd_segment_bytes() { return g_snd.segment_bytes; }
JX_AUDIO_BUFFER jx_snd_stream_buffer() { return g_snd.stream; }
// Null until a start has made the list, and freed by jx_snd_deinit(). A pointer kept across a
// restart is stale; the same goes for the DAM buffer below.
JX_SND_MODULE *jx_snd_music_list() { return g_snd.music_list; }
uint32_t jx_snd_music_capacity() { return g_snd.music_capacity; }
uint8_t *jx_snd_dam_buffer() { return g_snd.dam; }
