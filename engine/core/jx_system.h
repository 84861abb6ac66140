// System check: the game's first start-up step and its last shutdown step.
//
// The check saves the accessibility hot-key settings and switches the hot
// keys off, asks which DirectX generation and which platform it runs on, and
// refuses to run below DirectX 5 or on any platform but the 9x family (1) and
// NT 5 or later (3). The answers come from a provider that tests replace; the
// Linux one reports version 0x701 and platform 3 (a modern system, nothing to
// probe), and there its saving and restoring of the hot keys succeed and
// change nothing: a Linux program leaves the user's accessibility settings
// alone. Main thread, before every other module starts and after all stopped.
#pragma once
#include <cstdint>

// The game's system_setup.
struct JX_SYS_CONFIG {
    uint32_t debug;     // not read
    uint32_t version;   // out: the DirectX version found
    uint32_t platform;  // out: the platform code
};

// DirectX versions (major and minor in hexadecimal).
inline constexpr uint32_t JX_SYS_DX_NONE = 0;
inline constexpr uint32_t JX_SYS_DX_1 = 0x100;  // DirectDraw only
inline constexpr uint32_t JX_SYS_DX_2 = 0x200;  // DirectDraw 2, or NT 4 without DirectInput
inline constexpr uint32_t JX_SYS_DX_3 = 0x300;  // DirectInput present
inline constexpr uint32_t JX_SYS_DX_5 = 0x500;
inline constexpr uint32_t JX_SYS_DX_501 = 0x501;  // 9x of a build above 1353
inline constexpr uint32_t JX_SYS_DX_701 = 0x701;  // NT 5 or later
// Platforms.
inline constexpr uint32_t JX_SYS_UNKNOWN = 0;
inline constexpr uint32_t JX_SYS_WIN9X = 1;
inline constexpr uint32_t JX_SYS_NT4 = 2;
inline constexpr uint32_t JX_SYS_NT5 = 3;

// Where the check gets its answers.
struct JX_SYS_PROVIDER {
    // The DirectX version and platform codes; 1, or 0 when the system cannot
    // be asked (both then read 0).
    int (*query)(uint32_t *version, uint32_t *platform);
    // Saves the sticky-keys and filter-keys settings and switches their hot
    // keys off; 1, or 0.
    int (*save_access_keys)();
    // Puts the saved settings back; 1, or 0.
    int (*restore_access_keys)();
};

// Installs a provider (NULL: this system's own); returns the previous one.
// Refuses (returns NULL, keeps the current) one with a NULL entry.
const JX_SYS_PROVIDER *jx_sys_set_provider(const JX_SYS_PROVIDER *provider);

// 1 when the program may run; otherwise shows "Sorry, but this program
// requires Direct/X 5.0 or newer to be installed on a Windows 9x or Windows
// 2000 system. Click Ok to exit." through jx_dsp_message (NULL caption, type
// 0), puts the hot-key settings back and returns 0. The version and platform
// go into the config's words 1 and 2 (a NULL config only gets no copy).
int jx_sys_check_directx(JX_SYS_CONFIG *config);
// The provider's version and platform codes (both 0 when it cannot tell);
// NULL pointers are skipped.
void jx_sys_get_directx_version(uint32_t *version, uint32_t *platform);
// Puts back the hot-key settings saved by the check; the last shutdown step. 1, or 0.
int jx_sys_restore_access_keys();
