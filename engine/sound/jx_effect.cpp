// Sound effects: the effect list, WAVE files read into static buffers, play,
// stop, status, volume and free (see jx_sound.h).
#include <cstdio>
#include <cstring>

#include "engine/core/jx_io.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_message.h"
#include "engine/sound/jx_sound.h"
#include "engine/sound/snd_internal.h"

namespace {

// These codes go to snd_raise, whose result the functions below return as their own 0. Codes from
// the WAVE head reader take the same path through raise_for_file.
constexpr int32_t NULL_SOUND = 3;
constexpr int32_t SET_POSITION_FAILED = 4;
constexpr int32_t PLAY_FAILED = 5;
constexpr int32_t STOP_FAILED = 6;
constexpr int32_t NO_BUFFER = 7;
constexpr int32_t RELEASE_FAILED = 8;
constexpr int32_t VOLUME_FAILED = 9;
constexpr int32_t NO_MEMORY = 10;
constexpr int32_t LOAD_FAILED = 11;
constexpr int32_t UNLOCK_FAILED = 12;
constexpr int32_t LOCK_FAILED = 13;
constexpr int32_t CREATE_FAILED = 14;
constexpr int32_t NO_DEVICE = 16;
constexpr int32_t OPEN_FAILED = 19;
constexpr int32_t STATUS_FAILED = 24;

// The file name goes into the report's detail, cut to fit.
int raise_for_file(const JX_SOUND *effect, int32_t code) {
    // The detail is set before the raise so that the report can carry it, and the fixed "%s" keeps
    // a percent sign in a file name from being read as a format.
    jx_error_set_detail("%s", effect->name ? effect->name : "");
    return snd_raise(code);
}

// ---- The WAVE file through the file layer ----

size_t file_read(void *context, void *out, size_t bytes) {
    return jx_io_fread(out, 1, bytes, static_cast<JX_FILE *>(context));
}

// Turns the file layer's 0 for success into the 1 for success that the wave source returns;
// offsets count from the start of the file.
int file_seek(void *context, uint64_t offset) {
    return jx_io_fseek(static_cast<JX_FILE *>(context), int64_t(offset), SEEK_SET) == 0;
}

// Measures by seeking to the end, then rewinds so that the head reader starts at byte 0. A failed
// seek, a failed tell and an empty file all give 0.
uint64_t file_size(JX_FILE *file) {
    if (jx_io_fseek(file, 0, SEEK_END) != 0) return 0;
    int64_t size = jx_io_ftell(file);
    jx_io_fseek(file, 0, SEEK_SET);
    return size > 0 ? uint64_t(size) : 0;
}

// Reads the head and the whole PCM data into the record; 1, or 0 (reported,
// except for a data block that cannot be allocated).
int wav_read(JX_SOUND *effect) {
    if (!effect) return snd_raise(NULL_SOUND);
    JX_FILE *file = jx_io_fopen(effect->name, "rb");
    if (!file) return raise_for_file(effect, OPEN_FAILED);
    JX_WAVE_SOURCE source{file, file_read, file_seek, file_size(file)};
    // Besides filling the record, this has to leave the file at the first data byte, because the
    // PCM read further down does no seek of its own.
    int32_t code = jx_wave_read_head(&source, &effect->wave);
    if (code != JX_WAVE_OK) {
        jx_io_fclose(file);
        return raise_for_file(effect, code);
    }
    const JX_WAVE_INFO &w = effect->wave;
    effect->wave_format = JX_AUDIO_FORMAT{w.channels, w.bits, w.rate, w.block_align, w.bytes_per_second};
    effect->size = w.data_size;
    // The block belongs to the record from here on. After a short read it stays attached, and the
    // loader's free_parts releases it.
    effect->data = static_cast<uint8_t *>(jx_mem_malloc(effect->size));
    if (!effect->data) {
        jx_io_fclose(file);
        return 0;
    }
    // The size was checked against the file; a read that still comes up short
    // (a failing disk) must not upload what the heap happened to hold.
    size_t got = jx_io_fread(effect->data, 1, effect->size, file);
    jx_io_fclose(file);
    if (got != effect->size) return raise_for_file(effect, JX_WAVE_BAD_DATA);
    return 1;
}

// Reads the file and uploads it into a static buffer of its own format.
int effect_create(JX_SOUND *effect) {
    // A failure at any step leaves the record half filled; nothing is undone here, since
    // jx_snd_effect_load cleans up with free_parts.
    if (!effect) return snd_raise(NULL_SOUND);
    // A bad file therefore raises twice, first with its specific code and then with LOAD_FAILED; a
    // data block that cannot be allocated raises only the latter.
    if (!wav_read(effect)) return snd_raise(LOAD_FAILED);
    effect->buffer_kind = JX_AUDIO_BUFFER_STATIC;
    effect->buffer_bytes = effect->size;
    // Points into the record itself, so the record must stay at its address for as long as the
    // format is used.
    effect->format = &effect->wave_format;
    if (!g_snd.device) return snd_raise(NO_DEVICE);
    const JX_PLAT_AUDIO *audio = jx_plat_audio();
    effect->buffer = audio->buffer_create(effect->format, effect->buffer_bytes, effect->buffer_kind);
    if (!effect->buffer) return snd_raise(CREATE_FAILED);
    JX_AUDIO_REGIONS regions{};
    if (!audio->buffer_lock(effect->buffer, 0, effect->size, &regions, JX_AUDIO_LOCK_ENTIRE))
        return snd_raise(LOCK_FAILED);
    // The lock starts at offset 0 and spans the whole buffer, so the sound goes into the first
    // region. The smaller size wins: a region of 4096 bytes and a sound of 4000 copy 4000.
    std::memcpy(regions.first, effect->data, regions.first_bytes < effect->size ? regions.first_bytes : effect->size);
    if (!audio->buffer_unlock(effect->buffer, &regions)) return snd_raise(UNLOCK_FAILED);
    // The buffer now holds the samples. Clearing the pointer keeps free_parts and
    // jx_snd_effect_free from freeing the block again.
    jx_mem_free(effect->data);
    effect->data = nullptr;
    // The master level alone is enough here, because list_add gives a new effect a volume of its
    // own of 100.
    audio->buffer_set_volume(effect->buffer, snd_effect_master_attenuation());
    return 1;
}

// Copes with a record at any stage of loading, as parts not yet made are null. The record itself
// is left to the caller.
void free_parts(JX_SOUND *effect) {
    if (effect->buffer) jx_plat_audio()->buffer_release(effect->buffer);
    effect->buffer = nullptr;
    if (effect->data) jx_mem_free(effect->data);
    effect->data = nullptr;
    if (effect->name) jx_mem_free(effect->name);
    effect->name = nullptr;
}

// ---- The list ----

int32_t free_entry() {
    for (uint32_t i = 0; i < g_snd.effect_capacity; ++i)
        if (!g_snd.effects[i]) return int32_t(i);
    return -1;
}

// A null effect would match the first empty entry, so callers rule out null first.
int32_t entry_of(const JX_SOUND *effect) {
    for (uint32_t i = 0; i < g_snd.effect_capacity; ++i)
        if (g_snd.effects[i] == effect) return int32_t(i);
    return -1;
}

// Both arrays grow by one step of entries, each by its own element size; an
// array that cannot grow keeps its entries, and the capacity stays what both
// hold.
void list_grow() {
    uint32_t capacity = g_snd.effect_capacity + JX_SND_EFFECT_LIST_STEP;
    void *effects = jx_mem_realloc(g_snd.effects, capacity * uint32_t(sizeof(JX_SOUND *)));
    if (!effects) {
        jx_dsp_message("Sound effect buffer reallocation error", "Sound Effects Disabled", MB_OK);
        return;
    }
    // Stored at once, because a successful realloc may have moved the block and made the old
    // pointer invalid, even if the volumes then fail to grow.
    g_snd.effects = static_cast<JX_SOUND **>(effects);
    for (uint32_t i = g_snd.effect_capacity; i < capacity; ++i) g_snd.effects[i] = nullptr;
    void *volumes = jx_mem_realloc(g_snd.effect_volumes, capacity * uint32_t(sizeof(int32_t)));
    if (!volumes) {
        jx_dsp_message("Sound effect volume buffer reallocation error", "Sound Effects Disabled", MB_OK);
        return;
    }
    g_snd.effect_volumes = static_cast<int32_t *>(volumes);
    for (uint32_t i = g_snd.effect_capacity; i < capacity; ++i) g_snd.effect_volumes[i] = 0;
    // Raised last, once both arrays are long enough, since every loop over the list trusts this
    // bound for either array.
    g_snd.effect_capacity = capacity;
}

void list_add(uint32_t index, JX_SOUND *effect) {
    g_snd.effects[index] = effect;
    g_snd.effect_volumes[index] = 100;
    ++g_snd.effect_count;
    // Growing as soon as the last entry fills keeps one free for the next load: with a capacity of
    // 64, the 64th effect triggers it.
    if (g_snd.effect_count >= g_snd.effect_capacity) list_grow();
}

}  // namespace

