// The language screen: the languages file's slots, one frame at a time.
#include "game/language_screen.h"

#include <cstdio>
#include <cstring>

#include "engine/bitmap/jx_bit_copy.h"
#include "engine/bitmap/jx_bit_file.h"
#include "engine/bitmap/jx_font.h"
#include "engine/core/jx_input.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_mem.h"
#include "engine/display/jx_language.h"
#include "game/game_texts.h"
#include "game/text_screen.h"
#include "game/world/game_errors.h"

// Loads the languages on offer and runs the screen that picks one, a frame per call.
// read_languages fills the slots; Language_Screen does nothing without a screen bitmap or once
// language_chosen is set. Order matters within a frame: the keys move the selection, draw_rows
// draws the rows and records the highlighted language's number, and only then is a confirming key
// tested, because choose saves that number and frees the names, pictures and fonts that drawing
// uses.
LANGUAGE_SLOT language_slots[LANGUAGE_SLOTS];
int32_t language_count;
int32_t language_chosen;
int32_t language_selection;
int32_t language_highlighted_number;

namespace {

constexpr uint16_t CODE_W = 17, CODE_ENTER = 28, CODE_SPACE = 57, CODE_UP = 200, CODE_DOWN = 208;
constexpr int ROW_HEIGHT = 64;
constexpr int TITLE_CELL = 32;
constexpr int FLAG_W = 56, FLAG_H = 33;
constexpr const char *TITLE = "Select a Language:";

struct SCREEN_STATE {
    JX_BITMAP background;
    JX_FONT title_font, name_font, lit_font;
    uint8_t fonts_loaded;
    int (*released)(uint16_t code);
};
SCREEN_STATE g_screen;

int input_released(uint16_t code) {
    return g_screen.released != nullptr ? g_screen.released(code) : jx_inp_released(code);
}

// Characters of a UTF-8 text (the bytes that begin one).
int utf8_length(const char *text) {
    // A byte of the form 10xxxxxx continues a character and adds 0; other bytes add 1. The two
    // bytes C3 A9 (é) therefore count as 1, where strlen would give 2.
    int n = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; p++) {
        n += (*p & 0xC0) != 0x80;
    }
    return n;
}

// The slot number is 1-based like the file's keys: slot 3 reads Included_03 and fills
// language_slots[2]. The slot should be empty on entry, since its name pointer is simply
// overwritten.
void read_slot(int slot, const char *file) {
    char key[32];
    char section[LANGUAGE_NAME_MAX + 1];
    char name[LANGUAGE_NAME_MAX + 1];
    char abbreviation[LANGUAGE_NAME_MAX + 1];
    LANGUAGE_SLOT &s = language_slots[slot - 1];
    int32_t included = 0;
    std::snprintf(key, sizeof key, "Included_0%d", slot);
    // A missing key and a value of 0 both leave the name null, which is what makes draw_rows pass
    // over the slot.
    if (jx_io_ini_get_int("Languages", key, &included, file) == 0 || included == 0) {
        return;
    }
    language_count++;
    std::snprintf(key, sizeof key, "Language_0%d", slot);
    // The value read here is itself the name of the section that holds the language's details.
    jx_io_ini_get_string("Languages", key, section, LANGUAGE_NAME_MAX, file);
    jx_io_ini_get_string(section, "Name", name, LANGUAGE_NAME_MAX, file);
    jx_io_ini_get_string(section, "Abbreviation", abbreviation, LANGUAGE_NAME_MAX, file);
    jx_io_ini_get_int(section, "Number", &s.number, file);
    char flag[64];
    std::snprintf(flag, sizeof flag, "gfx\\lngflags\\flag_%s.png", abbreviation);
    jx_bit_load(&s.flag, flag, JX_BIT_LOAD_PALETTE);
    s.name = Str_Dup(name);
    if (s.name == nullptr) {
        Show_Error("Not enough memory for buffer in read_languages()");
    }
}

void free_fonts() {
    // The flag makes a repeated call do nothing, and once cleared it lets the next drawn frame
    // load the fonts again.
    if (g_screen.fonts_loaded) {
        jx_font_free(&g_screen.title_font);
        jx_font_free(&g_screen.name_font);
        jx_font_free(&g_screen.lit_font);
        g_screen.fonts_loaded = 0;
    }
}

void first_frame(JX_BITMAP *screen) {
    jx_font_load(&g_screen.title_font, "font\\langfont32.fnt", 0);
    jx_font_load(&g_screen.name_font, "font\\langfont64.fnt", 0);
    jx_font_load(&g_screen.lit_font, "font\\langfont_highlighted.fnt", 0);
    g_screen.fonts_loaded = 1;
    // The background is fitted to the screen once, here, so that the frames can copy it without
    // scaling.
    if (jx_bit_has_pixels(&g_screen.background) &&
        (g_screen.background.w != screen->w || g_screen.background.h != screen->h)) {
        JX_RECT size = {0, 0, static_cast<uint16_t>(screen->w), static_cast<uint16_t>(screen->h)};
        jx_bit_resize(&g_screen.background, &size, nullptr);
    }
}

void move_selection() {
    if (input_released(CODE_DOWN)) {
        language_selection++;
    } else if (input_released(CODE_UP)) {
        language_selection--;
    }
    // Wraps at both ends: with 3 languages, Down from row 2 gives 3 and then 0, and Up from row 0
    // gives -1 and then 2.
    if (language_selection < 0) {
        language_selection = language_count - 1;
    }
    if (language_selection > language_count - 1) {
        language_selection = 0;
    }
}

