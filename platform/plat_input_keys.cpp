// Platform: the map from SDL scancodes to PC scan codes of the set-1
// numbering, the codes the engine's input tables are indexed by.
//
// SDL scancodes name physical key positions (USB HID usages), so the map
// follows the key, not the layout's letter. A Linux evdev key code equals its
// set-1 code for the main block; the keys of the extended block (arrows, the
// navigation block, keypad Enter and "/", right Ctrl and Alt, the system and
// media keys) are 0x80 plus their code, as Windows numbers them.
#include <SDL.h>

#include "platform/plat_input.h"

namespace {

// Translates SDL's physical key codes into the scan codes that index the 256 key bytes, from one
// constant table that the functions below share. A key event goes through jx_plat_input_scan_code,
// which reads an array built from this table on its first call; a name lookup walks the table
// itself, and the count and entry functions let a caller list it. Nothing changes after that first
// build, and no set-up call is needed. Each row stands in rising order of scan code, which makes a
// repeated or missing code easy to spot, though no lookup relies on the order.
constexpr JX_PLAT_KEY kKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, "ESCAPE"},
    {SDL_SCANCODE_1, 0x02, "1"},
    {SDL_SCANCODE_2, 0x03, "2"},
    {SDL_SCANCODE_3, 0x04, "3"},
    {SDL_SCANCODE_4, 0x05, "4"},
    {SDL_SCANCODE_5, 0x06, "5"},
    {SDL_SCANCODE_6, 0x07, "6"},
    {SDL_SCANCODE_7, 0x08, "7"},
    {SDL_SCANCODE_8, 0x09, "8"},
    {SDL_SCANCODE_9, 0x0A, "9"},
    {SDL_SCANCODE_0, 0x0B, "0"},
    {SDL_SCANCODE_MINUS, 0x0C, "MINUS"},
    {SDL_SCANCODE_EQUALS, 0x0D, "EQUALS"},
    {SDL_SCANCODE_BACKSPACE, 0x0E, "BACK"},
    {SDL_SCANCODE_TAB, 0x0F, "TAB"},
    {SDL_SCANCODE_Q, 0x10, "Q"},
    {SDL_SCANCODE_W, 0x11, "W"},
    {SDL_SCANCODE_E, 0x12, "E"},
    {SDL_SCANCODE_R, 0x13, "R"},
    {SDL_SCANCODE_T, 0x14, "T"},
    {SDL_SCANCODE_Y, 0x15, "Y"},
    {SDL_SCANCODE_U, 0x16, "U"},
    {SDL_SCANCODE_I, 0x17, "I"},
    {SDL_SCANCODE_O, 0x18, "O"},
    {SDL_SCANCODE_P, 0x19, "P"},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, "LBRACKET"},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, "RBRACKET"},
    {SDL_SCANCODE_RETURN, 0x1C, "RETURN"},
    {SDL_SCANCODE_LCTRL, 0x1D, "LCONTROL"},
    {SDL_SCANCODE_A, 0x1E, "A"},
    {SDL_SCANCODE_S, 0x1F, "S"},
    {SDL_SCANCODE_D, 0x20, "D"},
    {SDL_SCANCODE_F, 0x21, "F"},
    {SDL_SCANCODE_G, 0x22, "G"},
    {SDL_SCANCODE_H, 0x23, "H"},
    {SDL_SCANCODE_J, 0x24, "J"},
    {SDL_SCANCODE_K, 0x25, "K"},
    {SDL_SCANCODE_L, 0x26, "L"},
    {SDL_SCANCODE_SEMICOLON, 0x27, "SEMICOLON"},
    {SDL_SCANCODE_APOSTROPHE, 0x28, "APOSTROPHE"},
    {SDL_SCANCODE_GRAVE, 0x29, "GRAVE"},
    {SDL_SCANCODE_LSHIFT, 0x2A, "LSHIFT"},
    {SDL_SCANCODE_BACKSLASH, 0x2B, "BACKSLASH"},
    {SDL_SCANCODE_Z, 0x2C, "Z"},
    {SDL_SCANCODE_X, 0x2D, "X"},
    {SDL_SCANCODE_C, 0x2E, "C"},
    {SDL_SCANCODE_V, 0x2F, "V"},
    {SDL_SCANCODE_B, 0x30, "B"},
    {SDL_SCANCODE_N, 0x31, "N"},
    {SDL_SCANCODE_M, 0x32, "M"},
    {SDL_SCANCODE_COMMA, 0x33, "COMMA"},
    {SDL_SCANCODE_PERIOD, 0x34, "PERIOD"},
    {SDL_SCANCODE_SLASH, 0x35, "SLASH"},
    {SDL_SCANCODE_RSHIFT, 0x36, "RSHIFT"},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, "MULTIPLY"},
    {SDL_SCANCODE_LALT, 0x38, "LMENU"},
    {SDL_SCANCODE_SPACE, 0x39, "SPACE"},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, "CAPITAL"},
    {SDL_SCANCODE_F1, 0x3B, "F1"},
    {SDL_SCANCODE_F2, 0x3C, "F2"},
    {SDL_SCANCODE_F3, 0x3D, "F3"},
    {SDL_SCANCODE_F4, 0x3E, "F4"},
    {SDL_SCANCODE_F5, 0x3F, "F5"},
    {SDL_SCANCODE_F6, 0x40, "F6"},
    {SDL_SCANCODE_F7, 0x41, "F7"},
    {SDL_SCANCODE_F8, 0x42, "F8"},
    {SDL_SCANCODE_F9, 0x43, "F9"},
    {SDL_SCANCODE_F10, 0x44, "F10"},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, "NUMLOCK"},
    {SDL_SCANCODE_SCROLLLOCK, 0x46, "SCROLL"},
    {SDL_SCANCODE_KP_7, 0x47, "NUMPAD7"},
    {SDL_SCANCODE_KP_8, 0x48, "NUMPAD8"},
    {SDL_SCANCODE_KP_9, 0x49, "NUMPAD9"},
    {SDL_SCANCODE_KP_MINUS, 0x4A, "SUBTRACT"},
    {SDL_SCANCODE_KP_4, 0x4B, "NUMPAD4"},
    {SDL_SCANCODE_KP_5, 0x4C, "NUMPAD5"},
    {SDL_SCANCODE_KP_6, 0x4D, "NUMPAD6"},
    {SDL_SCANCODE_KP_PLUS, 0x4E, "ADD"},
    {SDL_SCANCODE_KP_1, 0x4F, "NUMPAD1"},
    {SDL_SCANCODE_KP_2, 0x50, "NUMPAD2"},
    {SDL_SCANCODE_KP_3, 0x51, "NUMPAD3"},
    {SDL_SCANCODE_KP_0, 0x52, "NUMPAD0"},
    {SDL_SCANCODE_KP_PERIOD, 0x53, "DECIMAL"},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, "OEM_102"},
    {SDL_SCANCODE_F11, 0x57, "F11"},
    {SDL_SCANCODE_F12, 0x58, "F12"},
    {SDL_SCANCODE_F13, 0x64, "F13"},
    {SDL_SCANCODE_F14, 0x65, "F14"},
    {SDL_SCANCODE_F15, 0x66, "F15"},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70, "KANA"},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73, "ABNT_C1"},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79, "CONVERT"},
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B, "NOCONVERT"},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D, "YEN"},
    {SDL_SCANCODE_KP_EQUALS, 0x8D, "NUMPADEQUALS"},
    {SDL_SCANCODE_STOP, 0x95, "STOP"},
    {SDL_SCANCODE_AUDIONEXT, 0x99, "NEXTTRACK"},
    {SDL_SCANCODE_KP_ENTER, 0x9C, "NUMPADENTER"},
    {SDL_SCANCODE_RCTRL, 0x9D, "RCONTROL"},
    {SDL_SCANCODE_AUDIOMUTE, 0xA0, "MUTE"},
    {SDL_SCANCODE_CALCULATOR, 0xA1, "CALCULATOR"},
    {SDL_SCANCODE_AUDIOPLAY, 0xA2, "PLAYPAUSE"},
    {SDL_SCANCODE_AUDIOSTOP, 0xA4, "MEDIASTOP"},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE, "VOLUMEDOWN"},
    {SDL_SCANCODE_VOLUMEUP, 0xB0, "VOLUMEUP"},
    {SDL_SCANCODE_AC_HOME, 0xB2, "WEBHOME"},
    {SDL_SCANCODE_KP_COMMA, 0xB3, "NUMPADCOMMA"},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5, "DIVIDE"},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7, "SYSRQ"},
    {SDL_SCANCODE_RALT, 0xB8, "RMENU"},
    {SDL_SCANCODE_PAUSE, 0xC5, "PAUSE"},
    {SDL_SCANCODE_HOME, 0xC7, "HOME"},
    {SDL_SCANCODE_UP, 0xC8, "UP"},
    {SDL_SCANCODE_PAGEUP, 0xC9, "PRIOR"},
    {SDL_SCANCODE_LEFT, 0xCB, "LEFT"},
    {SDL_SCANCODE_RIGHT, 0xCD, "RIGHT"},
    {SDL_SCANCODE_END, 0xCF, "END"},
    {SDL_SCANCODE_DOWN, 0xD0, "DOWN"},
    {SDL_SCANCODE_PAGEDOWN, 0xD1, "NEXT"},
    {SDL_SCANCODE_INSERT, 0xD2, "INSERT"},
    {SDL_SCANCODE_DELETE, 0xD3, "DELETE"},
    {SDL_SCANCODE_LGUI, 0xDB, "LWIN"},
    {SDL_SCANCODE_RGUI, 0xDC, "RWIN"},
    {SDL_SCANCODE_APPLICATION, 0xDD, "APPS"},
    {SDL_SCANCODE_POWER, 0xDE, "POWER"},
    {SDL_SCANCODE_SLEEP, 0xDF, "SLEEP"},
    {SDL_SCANCODE_AC_SEARCH, 0xE5, "WEBSEARCH"},
    {SDL_SCANCODE_AC_BOOKMARKS, 0xE6, "WEBFAVORITES"},
    {SDL_SCANCODE_AC_REFRESH, 0xE7, "WEBREFRESH"},
    {SDL_SCANCODE_AC_STOP, 0xE8, "WEBSTOP"},
    {SDL_SCANCODE_AC_FORWARD, 0xE9, "WEBFORWARD"},
    {SDL_SCANCODE_AC_BACK, 0xEA, "WEBBACK"},
    {SDL_SCANCODE_COMPUTER, 0xEB, "MYCOMPUTER"},
    {SDL_SCANCODE_MAIL, 0xEC, "MAIL"},
    {SDL_SCANCODE_MEDIASELECT, 0xED, "MEDIASELECT"},
};