// Switching effects off gives the minimum level; it silences buffers and does not stop them.
int32_t snd_effect_master_attenuation() {
    return g_snd.effects_on ? jx_snd_attenuation(g_snd.effects_volume) : JX_AUDIO_VOLUME_MIN;
}

// Releases only the buffers. The records stay listed, so callers' pointers remain valid, and
// playing one raises NO_BUFFER.
void snd_effects_orphan() {
    for (uint32_t i = 0; i < g_snd.effect_capacity; ++i) {
        JX_SOUND *effect = g_snd.effects[i];
        if (!effect || !effect->buffer) continue;
        jx_plat_audio()->buffer_release(effect->buffer);
        effect->buffer = nullptr;
    }
}

JX_SOUND *jx_snd_effect_load(const char *name) {
    if (!g_snd.initialised.load()) return nullptr;
    // Checked before anything is made: with the list full (its growth
    // failed) or missing, the new effect would have nowhere to go.
    int32_t index = g_snd.effects ? free_entry() : -1;
    if (index < 0 || !name) {
        snd_raise(NO_MEMORY);
        return nullptr;
    }
    // Zeroed memory matters: free_parts relies on null for whatever was never made.
    auto *effect = static_cast<JX_SOUND *>(jx_mem_calloc(1, sizeof(JX_SOUND)));
    if (!effect) {
        snd_raise(NO_MEMORY);
        return nullptr;
    }
    size_t length = std::strlen(name);
    effect->name = static_cast<char *>(jx_mem_malloc(uint32_t(length + 1)));
    if (!effect->name) {
        jx_mem_free(effect);
        snd_raise(NO_MEMORY);
        return nullptr;
    }
    std::memcpy(effect->name, name, length + 1);
    if (g_snd.config->debug) {
        jx_mem_name(effect, "Sound effect");
        jx_mem_name(effect->name, "Sound effect name");
    }
    if (!effect_create(effect)) {
        free_parts(effect);
        jx_mem_free(effect);
        return nullptr;
    }
    // Listed only after the upload succeeded, so a failed load leaves no entry behind.
    list_add(uint32_t(index), effect);
    return effect;
}

