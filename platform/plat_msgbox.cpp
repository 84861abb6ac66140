// Platform: message boxes, the real back end on SDL's message box.
#include "platform/plat_msgbox.h"

#include "platform/plat_system.h"
#include "platform/plat_table.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>

namespace {

// Shows a modal box through SDL and returns the pressed button as a Windows answer, falling back
// to standard error when no box appears. The type's bits pick a row of k_sets, a default button
// and an icon; show_sdl_box builds SDL's button data from them, with the answer itself as each
// button's id. real_show tries that first, then writes the text out and returns the default
// answer. Callers reach it through the table in g_msgbox, which jx_plat_msgbox_use swaps.
struct BUTTON_SET {
    int count;
    int answers[3];
    const char *labels[3];
    int escape;  // answer of the Escape key (and of closing the box); 0: the default
};

// Indexed by the low four bits of the type.
const BUTTON_SET k_sets[] = {
    {1, {IDOK}, {"OK"}, IDOK},
    {2, {IDOK, IDCANCEL}, {"OK", "Cancel"}, IDCANCEL},
    {3, {IDABORT, IDRETRY, IDIGNORE}, {"Abort", "Retry", "Ignore"}, 0},
    {3, {IDYES, IDNO, IDCANCEL}, {"Yes", "No", "Cancel"}, IDCANCEL},
    {2, {IDYES, IDNO}, {"Yes", "No"}, 0},
    {2, {IDRETRY, IDCANCEL}, {"Retry", "Cancel"}, IDCANCEL},
};

// Sets 6 to 15 have no row and fall back to OK, so the lookup can't run past the table.
const BUTTON_SET &button_set(uint32_t type) {
    uint32_t set = type & 0x0F;
    return set < sizeof k_sets / sizeof k_sets[0] ? k_sets[set] : k_sets[0];
}

// For 0x103 the index is 1 in the Yes/No/Cancel set, so No is the default. For 0x204 the index 2
// lies past the two buttons of Yes/No and becomes 0, which is Yes.
int default_index(uint32_t type) {
    int index = static_cast<int>((type >> 8) & 0x0F);
    return index < button_set(type).count ? index : 0;
}

// SDL has no question icon, so 0x20 shares the information one.
Uint32 icon_flags(uint32_t type) {
    switch (type & 0xF0) {
        case 0x10: return SDL_MESSAGEBOX_ERROR;
        case 0x30: return SDL_MESSAGEBOX_WARNING;
        case 0x20:
        case 0x40: return SDL_MESSAGEBOX_INFORMATION;
        default: return 0;
    }
}

bool boxes_disabled() {
    const char *value = std::getenv("JX_NO_MESSAGE_BOX");
    return value != nullptr && value[0] != '\0';
}

// 1 and the answer when SDL showed the box; 0 when it could not.
int show_sdl_box(const char *text, const char *caption, uint32_t type, int *answer) {
    const BUTTON_SET &set = button_set(type);
    int preferred = default_index(type);
    SDL_MessageBoxButtonData buttons[3];
    for (int i = 0; i < set.count; i++) {
        buttons[i].flags = 0;
        if (i == preferred) buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        // In a set whose escape is 0 no button gets this flag, because no answer is 0.
        if (set.answers[i] == set.escape) buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons[i].buttonid = set.answers[i];
        buttons[i].text = set.labels[i];
    }
    SDL_MessageBoxData data = {};
    data.flags = icon_flags(type) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    data.window = nullptr;
    data.title = caption;
    data.message = text;
    data.numbuttons = set.count;
    data.buttons = buttons;
    int hit = -1;
    if (SDL_ShowMessageBox(&data, &hit) != 0) return 0;
    // Closed by the window manager: what Escape would give, else the default.
    if (hit < 0) hit = set.escape != 0 ? set.escape : set.answers[preferred];
    *answer = hit;
    return 1;
}

int real_show(const char *text, const char *caption, uint32_t type) {
    if (text == nullptr) text = "";
    if (caption == nullptr) caption = "Error";
    int answer = 0;
    // The variable is tested first, so SDL isn't called at all when boxes are disabled.
    if (!boxes_disabled() && show_sdl_box(text, caption, type, &answer)) return answer;
    const JX_PLAT_SYSTEM *system = jx_plat_system();
    system->write_stderr(caption);
    system->write_stderr(": ");
    system->write_stderr(text);
    system->write_stderr("\n");
    return jx_plat_msgbox_default_answer(type);
}

const JX_PLAT_MSGBOX k_real = {
    .show = real_show,
};

std::atomic<const JX_PLAT_MSGBOX *> g_msgbox{&k_real};

}  // namespace

int jx_plat_msgbox_default_answer(uint32_t type) { return button_set(type).answers[default_index(type)]; }

const JX_PLAT_MSGBOX *jx_plat_msgbox() { return g_msgbox.load(std::memory_order_acquire); }

const JX_PLAT_MSGBOX *jx_plat_msgbox_use(const JX_PLAT_MSGBOX *table) {
    return jx_plat_table_use(&g_msgbox, &k_real, table);
}
