// Music tracks and the stream refill (jx_music.h): the music list, load,
// play, stop, pause and resume, free, and the timer thread's refill of the
// segments the play cursor has left behind.
//
// The music lock serialises every change of the player or the stream with
// the refill. The refill and free hooks run with it held (the manager takes
// it); everything else takes it here, around the unlocked steps below.
#include "engine/sound/jx_music.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "engine/core/jx_io.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_message.h"
#include "engine/sound/jx_mix.h"
#include "engine/sound/jx_mod.h"
#include "engine/sound/jx_mp3.h"
#include "engine/sound/snd_internal.h"

namespace {

enum : int32_t { TRACK_FREE = 0, TRACK_MODULE = 1, TRACK_MP3 = 2 };
constexpr uint32_t SEGMENTS = 10;
constexpr auto RESUME_POLL = std::chrono::milliseconds(250);

JX_POOL *music_pool;
std::atomic<int32_t> current_music{0};
std::atomic<int32_t> last_music{0};
std::atomic<int32_t> busy{0};
uint32_t next_segment;

using LOCK = std::lock_guard<std::timed_mutex>;

void show(const char *format, const char *name, const char *caption) {
    // Bounded whatever the name's length.
    std::string text(std::strlen(format) + std::strlen(name), '\0');
    std::snprintf(text.data(), text.size() + 1, format, name);
    text.resize(std::strlen(text.c_str()));
    jx_dsp_message(text.c_str(), caption, MB_OK);
}

JX_SND_MODULE *entry(int32_t id) {
    if (!g_snd.music_list || id < 1 || uint32_t(id) > g_snd.music_capacity) return nullptr;
    return &g_snd.music_list[id - 1];
}

bool started() { return g_snd.initialised.load() && g_snd.music_started && !g_snd.music_missing; }

void set_playing(int32_t value) {
    if (g_snd.config && g_snd.config->music_playing) g_snd.config->music_playing->store(value);
}

uint8_t format_byte() { return jx_snd_format_byte(g_snd.output.bits, g_snd.output.channels, g_snd.interpolation); }

// ---- The stream ----

// Writes bytes of `source` at `offset`; a lock that fails is retried once
// after a restore. The offset after what was written.
uint32_t stream_write(uint32_t offset, uint32_t bytes, const uint8_t *source) {
    const JX_PLAT_AUDIO *a = jx_plat_audio();
    JX_AUDIO_REGIONS r{};
    if (!a->buffer_lock(g_snd.stream, offset, bytes, &r, 0)) {
        a->buffer_restore(g_snd.stream);
        if (!a->buffer_lock(g_snd.stream, offset, bytes, &r, 0)) return offset;
    }
    std::memcpy(r.first, source, r.first_bytes);
    if (r.second) std::memcpy(r.second, source + r.first_bytes, r.second_bytes);
    a->buffer_unlock(g_snd.stream, &r);
    return offset + r.first_bytes + r.second_bytes;
}

// Stop, the whole second from the DAM buffer, rewind, play looping.
void stream_restart() {
    const JX_PLAT_AUDIO *a = jx_plat_audio();
    a->buffer_stop(g_snd.stream);
    stream_write(0, g_snd.stream_bytes, g_snd.dam);
    next_segment = 0;
    a->buffer_set_position(g_snd.stream, 0);
    a->buffer_play(g_snd.stream, JX_AUDIO_PLAY_LOOPING);
}

void stream_silence() {
    std::memset(g_snd.dam, g_snd.output.bits == 8 ? 128 : 0, g_snd.stream_bytes);
    stream_restart();
}

// The track's next bytes into the DAM buffer. A looping stream that has
// ended fills the rest with silence itself, so its result is not needed.
void render(const JX_SND_MODULE &track, uint32_t offset, uint32_t bytes) {
    if (track.type == TRACK_MODULE)
        jx_mix_render(g_snd.dam + offset, bytes);
    else if (track.type == TRACK_MP3)
        jx_mp3_decode(static_cast<JX_MP3 *>(track.handle), g_snd.dam + offset, bytes);
}

// ---- Module tracks ----

void s3m_play(JX_MOD_SONG *song) {
    jx_mod_song_select(0, song);
    if (jx_mod_song_start(0) == 0) {
        jx_mod_song_reset();
        jx_mod_set(uint32_t(jx_snd_master_volume(g_snd.music_volume)), uint16_t(g_snd.output.highest_rate),
                   format_byte(), JX_MOD_RUNNING | JX_MOD_LOOP, 0, 0, 256, 128);
        jx_mix_render(g_snd.dam, g_snd.stream_bytes);
    } else {
        std::memset(g_snd.dam, g_snd.output.bits == 8 ? 128 : 0, g_snd.stream_bytes);
    }
    stream_restart();
    set_playing(g_snd.active);
}

// ---- MP3 tracks ----

// A stopped track plays again from its start, as a module track does.
void mp3_play(JX_MP3 *stream) {
    jx_mp3_rewind(stream);
    jx_mp3_set_volume(stream, g_snd.music_volume);
    jx_mp3_decode(stream, g_snd.dam, g_snd.stream_bytes);
    stream_restart();
    set_playing(g_snd.active);
}

// Renders the segments the cursor has passed into the DAM buffer and the
// stream; 1, or 0 when the cursor cannot be read.
int refill(const JX_SND_MODULE &track) {
    uint32_t play = 0, write = 0;
    if (!g_snd.stream || !g_snd.dam || !g_snd.segment_bytes ||
        !jx_plat_audio()->buffer_get_position(g_snd.stream, &play, &write))
        return 0;
    // The short tail after ten whole segments belongs to segment 9.
    const uint32_t segment = std::min(play / g_snd.segment_bytes, SEGMENTS - 1);
    if (segment == next_segment) return 1;
    const uint32_t n = segment > next_segment ? segment - next_segment : SEGMENTS - next_segment;
    const uint32_t offset = next_segment * g_snd.segment_bytes, bytes = n * g_snd.segment_bytes;
    render(track, offset, bytes);
    stream_write(offset, bytes, g_snd.dam + offset);
    next_segment = (next_segment + n) % SEGMENTS;
    return 1;
}

// ---- Unlocked steps ----

int stop_locked(int32_t id) {
    if (!started() || id == 0 || current_music.load() == 0) return 0;
    current_music.store(0);
    set_playing(0);
    stream_silence();
    const JX_SND_MODULE *e = entry(id);
    if (!e) return 0;
    if (e->type == TRACK_MODULE) jx_mod_song_stop(0);
    return 1;
}

int play_locked(int32_t id) {
    if (!started()) return 0;
    last_music.store(id);
    const JX_SND_MODULE *e = entry(id);
    if (!g_snd.music_on || !e || current_music.load() != 0) return 0;
    if (e->type == TRACK_MODULE)
        s3m_play(static_cast<JX_MOD_SONG *>(e->handle));
    else if (e->type == TRACK_MP3)
        mp3_play(static_cast<JX_MP3 *>(e->handle));
    current_music.store(id);
    return 1;
}

int pause_locked(int32_t id, int pause) {
    const JX_SND_MODULE *e = entry(id);
    if (!started() || !e || current_music.load() == 0) return 0;
    if (e->type == TRACK_MODULE) {
        jx_mod_set(0xFFFFFFFFu, 0xFFFF, 0xFF, pause ? JX_MOD_LOOP : JX_MOD_RUNNING | JX_MOD_LOOP, 0xFFFF, 0xFFFF,
                   0xFFFF, 0xFFFF);
        jx_plat_audio()->buffer_stop(g_snd.stream);
        if (pause) {
            stream_silence();
            return 1;
        }
        // The lock keeps the refill out; the flag is the cheap check.
        while (busy.load()) std::this_thread::sleep_for(RESUME_POLL);
        jx_mix_render(g_snd.dam, g_snd.stream_bytes);
        stream_restart();
        return 1;
    }
    jx_plat_audio()->buffer_stop(g_snd.stream);
    if (pause || e->type != TRACK_MP3) {
        stream_silence();
        return 1;
    }
    // Resuming goes on from where the stream was; the lock keeps the
    // refill out.
    render(*e, 0, g_snd.stream_bytes);
    stream_restart();
    return 1;
}

// The first free entry, the list grown by ten when that is its last; 0 when
// no entry is free.
int32_t module_add(void *handle, int32_t type) {
    for (uint32_t i = 0; g_snd.music_list && i < g_snd.music_capacity; i++) {
        if (g_snd.music_list[i].type != TRACK_FREE) continue;
        g_snd.music_list[i] = {type, handle};
        if (i + 1 == g_snd.music_capacity) {
            const uint32_t grown = g_snd.music_capacity + JX_SND_MUSIC_LIST_SIZE;
            auto *list = static_cast<JX_SND_MODULE *>(jx_mem_realloc(g_snd.music_list, grown * sizeof(JX_SND_MODULE)));
            if (!list) {
                jx_dsp_message("Modules buffer reallocation error", "Music Disabled", MB_OK);
            } else {
                std::fill(list + g_snd.music_capacity, list + grown, JX_SND_MODULE{});
                g_snd.music_list = list;
                g_snd.music_capacity = grown;
            }
        }
        return int32_t(i + 1);
    }
    return 0;
}

// Frees a track's song or closes its stream.
void release(const JX_SND_MODULE &track) {
    if (track.type == TRACK_MODULE) {
        // The player's slot 0 is emptied only when it holds this song.
        jx_mod_song_select(0, static_cast<JX_MOD_SONG *>(track.handle));
        jx_mod_song_free(0, music_pool);
    } else if (track.type == TRACK_MP3) {
        jx_mp3_close(static_cast<JX_MP3 *>(track.handle));
    }
}

// A loaded track into the list; its id, or 0 (then the track is released).
int32_t add_track(const JX_SND_MODULE &track) {
    LOCK hold(snd_music_lock());
    const int32_t id = module_add(track.handle, track.type);
    if (!id) {
        release(track);
        jx_dsp_message("Modules buffer reallocation error", "Music Disabled", MB_OK);
    }
    return id;
}

bool name_has(const std::string &upper, const char *extension) { return upper.find(extension) != std::string::npos; }

// ---- Hooks ----

int hook_start(const JX_SND_OUTPUT_FORMAT *) {
    music_pool = jx_pool_create();
    if (!music_pool) return 0;
    if (jx_mod_set_callbacks(jx_snd_player_alloc, nullptr, jx_snd_player_free, nullptr, nullptr, nullptr,
                             jx_snd_player_random) ||
        jx_mod_init(128, 1, 1, 0, 0, 8, JX_MIX_CHUNK_FRAMES)) {
        jx_pool_destroy(music_pool);
        music_pool = nullptr;
        return 0;
    }
    jx_mix_install();
    current_music.store(0);
    last_music.store(0);
    next_segment = 0;
    return 1;
}

int hook_stop() {
    jx_mod_deinit();
    jx_mod_set_mixer(nullptr);
    jx_mod_clear_callbacks();
    const bool empty = jx_pool_destroy(music_pool) != 0 && jx_mod_pool() == nullptr;
    music_pool = nullptr;
    return empty ? 1 : 0;
}

int32_t hook_current() { return current_music.load(); }

void hook_forget() { current_music.store(0); }

int32_t hook_last() { return last_music.load(); }

int hook_is_module(int32_t id) {
    const JX_SND_MODULE *e = entry(id);
    return e && e->type == TRACK_MODULE;
}

void hook_pause(int32_t id, int resume) {
    LOCK hold(snd_music_lock());
    pause_locked(id, !resume);
}

int hook_play(int32_t id) {
    LOCK hold(snd_music_lock());
    return play_locked(id);
}

void hook_set_volume(int32_t id, int32_t volume, int32_t master) {
    LOCK hold(snd_music_lock());
    const JX_SND_MODULE *e = entry(id);
    if (e && e->type == TRACK_MODULE)
        jx_mod_set(uint32_t(master), 0xFFFF, 0xFF, 0xFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
    else if (e && e->type == TRACK_MP3)
        jx_mp3_set_volume(static_cast<JX_MP3 *>(e->handle), volume);
}

void hook_set_format(int32_t id, uint8_t format) {
    LOCK hold(snd_music_lock());
    if (hook_is_module(id)) jx_mod_set(0xFFFFFFFFu, 0xFFFF, format, 0xFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
}

// The timer thread's refill; the manager holds the music lock.
int hook_update(int32_t id) {
    const JX_SND_MODULE *e = entry(id);
    if (!started() || !e || current_music.load() == 0) return 0;
    busy.store(1);
    const int result = refill(*e);
    busy.store(0);
    return result;
}

// The manager holds the music lock.
int hook_free(int32_t id) {
    JX_SND_MODULE *e = entry(id);
    if (!e) return 0;
    if (current_music.load() == id) stop_locked(id);
    release(*e);
    *e = {};
    return 1;
}

const JX_SND_MUSIC_HOOKS k_hooks = {
    .start = hook_start,
    .stop = hook_stop,
    .current = hook_current,
    .forget = hook_forget,
    .last = hook_last,
    .is_module = hook_is_module,
    .pause = hook_pause,
    .play = hook_play,
    .set_volume = hook_set_volume,
    .set_format = hook_set_format,
    .update = hook_update,
    .free = hook_free,
};

}  // namespace

void jx_music_install() { jx_snd_music_hooks_set(&k_hooks); }

int32_t jx_snd_music_load(const char *name) {
    if (!started() || !name) return 0;
    if (!jx_io_file_exists(name, JX_IO_LOOKUP)) {
        show("File not found %s", name, nullptr);
        return 0;
    }
    std::string upper(name);
    for (char &c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (name_has(upper, ".S3M")) {
        JX_MOD_SONG *song = jx_mod_s3m_load(name, 2, music_pool);
        if (!song) {
            show("Could not load %s", name, nullptr);
            return 0;
        }
        return add_track({TRACK_MODULE, song});
    }
    if (name_has(upper, ".MP3")) {
        // The whole file in memory, looping, in the sound manager's format:
        // the refill then reads no file on the timer thread.
        JX_MP3 *stream = jx_mp3_open(name, JX_MP3_IN_MEMORY | JX_MP3_LOOP, &g_snd.output);
        if (!stream) {
            show("Could not load %s", name, nullptr);
            return 0;
        }
        return add_track({TRACK_MP3, stream});
    }
    return 0;
}

int jx_snd_music_play(int32_t id) {
    if (!started()) return 0;
    LOCK hold(snd_music_lock());
    return play_locked(id);
}

int jx_snd_music_stop(int32_t id) {
    if (!started()) return 0;
    LOCK hold(snd_music_lock());
    return stop_locked(id);
}

int jx_snd_music_pause(int32_t id, int pause) {
    if (!started()) return 0;
    LOCK hold(snd_music_lock());
    return pause_locked(id, pause);
}

int32_t jx_snd_music_current() { return current_music.load(); }

uint32_t jx_music_next_segment() { return next_segment; }