int jx_snd_effect_play(JX_SOUND *effect, int32_t, int32_t loop) {
    if (!g_snd.initialised.load()) return 0;
    if (!effect) return snd_raise(NULL_SOUND);
    if (!effect->buffer) return snd_raise(NO_BUFFER);
    const JX_PLAT_AUDIO *audio = jx_plat_audio();
    // Rewinding first makes a repeated play restart the sound; with one buffer per effect it
    // cannot overlap itself.
    if (!audio->buffer_set_position(effect->buffer, 0)) return snd_raise(SET_POSITION_FAILED);
    if (!audio->buffer_play(effect->buffer, loop ? JX_AUDIO_PLAY_LOOPING : 0)) return snd_raise(PLAY_FAILED);
    return 1;
}

int jx_snd_effect_stop(JX_SOUND *effect) {
    if (!effect) return snd_raise(NULL_SOUND);
    if (!effect->buffer) return snd_raise(NO_BUFFER);
    if (!jx_plat_audio()->buffer_stop(effect->buffer)) return snd_raise(STOP_FAILED);
    return 1;
}

// A 0 can mean silent, not initialised or failed; only the raised code tells a failure apart.
int jx_snd_effect_is_playing(JX_SOUND *effect) {
    if (!g_snd.initialised.load()) return 0;
    if (!effect) return snd_raise(NULL_SOUND);
    if (!effect->buffer) return snd_raise(NO_BUFFER);
    uint32_t status = 0;
    if (!jx_plat_audio()->buffer_status(effect->buffer, &status)) return snd_raise(STATUS_FAILED);
    return (status & (JX_AUDIO_STATUS_PLAYING | JX_AUDIO_STATUS_LOOPING)) != 0;
}

