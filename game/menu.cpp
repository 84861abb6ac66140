// The menu: its pages, their items and the keys that move between them.
#include <cstdio>
#include <cstring>

#include "game/front_end.h"
#include "game/game_objects.h"
#include "game/game_state.h"
#include "game/keys.h"
#include "game/main_loop.h"
#include "game/scene.h"
#include "game/scene_links.h"
#include "game/sprite_text.h"
#include "game/world/game_errors.h"

namespace {

// Builds, draws and operates the menu pages, one call of Menu per frame. Menu makes the current
// page's items afresh, pulls the selection into the page's range, draws, and then tries the keys
// in a fixed order: Escape, Enter or Space, Left and Right, Up and Down. The handlers share
// menu_page, menu_selection and input_cooldown; a key is acted on only while the cooldown is 0 and
// each action sets it again, which spaces out the effects of a held key.
constexpr int BAR_SIZE = 256;
constexpr int NO_MESSAGE = -1;  // a blank line
constexpr int MESSAGE_MUSIC_BAR = 24, MESSAGE_MUSIC_SILENT = 25, MESSAGE_SOUND_BAR = 26, MESSAGE_SOUND_SILENT = 27,
              MESSAGE_SOUND_OFF = 42, MESSAGE_SOUND_UNAVAILABLE = 41, MESSAGE_MUSIC_OFF = 44,
              MESSAGE_MUSIC_UNAVAILABLE = 43, MESSAGE_SKY_ON = 36, MESSAGE_SKY_OFF = 37, MESSAGE_BACK = 32;
// The two negative values are states that share the number with the real volumes, so they must be
// tested before any arithmetic on a volume.
constexpr int32_t VOLUME_UNAVAILABLE = -1, VOLUME_OFF = -2, VOLUME_STEP = 10, VOLUME_MAX = 100;

// Items are addressed by their index in text, headings and blank lines included. A blank inside
// the selectable range is an empty string, never null, because move_selection reads its first
// character.
struct PAGE {
    int count;        // items on the page
    int first, last;  // the selectable range; first > last: none
    const char *text[MENU_ITEMS];
};

// A PAGE holds only pointers, so the bar texts need storage that outlives page_items. They are
// rewritten whenever the sound page is built.
char music_bar[BAR_SIZE], sound_bar[BAR_SIZE];

const char *item(int message) { return message == NO_MESSAGE ? "" : Game_Message(message); }

// Writes either a state message (unavailable, off or silent) or the bar with its volume mark. The
// text in missing is reported when the bar message has no dash to mark.
void bar_text(char *out, int32_t volume, int bar, int unavailable, int off, int silent, const char *missing) {
    if (volume == VOLUME_UNAVAILABLE || volume == VOLUME_OFF || volume == 0) {
        const int message = volume == VOLUME_UNAVAILABLE ? unavailable : volume == VOLUME_OFF ? off : silent;
        std::snprintf(out, BAR_SIZE, "%s", Game_Message(message));
        return;
    }
    if (!Volume_Bar_Text(Game_Message(bar), volume, out, BAR_SIZE)) Show_Error("%s", missing);
}

// The item positions here are the numbers that enter tests, so moving an item means changing both.
// Pages without a case, such as the high scores, get no items and an empty range (first 1, last
// 0).
PAGE page_items() {
    const FRONT_END_LINKS *f = Front_End();
    switch (menu_page) {
        case MENU_PAGE_MAIN:
            return {6, 0, 5, {item(attract_mode ? 0 : 1), item(2), item(3), item(4), item(23), item(6)}};
        case MENU_PAGE_QUIT: return {6, 4, 5, {item(7), item(8), item(9), "", item(10), item(11)}};
        case MENU_PAGE_END_GAME: return {6, 4, 5, {item(12), item(13), item(14), "", item(15), item(16)}};
        case MENU_PAGE_OPTIONS:
            return {4, 2, 3, {"", "", item(textured_sky ? MESSAGE_SKY_ON : MESSAGE_SKY_OFF), item(MESSAGE_BACK)}};
        case MENU_PAGE_SOUND:
            bar_text(music_bar, f->Get_Music_Volume(), MESSAGE_MUSIC_BAR, MESSAGE_MUSIC_UNAVAILABLE, MESSAGE_MUSIC_OFF,
                     MESSAGE_MUSIC_SILENT, "Cant find volume bar for music!");
            bar_text(sound_bar, f->Get_Sound_Volume(), MESSAGE_SOUND_BAR, MESSAGE_SOUND_UNAVAILABLE, MESSAGE_SOUND_OFF,
                     MESSAGE_SOUND_SILENT, "Cant find volume bar for sound!");
            return {6, 0, 5, {music_bar, sound_bar, "", "", "", item(MESSAGE_BACK)}};
        default: return {0, 1, 0, {}};
    }
}

int32_t item_glyph_width(int i) {
    if (menu_page == MENU_PAGE_OPTIONS) return 10;
    if (menu_page == MENU_PAGE_SOUND && i < 2) return 8;
    return 14;
}

void draw_items(const PAGE &page) {
    for (int i = 0; i < page.count; i++) {
        const char *text = page.text[i];
        const int32_t length = static_cast<int32_t>(std::strlen(text));
        const CENTRED_LINE line = Centred_Line(length, item_glyph_width(i), MENU_LIMIT, MENU_CENTRE);
        // Rows are 16 apart from 14 down, so item 5 is at 94.
        const double y = 14 + 16 * i;
        const bool selected = i == menu_selection;
        const bool selectable = i >= page.first && i <= page.last;
        // Only items that could be selected but are not get colour 7 and translucency 2; headings
        // share the selected item's look, and the marker glyph tells them apart.
        const int32_t colour = selectable && !selected ? 7 : 0;
        const int32_t translucency = selectable && !selected ? 2 : 0;
        Draw_Sprite_Text(text, line.x, y, colour, 15, translucency, 14, line.glyph_width, 0, 0, line.advance);
        if (selected && selectable) {
            // Uses the glyph width that Centred_Line returned, which need not be the one asked
            // for. With width 14 and 10 characters, x is 68 - 60 = 8, so longer texts push the
            // marker further left.
            const double x = 68 - (line.glyph_width - 2) * length / 2;
            Draw_Sprite_Glyph(SPRITE_MENU_SELECTION, x, y, 0, 15, 0, 14, 11, 1, 0);
        }
    }
}

// Only entries equal to 1 count here, while the arrow key tests accept any nonzero value.
bool any_key_down() {
    for (uint8_t k : mapa_teclado)
        if (k == 1) return true;
    return false;
}

// The selection may lie outside the new page's range: the options page is opened with 0, and the
// next Menu call raises it to 2, its first selectable item.
void go(int page, int selection) {
    menu_page = static_cast<uint8_t>(page);
    menu_selection = selection;
}

// Goes up one level: the main page closes the menu and unpauses, other pages return to the main
// page.
void escape() {
    // Menu can set this entry itself, so it is cleared as soon as it is acted on.
    mapa_teclado[KEY_ESC] = 0;
    World_Play_Sound(EFFECT_MENU_BACK);
    input_cooldown = COOLDOWN_LONG;
    if (menu_page == MENU_PAGE_MAIN) {
        menu_open = 0;
        paused = 0;
        return;
    }
    // The high scores and options pages return to the item that opened them, the other pages to
    // item 0.
    int selection = 0;
    if (menu_page == MENU_PAGE_HISCORES) {
        Front_End()->Hiscores_Free();
        selection = 2;
    } else if (menu_page == MENU_PAGE_OPTIONS) {
        Front_End()->Write_Preferences();
        selection = 1;
    }
    go(MENU_PAGE_MAIN, selection);
}

void new_game() {
    score = 0;
    attract_mode = 0;
    menu_open = 0;
    paused = 0;
    level_number = 1;
    lives = 3;
    Front_End()->background_show_end();
    fly_by_time = 0;
    Level_Start_Screen();
    // Drops the ticks counted while the level was being started and leaves one, so that the loop
    // does not catch up with a burst of steps.
    pending_ticks = 1;
}

// Raises a volume by a step, from "switched off" to on, and past 100 to 0.
void volume_enter(int32_t (*get)(), int (*toggle)(), void (*set)(int32_t)) {
    int32_t volume = get();
    // Switching on only reads the volume back and does not raise it as well.
    if (volume == VOLUME_OFF) {
        toggle();
        volume = get();
    } else {
        volume += VOLUME_STEP;
    }
    // 100 becomes 110 and so 0, which lets Enter alone reach every level.
    if (volume > VOLUME_MAX) volume = 0;
    set(volume);
}

// Left and Right do not wrap: Left does nothing at 0 and Right nothing at 100. When the volume is
// off, either direction only switches it on.
void volume_step(int32_t (*get)(), int (*toggle)(), void (*set)(int32_t), int direction) {
    const int32_t volume = get();
    if (volume == VOLUME_OFF) {
        toggle();
    } else if (direction < 0 && volume > 0) {
        set(volume - VOLUME_STEP);
    } else if (direction > 0 && volume < VOLUME_MAX) {
        set(volume + VOLUME_STEP);
    }
}

void enter() {
    const FRONT_END_LINKS *f = Front_End();
    input_cooldown = COOLDOWN_SHORT;
    World_Play_Sound(EFFECT_MENU_ENTER);
    const int s = menu_selection;
    switch (menu_page) {
        case MENU_PAGE_MAIN:
            // The same flag picks this item's text in page_items, so the label and the action
            // agree.
            if (s == 0 && !attract_mode)
                go(MENU_PAGE_END_GAME, 5);
            else if (s == 0)
                new_game();
            else if (s == 1)
                go(MENU_PAGE_OPTIONS, 0);
            else if (s == 2) {
                // The scores are loaded before the page is shown, and escape frees them on the way
                // out.
                f->Hiscores_Load();
                go(MENU_PAGE_HISCORES, 0);
            } else if (s == 3)
                f->Show_Text_Screen(HELP_TEXT_SCREEN);
            else if (s == 4)
                go(MENU_PAGE_SOUND, 0);
            else if (s == 5)
                go(MENU_PAGE_QUIT, 5);
            break;
        // This page and the end-game page open on item 5, which goes back, so pressing Enter again
        // cancels.
        case MENU_PAGE_QUIT:
            if (s == 4)
                Quit_Game(0);
            else if (s == 5)
                go(MENU_PAGE_MAIN, 5);
            break;
        case MENU_PAGE_END_GAME:
            if (s == 4)
                Game_End_To_Attract();
            else if (s == 5)
                go(MENU_PAGE_MAIN, 0);
            break;
        case MENU_PAGE_OPTIONS:
            // The sky changes at once, but preferences are written only on leaving the page, here
            // through item 3 or in escape.
            if (s == 2)
                textured_sky ^= 1;
            else if (s == 3) {
                f->Write_Preferences();
                go(MENU_PAGE_MAIN, 1);
            }
            break;
        case MENU_PAGE_SOUND:
            if (s == 0)
                volume_enter(f->Get_Music_Volume, f->music_toggle, f->music_set_volume);
            else if (s == 1)
                volume_enter(f->Get_Sound_Volume, f->effects_toggle, f->effects_set_volume);
            else if (s == 5)
                go(MENU_PAGE_MAIN, 4);
            break;
        default: break;
    }
}

void left_right() {
    const FRONT_END_LINKS *f = Front_End();
    // Left wins when both keys are down. With neither, the function returns before the sound and
    // the cooldown.
    const int direction = mapa_teclado[KEY_LEFT] != 0 ? -1 : mapa_teclado[KEY_RIGHT] != 0 ? 1 : 0;
    if (direction == 0) return;
    input_cooldown = COOLDOWN_SHORT;
    World_Play_Sound(EFFECT_MENU_ENTER);
    // Any selection but 0 means the sound volume, so the caller must let only items 0 and 1
    // through.
    if (menu_selection == 0)
        volume_step(f->Get_Music_Volume, f->music_toggle, f->music_set_volume, direction);
    else
        volume_step(f->Get_Sound_Volume, f->effects_toggle, f->effects_set_volume, direction);
}

// The next (or previous) item that is not blank, wrapping within the range.
void move_selection(const PAGE &page, int direction) {
    World_Play_Sound(EFFECT_MENU_MOVE);
    input_cooldown = COOLDOWN_SHORT;
    const int span = page.last - page.first + 1;
    int s = menu_selection;
    // On the sound page Down from 1 passes the blanks 2 to 4 and stops at 5, and Down again wraps
    // to 0. The limit of span tries ends the search even if every item is blank, back where it
    // began.
    for (int tries = 0; tries < span; tries++) {
        s += direction;
        if (s > page.last) s = page.first;
        if (s < page.first) s = page.last;
        if (page.text[s][0] != '\0') break;
    }
    menu_selection = s;
}

}  // namespace

