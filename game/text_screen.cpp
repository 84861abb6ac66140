// Text screens: load, open, draw, close.
#include "game/text_screen.h"

#include <cstring>

#include "engine/bitmap/jx_bit_copy.h"
#include "engine/bitmap/jx_bit_file.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_mem.h"
#include "game/game_texts.h"
#include "platform/plat_time.h"

// Loads a text screen from its INI file, opens and closes it, and draws it on a target bitmap. One
// tick, the expiry, serves both waits: Text_Screen_Load sets it to the earliest close and
// Text_Screen_Unload to the earliest reopening. Text_Screen_Open and Text_Screen_Load refuse to
// run before it, while Text_Screen_Close leaves that test to its caller. Show_Text_Screen takes
// its area from the bitmap given to Texts_Set_Screen, which is only borrowed here.
TEXT_SCREEN text_screen;

static JX_BITMAP *screen_target;

void Texts_Set_Screen(JX_BITMAP *screen) { screen_target = screen; }

JX_BITMAP *Texts_Screen() { return screen_target; }

static uint32_t now() { return jx_plat_time()->ticks(); }

int Text_Screen_Expired(const TEXT_SCREEN *screen, uint32_t tick) {
    // With expiry 0x10 just past the wrap, tick 0xFFFFFFF0 gives -32 (not yet) and tick 0x10 gives
    // 0 (reached); a plain tick >= expiry would call the first one expired.
    return static_cast<int32_t>(tick - screen->expiry) >= 0;
}

static int32_t clamp(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : value > high ? high : value;
}

// Leaves lines NULL and the count 0, so a second call finds no lines to free. The timeout is
// untouched, because Text_Screen_Unload still needs it afterwards.
static void free_contents(TEXT_SCREEN *screen) {
    if (jx_bit_has_pixels(&screen->background)) {
        jx_bit_free(&screen->background);
    }
    jx_font_free(&screen->font);
    for (int32_t i = 0; screen->lines != nullptr && i < screen->line_count; i++) {
        if (screen->lines[i] != nullptr) {
            jx_mem_free(screen->lines[i]);
        }
    }
    if (screen->lines != nullptr) {
        jx_mem_free(screen->lines);
    }
    screen->lines = nullptr;
    screen->line_count = 0;
}

static int32_t read_int(const char *section, const char *key, const char *file) {
    int32_t value = 0;
    const INI_ARGS args = {.section = section, .key = key, .result = nullptr, .value = &value, .size = 0, .file = file};
    Ini_Read_Int_Args(&args);
    return value;
}

static void read_lines(TEXT_SCREEN *screen, const char *file) {
    const int32_t count = clamp(read_int("Text", "NumberOfLines", file), 0, TEXT_SCREEN_MAX_LINES);
    if (count == 0) {
        return;
    }
    screen->lines = static_cast<char **>(jx_mem_calloc(static_cast<uint32_t>(count), sizeof(char *)));
    if (screen->lines == nullptr) {
        return;
    }
    // The count is set before the strings exist; this is sound because calloc left every entry
    // NULL, which freeing and drawing both skip.
    screen->line_count = count;
    for (int32_t i = 0; i < count; i++) {
        char text[257];
        const INI_ARGS args = {
            .section = "Text", .key = "Text", .result = text, .value = nullptr, .size = 256, .file = file};
        // Each pass asks for the same key, so the lines come out right only if the reader moves on
        // to the next "Text" entry; the caller holds the file in KEEP_OPEN mode meanwhile.
        Ini_Read_String_Args(&args);
        screen->lines[i] = Str_Dup(text);
    }
}