// Derived from the array, so a row added to or removed from kKeys changes the count and the bound
// in jx_plat_input_key with no second edit.
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

}  // namespace

size_t jx_plat_input_key_count() { return kKeyCount; }

// The pointer leads into the constant table, so it stays valid for the whole run and the caller
// must not free it. The index is unsigned: a negative number passed in wraps to a huge one and
// gives NULL too.
const JX_PLAT_KEY *jx_plat_input_key(size_t index) { return index < kKeyCount ? &kKeys[index] : nullptr; }

// Built by the first call and only read afterwards. C++ makes the initialisation of a local static
// thread-safe, which matters because the event watch may run on whichever thread pushes an event.
// For example, SDL_SCANCODE_UP is 82, so element 82 holds 0xC8 and a call with 82 returns that.
uint8_t jx_plat_input_scan_code(int32_t sdl_scancode) {
    // A table indexed by scancode, made once: the lookup runs for every key event.
    static const auto by_scancode = [] {
        // The array is wrapped in a struct because a lambda cannot return a bare array by value.
        // The empty braces zero it, and that zero is the answer for every scancode without a row.
        struct TABLE {
            uint8_t code[SDL_NUM_SCANCODES];
        } t{};
        // The store has no bounds check, so each row's scancode must lie in 0 to SDL_NUM_SCANCODES
        // - 1. Two rows with the same scancode would leave the later one's code here.
        for (const JX_PLAT_KEY &k : kKeys) t.code[k.sdl_scancode] = k.scan_code;
        return t;
    }();
    // The parameter is signed, so both ends need a test before it serves as an index.
    // SDL_SCANCODE_UNKNOWN, which is 0, passes and still gives 0, since no row names it.
    if (sdl_scancode < 0 || sdl_scancode >= SDL_NUM_SCANCODES) return 0;
    return by_scancode.code[sdl_scancode];
}

// A linear search from the top, unlike the direct lookup above, so its cost grows with the table.
// The returned text is a string literal that the caller must not free.
const char *jx_plat_input_key_name(uint8_t scan_code) {
    // Code 0 means "no key", so it is kept from ever matching, even if a row were to carry it. The
    // result of a failed jx_plat_input_scan_code can therefore be passed straight in and gives
    // NULL.
    for (const JX_PLAT_KEY &k : kKeys)
        if (k.scan_code == scan_code && scan_code != 0) return k.name;
    // Reached for codes in the gaps of the numbering as well, such as 0x54, which lies between
    // DECIMAL (0x53) and OEM_102 (0x56); callers must test for NULL before using the name.
    return nullptr;
}
