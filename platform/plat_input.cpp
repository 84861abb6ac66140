// Platform: the input devices on SDL2, the real back end.
//
// Keys and mouse buttons are not read from SDL's own state: SDL keeps that
// only for the events its video driver sends, so an event pushed by a test
// would never reach it. An event watch sees every event as it is pushed,
// whoever pushes it, and keeps the state here.
#include "platform/plat_input.h"

#include <SDL.h>

#include <atomic>
#include <cstring>

#include "platform/plat_table.h"

namespace {

// What the event watch writes (on the thread that pushes the event: the main
// thread's SDL_PumpEvents, or a test) and the main thread reads.
struct WATCHED_STATE {
    std::atomic<uint8_t> keys[JX_PLAT_KEY_COUNT];
    std::atomic<uint8_t> buttons[JX_PLAT_MOUSE_BUTTONS];
    std::atomic<int32_t> dx, dy;
};
WATCHED_STATE g_watched;

struct REAL_JOYSTICK {
    SDL_Joystick *sdl;
    SDL_JoystickGUID guid;  // finds the device again after it was unplugged
    int32_t range;
    uint32_t dead_zone;
};

// Main thread only.
struct REAL_INPUT {
    int open;
    int keyboard_taken;
    int mouse_taken;
    int slots;
    REAL_JOYSTICK joysticks[JX_PLAT_JOYSTICK_SLOTS];
};
REAL_INPUT g_real;

void clear_keys_and_buttons() {
    for (std::atomic<uint8_t> &k : g_watched.keys) k.store(0, std::memory_order_relaxed);
    for (std::atomic<uint8_t> &b : g_watched.buttons) b.store(0, std::memory_order_relaxed);
}

// SDL's buttons 1 left, 2 middle, 3 right, 4 first extra, in the engine's
// order left, right, middle, first extra; -1 for the others.
int button_index(uint8_t sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        case SDL_BUTTON_X1: return 3;
        default: return -1;
    }
}

// The scancode as the number the event holds: whoever pushed the event may
// have put any value there, and loading one outside SDL_Scancode's list as
// the enumeration is undefined.
int32_t scancode_of(const SDL_KeyboardEvent &key) {
    int32_t code;
    static_assert(sizeof code == sizeof key.keysym.scancode, "SDL_Scancode is an int");
    std::memcpy(&code, &key.keysym.scancode, sizeof code);
    return code;
}

int SDLCALL watch(void *, SDL_Event *e) {
    switch (e->type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // A repeat changes nothing: the key is down already.
            if (e->key.repeat) break;
            if (uint8_t scan = jx_plat_input_scan_code(scancode_of(e->key)))
                g_watched.keys[scan].store(e->type == SDL_KEYDOWN ? JX_PLAT_DOWN : 0, std::memory_order_relaxed);
            break;
        case SDL_MOUSEMOTION:
            g_watched.dx.fetch_add(e->motion.xrel, std::memory_order_relaxed);
            g_watched.dy.fetch_add(e->motion.yrel, std::memory_order_relaxed);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int b = button_index(e->button.button);
            if (b >= 0)
                g_watched.buttons[b].store(e->type == SDL_MOUSEBUTTONDOWN ? JX_PLAT_DOWN : 0,
                                           std::memory_order_relaxed);
            break;
        }
        case SDL_WINDOWEVENT:
            // A key let go while another window has the focus sends us no key
            // up: nothing stays down across a focus change.
            if (e->window.event == SDL_WINDOWEVENT_FOCUS_LOST) clear_keys_and_buttons();
            break;
        default: break;
    }
    return 1;
}

int video_running() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

int real_open() {
    if (g_real.open) return 1;
    // A window without the focus would otherwise read its joysticks as zeros.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return 0;
    clear_keys_and_buttons();
    g_watched.dx.store(0);
    g_watched.dy.store(0);
    SDL_AddEventWatch(watch, nullptr);
    g_real = REAL_INPUT{};
    g_real.open = 1;
    return 1;
}

void release_mouse() {
    if (!video_running()) return;
    SDL_SetRelativeMouseMode(SDL_FALSE);
    SDL_ShowCursor(SDL_ENABLE);
}

void real_close() {
    if (!g_real.open) return;
    if (g_real.mouse_taken) release_mouse();
    for (int i = 0; i < g_real.slots; ++i)
        if (g_real.joysticks[i].sdl) SDL_JoystickClose(g_real.joysticks[i].sdl);
    SDL_DelEventWatch(watch, nullptr);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    g_real = REAL_INPUT{};
}

void real_poll() {
    if (!g_real.open) return;
    // The watch sees the events as the pump pushes them; they stay queued for
    // the window layer's pump. Without video nobody takes the joysticks'
    // events off the queue, so they are dropped here.
    SDL_PumpEvents();
    SDL_JoystickUpdate();
    if (!video_running()) SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_JOYBATTERYUPDATED);
}

int real_keyboard_take(int take) {
    if (!g_real.open) return 0;
    g_real.keyboard_taken = take ? 1 : 0;
    return 1;
}

int real_keyboard_read(uint8_t *keys) {
    if (!g_real.open || !g_real.keyboard_taken || !keys) return 0;
    for (int i = 0; i < JX_PLAT_KEY_COUNT; ++i) keys[i] = g_watched.keys[i].load(std::memory_order_relaxed);
    return 1;
}

