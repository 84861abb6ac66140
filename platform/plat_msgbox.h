// Platform: message boxes with the Windows button sets and answers.
//
// With the environment variable JX_NO_MESSAGE_BOX set, or when no box can be
// shown (no display), the box is written to standard error and the default
// button is returned: no run under CI ever waits for a person.
#pragma once
#include <cstdint>

struct JX_PLAT_MSGBOX {
    // Shows a modal box of Windows type `type` (MB_OK, MB_YESNO, ... with icon
    // bits); returns IDOK, IDCANCEL, IDYES or IDNO.
    int (*show)(const char *text, const char *caption, uint32_t type);
};

const JX_PLAT_MSGBOX *jx_plat_msgbox();
const JX_PLAT_MSGBOX *jx_plat_msgbox_use(const JX_PLAT_MSGBOX *table);
