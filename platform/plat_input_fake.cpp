// Platform: the input devices, the fake: the test writes what the devices
// hold into JX_PLAT_INPUT_FAKE, the reads return it, and every take, open and
// reacquire is recorded.
#include <cstring>

#include "platform/plat_input.h"

namespace {

// The functions of the table all work on this one record, so a test's writes show in the next call
// and no state is kept elsewhere. Takes, reads and joystick opens succeed only between open and
// close. A joystick is named by device index until it is opened and by slot afterwards; reading
// and reacquiring turn the slot back into the device to reach the scripted state.
JX_PLAT_INPUT_FAKE g_fake;

int fake_open() {
    // Counted before the outcome is known, so failed opens are in the count too.
    ++g_fake.opens;
    if (g_fake.open_fails) {
        // Used up by one failure: the next open works again, whatever value the test wrote.
        g_fake.open_fails = 0;
        return 0;
    }
    g_fake.opened = 1;
    g_fake.slots = 0;
    return 1;
}

void fake_close() {
    // A close while not open is not counted; the script and the other counts stay for the test to
    // look at.
    if (!g_fake.opened) return;
    ++g_fake.closes;
    g_fake.opened = 0;
    g_fake.keyboard_taken = g_fake.mouse_taken = 0;
    g_fake.slots = 0;
}

void fake_poll() { ++g_fake.polls; }

// Shared by keyboard and mouse. A scripted failure hits only a take, once; giving up neither fails
// by it nor uses it up.
int take(int *taken, int *count, int *fails, int on) {
    ++*count;
    if (!g_fake.opened) return 0;
    if (on && *fails) {
        *fails = 0;
        return 0;
    }
    *taken = on ? 1 : 0;
    return 1;
}

int fake_keyboard_take(int on) {
    return take(&g_fake.keyboard_taken, &g_fake.keyboard_takes, &g_fake.keyboard_take_fails, on);
}

int fake_keyboard_read(uint8_t *keys) {
    if (!g_fake.opened || !g_fake.keyboard_taken || !keys) return 0;
    std::memcpy(keys, g_fake.keys, sizeof g_fake.keys);
    return 1;
}

int fake_mouse_take(int on) {
    int ok = take(&g_fake.mouse_taken, &g_fake.mouse_takes, &g_fake.mouse_take_fails, on);
    // Movement written before the take is lost, so a test has to write it afterwards.
    if (ok && on) g_fake.mouse.dx = g_fake.mouse.dy = 0;
    return ok;
}

int fake_mouse_read(JX_PLAT_MOUSE *mouse) {
    if (!g_fake.opened || !g_fake.mouse_taken || !mouse) return 0;
    *mouse = g_fake.mouse;
    g_fake.mouse.dx = g_fake.mouse.dy = 0;  // movement is used up, buttons stay
    return 1;
}

int fake_mouse_swapped() { return g_fake.swapped; }

int fake_joystick_count() { return g_fake.opened ? g_fake.joystick_count : 0; }

int fake_joystick_open(int device, int32_t range, uint32_t dead_zone) {
    // The second bound protects the arrays when a test sets joystick_count above their size.
    if (!g_fake.opened || device < 0 || device >= JX_PLAT_INPUT_FAKE_DEVICES || device >= g_fake.joystick_count)
        return -1;
    // Unlike open_fails, this flag stays set until the test clears it.
    if (g_fake.joystick_open_fails[device] || g_fake.slots >= JX_PLAT_JOYSTICK_SLOTS) return -1;
    // Only recorded: reads hand out the axes as written, unscaled.
    g_fake.range = range;
    g_fake.dead_zone = dead_zone;
    g_fake.slot_device[g_fake.slots] = device;
    return g_fake.slots++;
}

int device_of(int slot) { return g_fake.opened && slot >= 0 && slot < g_fake.slots ? g_fake.slot_device[slot] : -1; }

int fake_joystick_read(int slot, JX_PLAT_JOYSTICK *state) {
    if (!state) return 0;
    *state = JX_PLAT_JOYSTICK{};
    int device = device_of(slot);
    if (device < 0 || g_fake.joystick_lost[device]) return 0;
    *state = g_fake.joysticks[device];
    return 1;
}

int fake_joystick_reacquire(int slot) {
    ++g_fake.reacquires;
    int device = device_of(slot);
    if (device < 0 || g_fake.joystick_reacquire_fails) return 0;
    // Loss belongs to the device, so two slots opened on one device come back together.
    g_fake.joystick_lost[device] = 0;
    return 1;
}

const JX_PLAT_INPUT k_fake = {
    .open = fake_open,
    .close = fake_close,
    .poll = fake_poll,
    .keyboard_take = fake_keyboard_take,
    .keyboard_read = fake_keyboard_read,
    .mouse_take = fake_mouse_take,
    .mouse_read = fake_mouse_read,
    .mouse_swapped = fake_mouse_swapped,
    .joystick_count = fake_joystick_count,
    .joystick_open = fake_joystick_open,
    .joystick_read = fake_joystick_read,
    .joystick_reacquire = fake_joystick_reacquire,
};

}  // namespace

const JX_PLAT_INPUT *jx_plat_input_fake_table() { return &k_fake; }

JX_PLAT_INPUT_FAKE *jx_plat_input_fake() { return &g_fake; }

void jx_plat_input_fake_reset() { g_fake = JX_PLAT_INPUT_FAKE{}; }