int real_mouse_take(int take) {
    if (!g_real.open) return 0;
    if (take) {
        g_watched.dx.store(0);
        g_watched.dy.store(0);
        // Relative mode where the driver has it (X11 with XInput 2); without
        // it the movement still adds up from the pointer's positions.
        if (video_running()) SDL_SetRelativeMouseMode(SDL_TRUE);
    } else if (g_real.mouse_taken) {
        release_mouse();
    }
    g_real.mouse_taken = take ? 1 : 0;
    return 1;
}

int real_mouse_read(JX_PLAT_MOUSE *mouse) {
    if (!g_real.open || !g_real.mouse_taken || !mouse) return 0;
    mouse->dx = g_watched.dx.exchange(0);
    mouse->dy = g_watched.dy.exchange(0);
    for (int i = 0; i < JX_PLAT_MOUSE_BUTTONS; ++i)
        mouse->buttons[i] = g_watched.buttons[i].load(std::memory_order_relaxed);
    return 1;
}

// X11 swaps buttons in the server's pointer map, below SDL: the buttons SDL
// reports are already the user's, so there is nothing to swap here.
int real_mouse_swapped() { return 0; }

int real_joystick_count() {
    if (!g_real.open) return 0;
    int n = SDL_NumJoysticks();
    return n > 0 ? n : 0;
}

int real_joystick_open(int device, int32_t range, uint32_t dead_zone) {
    if (!g_real.open || g_real.slots >= JX_PLAT_JOYSTICK_SLOTS) return -1;
    SDL_Joystick *sdl = SDL_JoystickOpen(device);
    if (!sdl) return -1;
    int slot = g_real.slots++;
    g_real.joysticks[slot] = REAL_JOYSTICK{sdl, SDL_JoystickGetGUID(sdl), range, dead_zone};
    return slot;
}

REAL_JOYSTICK *joystick_of(int slot) {
    if (!g_real.open || slot < 0 || slot >= g_real.slots || !g_real.joysticks[slot].sdl) return nullptr;
    return &g_real.joysticks[slot];
}

int real_joystick_read(int slot, JX_PLAT_JOYSTICK *state) {
    if (!state) return 0;
    *state = JX_PLAT_JOYSTICK{};
    REAL_JOYSTICK *j = joystick_of(slot);
    if (!j || !SDL_JoystickGetAttached(j->sdl)) return 0;
    int axes = SDL_JoystickNumAxes(j->sdl), buttons = SDL_JoystickNumButtons(j->sdl);
    for (int a = 0; a < axes && a < JX_PLAT_JOYSTICK_AXES; ++a)
        state->axes[a] = jx_plat_input_axis_scale(SDL_JoystickGetAxis(j->sdl, a), j->range, j->dead_zone);
    for (int b = 0; b < buttons && b < JX_PLAT_JOYSTICK_BUTTONS; ++b)
        state->buttons[b] = SDL_JoystickGetButton(j->sdl, b) ? JX_PLAT_DOWN : 0;
    return 1;
}

int same_guid(const SDL_JoystickGUID &a, const SDL_JoystickGUID &b) {
    return std::memcmp(a.data, b.data, sizeof a.data) == 0;
}

int in_a_slot(SDL_Joystick *sdl) {
    for (int i = 0; i < g_real.slots; ++i)
        if (sdl && g_real.joysticks[i].sdl == sdl) return 1;
    return 0;
}

// A joystick unplugged and plugged in again comes back as a new device with
// the same GUID; one that no slot holds takes the slot over.
int real_joystick_reacquire(int slot) {
    REAL_JOYSTICK *j = joystick_of(slot);
    if (!j) return 0;
    if (SDL_JoystickGetAttached(j->sdl)) return 1;
    int n = SDL_NumJoysticks();
    for (int d = 0; d < n; ++d) {
        if (!same_guid(SDL_JoystickGetDeviceGUID(d), j->guid)) continue;
        if (in_a_slot(SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(d)))) continue;
        SDL_Joystick *again = SDL_JoystickOpen(d);
        if (!again) continue;
        SDL_JoystickClose(j->sdl);
        j->sdl = again;
        return 1;
    }
    return 0;
}

const JX_PLAT_INPUT k_real = {
    .open = real_open,
    .close = real_close,
    .poll = real_poll,
    .keyboard_take = real_keyboard_take,
    .keyboard_read = real_keyboard_read,
    .mouse_take = real_mouse_take,
    .mouse_read = real_mouse_read,
    .mouse_swapped = real_mouse_swapped,
    .joystick_count = real_joystick_count,
    .joystick_open = real_joystick_open,
    .joystick_read = real_joystick_read,
    .joystick_reacquire = real_joystick_reacquire,
};

std::atomic<const JX_PLAT_INPUT *> g_table{&k_real};

}  // namespace

int32_t jx_plat_input_axis_scale(int32_t value, int32_t range, uint32_t dead_zone) {
    if (range <= 0) return 0;
    if (dead_zone > 10000) dead_zone = 10000;
    constexpr int64_t full = 32767;
    int64_t magnitude = value < 0 ? -int64_t{value} : int64_t{value};
    if (magnitude > full) magnitude = full;
    int64_t zone = full * dead_zone / 10000;
    if (magnitude <= zone) return 0;
    int64_t travel = full - zone;
    int64_t scaled = ((magnitude - zone) * range * 2 + travel) / (2 * travel);
    return static_cast<int32_t>(value < 0 ? -scaled : scaled);
}

const JX_PLAT_INPUT *jx_plat_input() { return g_table.load(std::memory_order_acquire); }

const JX_PLAT_INPUT *jx_plat_input_use(const JX_PLAT_INPUT *table) {
    return jx_plat_table_use(&g_table, &k_real, table);
}
