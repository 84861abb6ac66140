// Platform: the audio concern's fake (buffers in memory, a cursor the test moves).
#include "platform/plat_audio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/plat_audio_internal.h"

namespace {

// Stands in for a sound device with one block of state in memory: each buffer is a slot of an
// array in it, with its samples on the heap. Code under test calls through the k_fake table, while
// a test sets and inspects the same state through the jx_plat_audio_fake helpers. Calls that can
// be made to fail go through fails, which logs them and applies the armed failure. No time passes
// by itself: a playing buffer moves on only when the test advances it. The reset fills in the caps
// and accepted rates, so a test runs it before opening.
JX_PLAT_AUDIO_FAKE g_fake;

// A handle is the address of a slot in g_fake.buffers, so a range check and the alive flag are
// enough to refuse null, foreign and released handles. Slots are reused, so a later buffer can get
// the same handle value as a released one.
JX_AUDIO_FAKE_BUFFER *of(JX_AUDIO_BUFFER b) {
    auto *f = reinterpret_cast<JX_AUDIO_FAKE_BUFFER *>(b);
    if (f < g_fake.buffers || f >= g_fake.buffers + JX_AUDIO_FAKE_BUFFERS || !f->alive) return nullptr;
    return f;
}

void log_call(const char *name, JX_AUDIO_BUFFER buffer, int64_t a = 0, int64_t b = 0) {
    if (g_fake.log_count < JX_AUDIO_FAKE_LOG) {
        JX_AUDIO_FAKE_CALL &c = g_fake.log[g_fake.log_count];
        std::snprintf(c.name, sizeof c.name, "%s", name);
        c.buffer = buffer;
        c.a = a;
        c.b = b;
    }
    // Counts on past the end of the log, so the total stays right when entries are no longer
    // stored; readers must clamp it to JX_AUDIO_FAKE_LOG.
    ++g_fake.log_count;
}

// Logs the call; 1 when the test asked this call to fail now.
bool fails(const char *name, JX_AUDIO_BUFFER buffer = nullptr, int64_t a = 0, int64_t b = 0) {
    log_call(name, buffer, a, b);
    if (std::strcmp(g_fake.fail_call, name) != 0) return false;
    // Only calls with the armed name use up the skip count. With skip 1 and times 2, the first
    // such call passes, the next two fail and later ones pass.
    if (g_fake.fail_skip > 0) {
        --g_fake.fail_skip;
        return false;
    }
    if (g_fake.fail_times == 0) return false;
    // A negative count is never decremented, so the call fails until it is armed anew or reset.
    if (g_fake.fail_times > 0) --g_fake.fail_times;
    return true;
}

int fake_open() {
    if (fails("open")) return 0;
    g_fake.open = 1;
    return 1;
}

void free_buffer(JX_AUDIO_FAKE_BUFFER *b) {
    std::free(b->data);
    *b = JX_AUDIO_FAKE_BUFFER{};
}

// Ends the device state and frees the buffers, but keeps the log, the armed failure and the played
// frames for the test to read afterwards.
void fake_close() {
    log_call("close", nullptr);
    for (JX_AUDIO_FAKE_BUFFER &b : g_fake.buffers)
        if (b.alive) free_buffer(&b);
    g_fake.open = 0;
    g_fake.primary = 0;
    g_fake.primary_playing = 0;
}

int fake_set_cooperative(JX_HWND window) {
    return g_fake.open && !fails("cooperative", nullptr, int64_t(reinterpret_cast<uintptr_t>(window)));
}

int fake_get_caps(uint32_t *caps) {
    // The tests run left to right, so a call on a closed device or with a null pointer is neither
    // logged nor counted against the armed failure.
    if (!g_fake.open || !caps || fails("caps")) return 0;
    *caps = g_fake.caps;
    return 1;
}

int fake_primary_create() {
    if (!g_fake.open || fails("primary_create")) return 0;
    g_fake.primary = 1;
    return 1;
}

int fake_primary_set_format(const JX_AUDIO_FORMAT *format) {
    // The log packs bits and channels into one number: 16 bits and 2 channels give 162. The call
    // is logged before the primary buffer is checked, so a refused attempt shows up too.
    if (!format || fails("set_format", nullptr, format->rate, format->bits * 10 + format->channels)) return 0;
    if (!g_fake.primary || !jx_plat_audio_format_valid(format)) return 0;
    for (uint32_t rate : g_fake.accepted_rates) {
        // A zero rate ends the list early.
        if (rate == 0) break;
        if (rate == format->rate) {
            g_fake.primary_format = *format;
            return 1;
        }
    }
    return 0;
}

int fake_primary_play() {
    if (!g_fake.primary || fails("primary_play")) return 0;
    g_fake.primary_playing = 1;
    return 1;
}

void fake_primary_release() {
    log_call("primary_release", nullptr);
    g_fake.primary = 0;
    g_fake.primary_playing = 0;
}

uint64_t fake_frames_played() { return g_fake.frames_played; }

JX_AUDIO_BUFFER fake_buffer_create(const JX_AUDIO_FORMAT *format, uint32_t bytes, uint32_t kind) {
    // The format is validated before the modulo uses its block_align. With a block of 4 bytes,
    // 4096 bytes are accepted and 4098 are refused.
    if (fails("create", nullptr, bytes, kind) || !g_fake.open || !jx_plat_audio_format_valid(format) || bytes == 0 ||
        bytes % format->block_align != 0)
        return nullptr;
    for (JX_AUDIO_FAKE_BUFFER &b : g_fake.buffers) {
        if (b.alive) continue;
        b = JX_AUDIO_FAKE_BUFFER{};
        b.data = static_cast<uint8_t *>(std::calloc(bytes, 1));
        if (!b.data) return nullptr;
        // Set only after the allocation worked, so a failed one leaves the slot free.
        b.alive = 1;
        b.format = *format;
        b.kind = kind;
        b.bytes = bytes;
        return reinterpret_cast<JX_AUDIO_BUFFER>(&b);
    }
    return nullptr;
}

int fake_buffer_lock(JX_AUDIO_BUFFER buffer, uint32_t offset, uint32_t bytes, JX_AUDIO_REGIONS *regions,
                     uint32_t flags) {
    // Cleared before any check, so a refused lock leaves empty regions instead of stale pointers.
    if (regions) *regions = JX_AUDIO_REGIONS{};
    JX_AUDIO_FAKE_BUFFER *b = of(buffer);
    // A buffer holds one lock at a time; a second is refused until the unlock.
    if (fails("lock", buffer, offset, bytes) || !b || !regions || b->locked) return 0;
    // The range may wrap: in a buffer of 100 bytes, 40 bytes from offset 80 become 20 at offset 80
    // and 20 at the start.
    if (!jx_plat_audio_lock_regions(b->data, b->bytes, offset, bytes, flags, regions)) return 0;
    b->locked = 1;
    return 1;
}

int fake_buffer_unlock(JX_AUDIO_BUFFER buffer, const JX_AUDIO_REGIONS *) {
    JX_AUDIO_FAKE_BUFFER *b = of(buffer);
    if (!b || !b->locked) return 0;
    // The lock is dropped before the armed failure is applied, so an unlock that reports failure
    // still leaves the buffer unlocked.
    b->locked = 0;
    return !fails("unlock", buffer);
}

int fake_buffer_restore(JX_AUDIO_BUFFER buffer) { return of(buffer) && !fails("restore", buffer); }

int fake_buffer_play(JX_AUDIO_BUFFER buffer, uint32_t flags) {
    JX_AUDIO_FAKE_BUFFER *b = of(buffer);
    if (fails("play", buffer, flags) || !b) return 0;
    b->playing = 1;
    // Taken afresh from each play call; the position is left alone, so playing after a stop
    // resumes where it stood.
    b->looping = (flags & JX_AUDIO_PLAY_LOOPING) != 0;
    return 1;
}

int fake_buffer_stop(JX_AUDIO_BUFFER buffer) {
    JX_AUDIO_FAKE_BUFFER *b = of(buffer);
    if (fails("stop", buffer) || !b) return 0;
    b->playing = 0;
    return 1;
}

int fake_buffer_set_position(JX_AUDIO_BUFFER buffer, uint32_t byte) {
    JX_AUDIO_FAKE_BUFFER *b = of(buffer);
    if (fails("set_position", buffer, byte) || !b) return 0;
    // Rounds down to a whole block: with 4-byte blocks, byte 10 becomes 8. A position at or beyond
    // the end becomes 0 and the call still succeeds.
    b->position = byte < b->bytes ? byte - byte % b->format.block_align : 0;
    return 1;
}

int fake_buffer_get_position(JX_AUDIO_BUFFER buffer, uint32_t *play, uint32_t *write) {
    JX_AUDIO_FAKE_BUFFER *b = of(buffer);
    if (fails("get_position", buffer) || !b) return 0;
    if (play) *play = b->position;
    if (write) *write = b->position;
    return 1;
}

// Reports looping only together with playing, since a stop leaves the looping flag set.
int fake_buffer_status(JX_AUDIO_BUFFER buffer, uint32_t *status) {
    JX_AUDIO_FAKE_BUFFER *b = of(buffer);
    if (fails("status", buffer) || !b || !status) return 0;
    *status = (b->playing ? JX_AUDIO_STATUS_PLAYING : 0) | (b->playing && b->looping ? JX_AUDIO_STATUS_LOOPING : 0);
    return 1;
}

int fake_buffer_set_volume(JX_AUDIO_BUFFER buffer, int32_t volume) {
    JX_AUDIO_FAKE_BUFFER *b = of(buffer);
    if (fails("set_volume", buffer, volume) || !b || volume < JX_AUDIO_VOLUME_MIN || volume > JX_AUDIO_VOLUME_MAX)
        return 0;
    b->volume = volume;
    return 1;
}

// Neither logged nor open to injected failure, so reading the volume does not disturb what a test
// counts.
int fake_buffer_get_volume(JX_AUDIO_BUFFER buffer, int32_t *volume) {
    JX_AUDIO_FAKE_BUFFER *b = of(buffer);
    if (!b || !volume) return 0;
    *volume = b->volume;
    return 1;
}

uint32_t fake_buffer_release(JX_AUDIO_BUFFER buffer) {
    JX_AUDIO_FAKE_BUFFER *b = of(buffer);
    log_call("release", buffer);
    if (!b) return 0;
    free_buffer(b);
    // The count is whatever the test put there; the slot is freed regardless of it.
    return g_fake.release_references;
}

const JX_PLAT_AUDIO k_fake = {
    .open = fake_open,
    .close = fake_close,
    .set_cooperative = fake_set_cooperative,
    .get_caps = fake_get_caps,
    .primary_create = fake_primary_create,
    .primary_set_format = fake_primary_set_format,
    .primary_play = fake_primary_play,
    .primary_release = fake_primary_release,
    .frames_played = fake_frames_played,
    .buffer_create = fake_buffer_create,
    .buffer_lock = fake_buffer_lock,
    .buffer_unlock = fake_buffer_unlock,
    .buffer_restore = fake_buffer_restore,
    .buffer_play = fake_buffer_play,
    .buffer_stop = fake_buffer_stop,
    .buffer_set_position = fake_buffer_set_position,
    .buffer_get_position = fake_buffer_get_position,
    .buffer_status = fake_buffer_status,
    .buffer_set_volume = fake_buffer_set_volume,
    .buffer_get_volume = fake_buffer_get_volume,
    .buffer_release = fake_buffer_release,
};

}  // namespace