// Where the rows go: from the middle of the screen down; when they do not
// fit there (six languages on a 600-line screen), from below the title, as
// close together as the screen needs.
void row_layout(const JX_BITMAP *screen, int32_t title_y, int32_t *top, int32_t *step) {
    *top = screen->h / 2;
    *step = ROW_HEIGHT;
    if (language_count > 0 && *top + ROW_HEIGHT * language_count > screen->h) {
        *top = title_y + TITLE_CELL + 8;
        // On a 480-line screen with six rows this is (480 - 152) / 6 = 54, so the 64-line rows
        // overlap a little. The lower bound of 1 keeps the rows from all landing on one line.
        const int32_t room = (screen->h - *top) / language_count;
        *step = room < ROW_HEIGHT ? (room > 1 ? room : 1) : ROW_HEIGHT;
    }
}

void draw_rows(JX_BITMAP *screen, int32_t title_y) {
    int32_t top = 0, step = 0;
    row_layout(screen, title_y, &top, &step);
    // k counts filled slots only, to match language_selection: with slots 1 and 4 filled, slot 4
    // is row 1.
    int k = 0;
    for (LANGUAGE_SLOT &s : language_slots) {
        if (s.name == nullptr) {
            continue;
        }
        const int length = utf8_length(s.name);
        // Each character gets a 64-pixel cell. Seven characters on an 800-pixel screen are 448
        // wide and start at x = 176.
        const JX_RECT area = {static_cast<int16_t>((screen->w - ROW_HEIGHT * length) / 2),
                              static_cast<int16_t>(top + step * k), static_cast<uint16_t>(ROW_HEIGHT * length),
                              ROW_HEIGHT};
        const bool lit = k == language_selection;
        jx_font_printf(lit ? &g_screen.lit_font : &g_screen.name_font, screen, &area, 0, "%s", s.name);
        if (lit) {
            language_highlighted_number = s.number;
            // 71 is the flag's width of 56 plus a gap of 15; 16 lines down roughly centres a
            // 33-line flag in a 64-line row.
            const JX_RECT left = {static_cast<int16_t>(area.x - 71), static_cast<int16_t>(area.y + 16), FLAG_W, FLAG_H};
            const JX_RECT right = {static_cast<int16_t>(area.x + area.w + 16), static_cast<int16_t>(area.y + 16),
                                   FLAG_W, FLAG_H};
            jx_bit_copy(screen, &s.flag, &left, nullptr, JX_BIT_COPY_SCALE);
            jx_bit_copy(screen, &s.flag, &right, nullptr, JX_BIT_COPY_SCALE);
        }
        k++;
    }
}

void choose() {
    // Freeing first is possible because the number was already copied out of its slot by
    // draw_rows.
    Language_Screen_Free();
    jx_lng_select(Texts_Languages(), language_highlighted_number);
    Load_Language_Texts();
    language_chosen = 1;
    jx_io_ini_write_int("Application", "Language", language_highlighted_number, jx_io_get_settings_path());
    language_selection = 0;
}

}  // namespace

void Language_Screen_Set_Input(int (*released)(uint16_t code)) { g_screen.released = released; }

void read_languages(const char *file) {
    language_count = 0;
    for (int slot = 1; slot <= LANGUAGE_SLOTS; slot++) {
        read_slot(slot, file);
    }
    jx_bit_load(&g_screen.background, "gfx\\helpback.png", JX_BIT_LOAD_PALETTE);
    if (language_count == 0) {
        language_chosen = 1;  // nothing to choose: the list's own selection stays
    }
}

void Language_Screen() {
    JX_BITMAP *screen = Texts_Screen();
    if (screen == nullptr || language_chosen) {
        return;
    }
    if (!g_screen.fonts_loaded) {
        first_frame(screen);
    }
    // Without background pixels the title and the rows are still drawn.
    if (g_screen.background.pixels != nullptr) {
        jx_bit_copy(screen, &g_screen.background, nullptr, nullptr, 0);
    }
    const int32_t length = static_cast<int32_t>(std::strlen(TITLE));
    const int32_t title_y = screen->h / 2 - 128;
    // The area is one cell wider than the text: 18 characters give 19 * 32 = 608 pixels, so x = 96
    // on an 800-pixel screen.
    const JX_RECT title = {static_cast<int16_t>((screen->w - TITLE_CELL * length - TITLE_CELL) / 2),
                           static_cast<int16_t>(title_y), static_cast<uint16_t>((length + 1) * TITLE_CELL), TITLE_CELL};
    jx_font_printf(&g_screen.title_font, screen, &title, JX_FONT_SCALE, "%s", TITLE);
    move_selection();
    draw_rows(screen, title_y);
    if (input_released(CODE_ENTER) || input_released(CODE_SPACE) || input_released(CODE_W)) {
        choose();
    }
}

void Language_Screen_Free() {
    for (LANGUAGE_SLOT &s : language_slots) {
        if (s.name != nullptr) {
            jx_mem_free(s.name);
            s.name = nullptr;
        }
        // Outside the name test because read_slot loads the flag before it copies the name, so a
        // slot can hold a flag and no name.
        jx_bit_free(&s.flag);
    }
    jx_bit_free(&g_screen.background);
    free_fonts();
}