// Copies the bar and puts a star over one of its dashes. Returns false when there is no dash; out
// then holds the plain copy.
bool Volume_Bar_Text(const char *bar, int32_t volume, char *out, int size) {
    std::snprintf(out, static_cast<size_t>(size), "%s", bar);
    char *dash = std::strchr(out, '-');
    if (dash == nullptr) return false;
    // 20 marks the second dash (offset 1), 55 the fifth and 100 the tenth. Volumes under 11 are
    // handled apart because 5 / 10 - 1 is -1, which would become a huge unsigned offset.
    const size_t offset = volume < 11 ? 0 : static_cast<size_t>(volume / 10 - 1);
    // A bar with too few dashes is left unmarked instead of being written past its end.
    if (offset < std::strlen(dash)) dash[offset] = '*';
    return true;
}

void Menu(float dt) {
    const PAGE page = page_items();
    const bool selectable = page.first <= page.last;
    if (selectable && menu_selection < page.first) menu_selection = page.first;
    if (selectable && menu_selection > page.last) menu_selection = page.last;
    if (menu_page == MENU_PAGE_HISCORES)
        Front_End()->Hiscores_Draw();
    else
        draw_items(page);
    // In attract mode an idle menu closes itself: any key restarts the timer, and when it runs out
    // an Escape press is simulated so that the usual way out is taken.
    if (attract_mode) {
        if (any_key_down()) {
            menu_idle_timer = MENU_IDLE_TIME;
        } else {
            menu_idle_timer -= dt;
            if (menu_idle_timer <= 0) mapa_teclado[KEY_ESC] = 1;
        }
    }
    // Any key leaves the high scores, by way of Escape, so that escape frees them.
    if (menu_page == MENU_PAGE_HISCORES && input_cooldown == 0 && any_key_down()) mapa_teclado[KEY_ESC] = 1;
    if (mapa_teclado[KEY_ESC] == 1 && input_cooldown == 0) escape();
    if ((mapa_teclado[KEY_ENTER] == 1 || mapa_teclado[KEY_SPACE] == 1) && input_cooldown == 0) enter();
    if (menu_page == MENU_PAGE_SOUND && menu_selection < 2 && input_cooldown == 0) left_right();
    // page was built before the handlers above ran. An action among them may have changed the page
    // or closed the menu, and this test keeps move_selection from using the old range.
    if (!selectable || !menu_open || input_cooldown != 0) return;
    if (mapa_teclado[KEY_DOWN] != 0)
        move_selection(page, 1);
    else if (mapa_teclado[KEY_UP] != 0)
        move_selection(page, -1);
}