int jx_snd_effect_set_volume(JX_SOUND *effect, int32_t volume) {
    if (!g_snd.initialised.load()) return 0;
    if (!effect) return snd_raise(NULL_SOUND);
    if (!effect->buffer) return snd_raise(NO_BUFFER);
    volume = volume < 0 ? 0 : volume > 100 ? 100 : volume;
    int32_t index = g_snd.effects ? entry_of(effect) : -1;
    // The list keeps the effect's own 0 to 100 value, without the master volume mixed in.
    if (index >= 0) g_snd.effect_volumes[index] = volume;
    // Multiplies before dividing to keep precision: a master of 80 and a volume of 50 give 80 * 50
    // / 100 = 40, which is then converted to an attenuation.
    int32_t attenuation =
        g_snd.effects_on ? jx_snd_attenuation(g_snd.effects_volume * volume / 100) : JX_AUDIO_VOLUME_MIN;
    if (!jx_plat_audio()->buffer_set_volume(effect->buffer, attenuation)) return snd_raise(VOLUME_FAILED);
    return 1;
}

int jx_snd_effect_free(JX_SOUND *effect) {
    if (!effect) return snd_raise(NULL_SOUND);
    const JX_PLAT_AUDIO *audio = jx_plat_audio();
    uint32_t status = 0;
    if (effect->buffer && audio->buffer_status(effect->buffer, &status) &&
        (status & (JX_AUDIO_STATUS_PLAYING | JX_AUDIO_STATUS_LOOPING)))
        audio->buffer_stop(effect->buffer);
    if (effect->data) jx_mem_free(effect->data);
    effect->data = nullptr;
    if (effect->name) jx_mem_free(effect->name);
    effect->name = nullptr;
    if (!effect->buffer) return snd_raise(NO_BUFFER);
    uint32_t references = audio->buffer_release(effect->buffer);
    effect->buffer = nullptr;
    int32_t index = g_snd.effects ? entry_of(effect) : -1;
    if (index >= 0) {
        // Emptying the entry leaves a gap that free_entry can hand out again; the other effects
        // keep their indices.
        g_snd.effects[index] = nullptr;
        --g_snd.effect_count;
    }
    jx_mem_free(effect);
    // Reported last, so the record is already gone and the caller's pointer is dead even though
    // the result is 0.
    if (references != 0) return snd_raise(RELEASE_FAILED);
    return 1;
}

// Walk the list up to this bound and not up to the count, because freed effects leave gaps.
uint32_t jx_snd_effect_capacity() { return g_snd.effect_capacity; }
uint32_t jx_snd_effect_count() { return g_snd.effect_count; }
JX_SOUND *jx_snd_effect_at(uint32_t index) { return index < g_snd.effect_capacity ? g_snd.effects[index] : nullptr; }
// Gives -1 outside the list. An emptied entry still shows its last volume, so jx_snd_effect_at
// tells whether the value belongs to an effect.
int32_t jx_snd_effect_volume_at(uint32_t index) {
    return index < g_snd.effect_capacity ? g_snd.effect_volumes[index] : -1;
}
