// Platform: message boxes with the Windows button sets and answers.
//
// Types and answers carry the Windows numbers: the button set is the low four
// bits (0 OK, 1 OK/Cancel, 2 Abort/Retry/Ignore, 3 Yes/No/Cancel, 4 Yes/No,
// 5 Retry/Cancel), the icon the next four (0x10 stop, 0x20 question, 0x30
// exclamation, 0x40 information), the default button 0x000 / 0x100 / 0x200
// (first, second, third); answers are IDOK 1, IDCANCEL 2, IDABORT 3, IDRETRY 4,
// IDIGNORE 5, IDYES 6, IDNO 7.
//
// With the environment variable JX_NO_MESSAGE_BOX set (to anything but an
// empty text), or when no box can be shown (no display), the box is written
// to standard error as "caption: text" and the default button is returned: no
// run under CI ever waits for a person. SDL's video is never started for a
// box: SDL shows one without it on X11 and fails at once without a display.
#pragma once
#include <cstddef>
#include <cstdint>

// Box types and answers in the Windows numbering; the engine's message tables
// use the same constants.
inline constexpr uint32_t MB_OK = 0x00;
inline constexpr uint32_t MB_OKCANCEL = 0x01;
inline constexpr uint32_t MB_ABORTRETRYIGNORE = 0x02;
inline constexpr uint32_t MB_YESNOCANCEL = 0x03;
inline constexpr uint32_t MB_YESNO = 0x04;
inline constexpr uint32_t MB_RETRYCANCEL = 0x05;
inline constexpr uint32_t MB_ICONHAND = 0x10;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr uint32_t MB_ICONASTERISK = 0x40;
inline constexpr uint32_t MB_DEFBUTTON2 = 0x100;
inline constexpr uint32_t MB_DEFBUTTON3 = 0x200;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

struct JX_PLAT_MSGBOX {
    // Shows a modal box of Windows type `type` (MB_OK, MB_YESNO, ... with icon
    // bits) and returns the answer of the pressed button (closing the box
    // answers as Escape: Cancel where there is one, else the default button).
    // A NULL caption is "Error", a NULL text "".
    int (*show)(const char *text, const char *caption, uint32_t type);
};

const JX_PLAT_MSGBOX *jx_plat_msgbox();
// Installs a table (NULL: the real one); returns the previous one. Refuses
// (returns NULL, keeps the current) a table with any NULL entry.
const JX_PLAT_MSGBOX *jx_plat_msgbox_use(const JX_PLAT_MSGBOX *table);

// The answer of the default button of a box of `type` (an unknown button set
// is shown as OK; a default beyond the last button is the first).
int jx_plat_msgbox_default_answer(uint32_t type);

// The fake: records every box and answers from a script, or with the default
// button once the script is used up. Install it with
// jx_plat_msgbox_use(jx_plat_msgbox_fake()).
const JX_PLAT_MSGBOX *jx_plat_msgbox_fake();
// Forgets the recorded boxes and the script.
void jx_plat_msgbox_fake_reset();
// Adds an answer to the script (at most 32 wait); 1, or 0 when full.
int jx_plat_msgbox_fake_answer(int answer);

struct JX_PLAT_MSGBOX_RECORD {
    char text[1024];    // cut to 1023 bytes
    char caption[128];  // cut to 127 bytes; "" for a NULL caption
    uint32_t type;
    int answer;
};
// How many boxes were shown since the reset.
int jx_plat_msgbox_fake_count();
// The n-th box since the reset (0 first; the first 32 are kept), or NULL.
const JX_PLAT_MSGBOX_RECORD *jx_plat_msgbox_fake_record(int n);