void Text_Screen_Load(TEXT_SCREEN *screen, const char *file) {
    if (!Text_Screen_Expired(screen, now())) {
        return;
    }
    // The memset below wipes the whole record, and the area must outlive it because the background
    // is resized to it.
    const JX_RECT rect = screen->rect;
    free_contents(screen);
    std::memset(screen, 0, sizeof *screen);
    screen->rect = rect;
    jx_io_ini_set_mode(file, KEEP_OPEN);
    char name[257];
    const INI_ARGS picture = {
        .section = "Help", .key = "Background", .result = name, .value = nullptr, .size = 256, .file = file};
    if (Ini_Read_String_Args(&picture) > 0 && jx_bit_load(&screen->background, name, JX_BIT_LOAD_PALETTE) &&
        rect.w > 0 && rect.h > 0 && (screen->background.w != rect.w || screen->background.h != rect.h)) {
        JX_RECT size = {0, 0, rect.w, rect.h};
        jx_bit_resize(&screen->background, &size, nullptr);
    }
    const INI_ARGS font = {
        .section = "Help", .key = "Font", .result = name, .value = nullptr, .size = 256, .file = file};
    if (Ini_Read_String_Args(&font) > 0) {
        jx_font_load(&screen->font, name, JX_FONT_LOAD_PALETTE | JX_FONT_LOAD_BOXES);
    }
    // Clamped before narrowing: 40000 becomes 32767, where the bare cast would wrap it to -25536.
    screen->text_x = static_cast<int16_t>(clamp(read_int("Help", "Text_X", file), -32768, 32767));
    screen->text_y = static_cast<int16_t>(clamp(read_int("Help", "Text_Y", file), -32768, 32767));
    screen->timeout = static_cast<uint32_t>(clamp(read_int("Help", "Timeout", file), 0, TEXT_SCREEN_MAX_TIMEOUT));
    read_lines(screen, file);
    jx_io_ini_set_mode(file, KEEP_CLOSE);
    // The clock is read again, so the time spent loading does not shorten the time on screen.
    screen->expiry = now() + screen->timeout;
    screen->state = TEXT_SCREEN_OPEN;
}

void Text_Screen_Unload(TEXT_SCREEN *screen) {
    free_contents(screen);
    // With a timeout of 5000, reopening is refused for 2500 ms.
    screen->expiry = now() + screen->timeout / 2;
    screen->state = 0;
}

void Text_Screen_Close(TEXT_SCREEN *screen) {
    if (screen->state & TEXT_SCREEN_OPEN) {
        Text_Screen_Unload(screen);
    }
}

int Text_Screen_Open(TEXT_SCREEN *screen, const char *file) {
    if (screen->state & TEXT_SCREEN_OPEN) {
        return 1;
    }
    if (!Text_Screen_Expired(screen, now())) {
        return 0;
    }
    Text_Screen_Close(screen);
    Text_Screen_Load(screen, file);
    return 1;
}

int Show_Text_Screen(int) {
    if (screen_target != nullptr) {
        // Must be set before the open call, since loading fits the background to this area.
        text_screen.rect = {0, 0, static_cast<uint16_t>(screen_target->w), static_cast<uint16_t>(screen_target->h)};
    }
    return Text_Screen_Open(&text_screen, help_file_name);
}

// Meant for an open screen: the state is set to drawn without being tested, so a closed one would
// count as open. Text_Screen_Draw_If_Open makes that test.
void Text_Screen_Draw(TEXT_SCREEN *screen, JX_BITMAP *target) {
    if (target == nullptr) {
        return;
    }
    if (screen->background.pixels != nullptr) {
        jx_bit_copy(target, &screen->background, nullptr, nullptr, 0);
    }
    const int16_t line_height = static_cast<int16_t>(screen->font.cell_h);
    int32_t y = screen->text_y;
    const int32_t width = target->w - screen->text_x;
    for (int32_t i = 0; i < screen->line_count && width > 0 && y < target->h; i++) {
        const JX_RECT area = {screen->text_x, static_cast<int16_t>(y), static_cast<uint16_t>(width),
                              static_cast<uint16_t>(line_height)};
        if (screen->lines[i] != nullptr && screen->lines[i][0] != '\0') {
            // The line is passed as an argument, not as the format, so a percent sign in the help
            // text prints as itself.
            jx_font_printf(&screen->font, target, &area, JX_FONT_PROPORTIONAL | JX_FONT_TRANSPARENT, "%s",
                           screen->lines[i]);
        }
        // Empty lines advance too, keeping their gap. With text_y 10 and a cell height of 16,
        // lines start at 10, 27 and 44.
        y += line_height + 1;
    }
    screen->state = TEXT_SCREEN_DRAWN;
}

void Text_Screen_Draw_If_Open(TEXT_SCREEN *screen, JX_BITMAP *target) {
    if (screen->state & TEXT_SCREEN_OPEN) {
        Text_Screen_Draw(screen, target);
    }
}