const JX_PLAT_AUDIO *jx_plat_audio_fake_table() { return &k_fake; }

JX_PLAT_AUDIO_FAKE *jx_plat_audio_fake() { return &g_fake; }

// Frees the sample memory first, because overwriting the state would lose the pointers to it.
void jx_plat_audio_fake_reset() {
    for (JX_AUDIO_FAKE_BUFFER &b : g_fake.buffers)
        if (b.alive) free_buffer(&b);
    g_fake = JX_PLAT_AUDIO_FAKE{};
    g_fake.caps = JX_AUDIO_CAPS_PRIMARY_16BIT | JX_AUDIO_CAPS_PRIMARY_STEREO;
    g_fake.accepted_rates[0] = 44100;
    g_fake.accepted_rates[1] = 22050;
    g_fake.accepted_rates[2] = 11025;
}

void jx_plat_audio_fake_fail(const char *call, int skip, int times) {
    std::snprintf(g_fake.fail_call, sizeof g_fake.fail_call, "%s", call ? call : "");
    g_fake.fail_skip = skip;
    g_fake.fail_times = times;
}

JX_AUDIO_FAKE_BUFFER *jx_plat_audio_fake_buffer(JX_AUDIO_BUFFER buffer) { return of(buffer); }

void jx_plat_audio_fake_advance(JX_AUDIO_BUFFER buffer, uint32_t bytes) {
    JX_AUDIO_FAKE_BUFFER *b = of(buffer);
    if (!b || !b->playing) return;
    // Added in 64 bits so that a large step cannot wrap before it is compared with the size.
    uint64_t at = uint64_t(b->position) + bytes;
    if (b->looping) {
        // In a buffer of 100 bytes at position 90, a step of 20 lands on 10 when looping; without
        // looping it rewinds to 0 and stops.
        b->position = uint32_t(at % b->bytes);
    } else if (at >= b->bytes) {
        b->position = 0;
        b->playing = 0;
    } else {
        b->position = uint32_t(at);
    }
    g_fake.frames_played += bytes / b->format.block_align;
}

// A null buffer counts the calls for every buffer. Entries beyond the log's capacity were not
// stored and are not counted.
int jx_plat_audio_fake_count(const char *call, JX_AUDIO_BUFFER buffer) {
    int n = 0;
    int logged = g_fake.log_count < JX_AUDIO_FAKE_LOG ? g_fake.log_count : JX_AUDIO_FAKE_LOG;
    for (int i = 0; i < logged; ++i)
        n += std::strcmp(g_fake.log[i].name, call) == 0 && (!buffer || g_fake.log[i].buffer == buffer);
    return n;
}

// Searches from the newest stored entry back. The result points into the live log, so a reset
// wipes what it shows.
const JX_AUDIO_FAKE_CALL *jx_plat_audio_fake_last(const char *call) {
    int logged = g_fake.log_count < JX_AUDIO_FAKE_LOG ? g_fake.log_count : JX_AUDIO_FAKE_LOG;
    for (int i = logged - 1; i >= 0; --i)
        if (std::strcmp(g_fake.log[i].name, call) == 0) return &g_fake.log[i];
    return nullptr;
}
