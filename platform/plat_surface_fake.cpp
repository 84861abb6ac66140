// Platform: the surface concern's fake (memory surfaces, nothing shown).
#include "platform/plat_surface.h"

#include <cstdlib>
#include <cstring>

namespace {

// Stands in for SDL surfaces with heap blocks that hold real pixels, so drawing code can lock and
// fill them while presents are only recorded. The handle is the block's own address. Counters, the
// last present's arguments and the pending lock refusals share one static state, which a test sets
// up before the code runs and reads afterwards.
struct FAKE_SURFACE {
    int32_t w, h, bpp, pitch;
    uint8_t *pixels;
    uint8_t palette[768];
};

struct FAKE_STATE {
    int32_t busy, failed;
    JX_PLAT_SURFACE_FAKE_LOG log;
};
FAKE_STATE g_fake;

FAKE_SURFACE *of(JX_SURFACE s) { return reinterpret_cast<FAKE_SURFACE *>(s); }

JX_SURFACE fake_create(int32_t w, int32_t h, int32_t bpp) {
    // Counted before the checks, as in the other calls, so the log shows attempts and not
    // successes.
    ++g_fake.log.creates;
    if (w < 1 || h < 1 || (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)) return nullptr;
    auto *s = static_cast<FAKE_SURFACE *>(std::calloc(1, sizeof(FAKE_SURFACE)));
    if (!s) return nullptr;
    // For example, 10 pixels at 24 bpp give 10 * 3 + 16 = 46 bytes a row, the last 16 being
    // padding.
    s->w = w, s->h = h, s->bpp = bpp, s->pitch = w * (bpp / 8) + 16;
    s->pixels = static_cast<uint8_t *>(std::calloc(size_t(s->pitch) * h, 1));
    if (!s->pixels) {
        std::free(s);
        return nullptr;
    }
    return reinterpret_cast<JX_SURFACE>(s);
}

void fake_destroy(JX_SURFACE s) {
    if (!s) return;
    std::free(of(s)->pixels);
    std::free(of(s));
}

int fake_lock(JX_SURFACE s, JX_SURFACE_LOCK *lock) {
    ++g_fake.log.locks;
    if (lock) *lock = JX_SURFACE_LOCK{};
    if (!s || !lock) return JX_SURFACE_FAILED;
    // Busy answers are used up before failed ones: after refuse_locks(2, 1) two locks answer busy,
    // the third fails and the fourth succeeds. A lock with a NULL argument returns above and uses
    // up none.
    if (g_fake.busy > 0) {
        --g_fake.busy;
        return JX_SURFACE_BUSY;
    }
    if (g_fake.failed > 0) {
        --g_fake.failed;
        return JX_SURFACE_FAILED;
    }
    FAKE_SURFACE *f = of(s);
    *lock = JX_SURFACE_LOCK{f->pixels, f->pitch, f->w, f->h, f->bpp};
    return JX_SURFACE_LOCKED;
}

void fake_unlock(JX_SURFACE) {}

int fake_fill(JX_SURFACE s, uint32_t value) {
    ++g_fake.log.fills;
    if (!s) return 0;
    FAKE_SURFACE *f = of(s);
    int bytes = f->bpp / 8;
    // Copies the low bytes of the value on a little-endian machine: 0x112233 at 24 bpp is stored
    // as 33 22 11. The row padding is left untouched.
    for (int32_t y = 0; y < f->h; ++y)
        for (int32_t x = 0; x < f->w; ++x)
            std::memcpy(f->pixels + size_t(y) * f->pitch + size_t(x) * bytes, &value, size_t(bytes));
    return 1;
}

int fake_set_palette(JX_SURFACE s, const uint8_t *rgb, int32_t count) {
    ++g_fake.log.palettes;
    if (!s || !rgb || count < 1 || count > 256 || of(s)->bpp != 8) return 0;
    std::memcpy(of(s)->palette, rgb, size_t(count) * 3);
    return 1;
}

int fake_present(JX_SURFACE s, JX_HWND window, int32_t x, int32_t y, int32_t w, int32_t h, int32_t dx, int32_t dy) {
    ++g_fake.log.presents;
    JX_PLAT_SURFACE_FAKE_LOG &l = g_fake.log;
    l.last_x = x, l.last_y = y, l.last_w = w, l.last_h = h, l.last_dx = dx, l.last_dy = dy;
    // The rectangle is logged as given, unclipped, even when a NULL surface or window makes the
    // result 0.
    return s && window;
}

int fake_read_window(JX_HWND, int32_t, int32_t, int32_t, int32_t, uint8_t *) { return 0; }

const JX_PLAT_SURFACE k_fake = {
    .create = fake_create,
    .destroy = fake_destroy,
    .lock = fake_lock,
    .unlock = fake_unlock,
    .fill = fake_fill,
    .set_palette = fake_set_palette,
    .present = fake_present,
    .read_window = fake_read_window,
};

}  // namespace

const JX_PLAT_SURFACE *jx_plat_surface_fake() { return &k_fake; }
// Clears the counters and pending refusals only; surfaces already created stay valid and still
// need destroying.
void jx_plat_surface_fake_reset() { g_fake = FAKE_STATE{}; }
void jx_plat_surface_fake_refuse_locks(int32_t busy, int32_t failed) {
    g_fake.busy = busy;
    g_fake.failed = failed;
}
const JX_PLAT_SURFACE_FAKE_LOG *jx_plat_surface_fake_log() { return &g_fake.log; }
