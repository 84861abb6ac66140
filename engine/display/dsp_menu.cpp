// The languages list and the dynamic parts of the main menu.
#include <cstdio>
#include <cstring>

#include "engine/core/jx_io.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_message.h"
#include "engine/display/dsp_internal.h"

namespace {

// The caller owns the copy and releases it with jx_mem_free; NULL means no memory. text must not
// be NULL, since its length is taken at once.
char *copy_text(const char *text) {
    size_t len = strlen(text);
    char *p = static_cast<char *>(jx_mem_malloc(static_cast<uint32_t>(len + 1)));
    if (p) memcpy(p, text, len + 1);
    return p;
}

// A key's value copied to the heap, or NULL when the key is missing.
char *read_text(const char *section, const char *key, const char *file) {
    char value[256];
    if (!jx_io_ini_get_string(section, key, value, sizeof value - 1, file)) return nullptr;
    return copy_text(value);
}

// Takes NULL because the entries table has gaps, and also serves for entries that jx_lng_load
// gives up half built.
void free_entry(JX_LANGUAGE *e) {
    if (!e) return;
    jx_mem_free(e->Name);
    jx_mem_free(e->Abbreviation);
    jx_mem_free(e->Fullscreen);
    jx_mem_free(e->Window);
    jx_mem_free(e);
}

// Skipped languages leave NULL gaps in the table, so index 0 need not exist; -1 when every slot is
// a gap.
int32_t first_existing(const JX_LANGUAGES *list) {
    for (int32_t i = 0; i < list->count; ++i)
        if (list->entries[i]) return i;
    return -1;
}

JX_MENU *display_popup() {
    return g_dsp.app ? jx_plat_menu_sub(g_dsp.menu, static_cast<int>(g_dsp.app->display_menu_pos)) : nullptr;
}

// Reads g_dsp.app without a test of its own, so it must be set: both callers return early without
// it.
JX_MENU *size_popup() { return jx_plat_menu_sub(display_popup(), static_cast<int>(g_dsp.app->size_menu_pos)); }

// Enables or greys preset i's item and checks it when the current mode has its size.
int update_preset_item(JX_MENU *popup, int32_t i) {
    const JX_DSP_PRESET &p = g_dsp.presets[i];
    // The command id carries the preset's index, so an item can be found again without knowing its
    // place in the popup.
    uint32_t id = JX_CMD_PRESET + static_cast<uint32_t>(i);
    int listed = jx_dsp_video_mode_find(static_cast<uint32_t>(p.width), static_cast<uint32_t>(p.height),
                                        jx_dsp_lookup_depth()) >= 0;
    // In a window only presets of at least 640x480 can be chosen: a listed 512x384 is greyed there
    // and enabled in full screen. A size without a mode at the lookup depth is grey in both.
    int usable = listed && ((p.width >= 640 && p.height >= 480) || jx_dsp_fullscreen);
    jx_plat_menu_enable(popup, id, MF_BYCOMMAND | (usable ? MF_ENABLED : MF_GRAYED));
    const JX_VIDEO_MODE *m = jx_dsp_mode(g_dsp.current);
    int current = m && m->width == static_cast<uint32_t>(p.width) && m->height == static_cast<uint32_t>(p.height);
    jx_plat_menu_check(popup, id, MF_BYCOMMAND | (current ? MF_CHECKED : MF_UNCHECKED));
    // jx_dsp_mode_menus_build uses this to learn whether some preset already stands for the
    // current mode.
    return current;
}

// The table ends at the first preset of width 0. The limit of 1000 bounds the walk, and no table
// counts as 0 presets.
int32_t preset_count() {
    int32_t n = 0;
    while (g_dsp.presets && g_dsp.presets[n].width != 0 && n < 1000) ++n;
    return n;
}

}  // namespace

// ---------------------------------------------------------------- languages

JX_LANGUAGES *jx_lng_load(const char *file) {
    if (!file || !jx_io_file_exists(file, JX_IO_LOOKUP)) return nullptr;
    // The file stays open for the many key reads below; each return after this point must first
    // set KEEP_CLOSE.
    jx_io_ini_set_mode(file, KEEP_OPEN);
    int32_t count = 0;
    int have = jx_io_ini_get_int("Languages", "NumLanguages", &count, file);
    // The second spelling of the key is tried only when the first is missing.
    if (!have) have = jx_io_ini_get_int("Languages", "NbLanguages", &count, file);
    JX_LANGUAGES *list = nullptr;
    // A count below 1 makes no list; more than the two-digit keys can name is cut.
    if (have && count >= 1) {
        // Cut before the table is allocated, so that the table's size, list->count and the loop
        // bound agree.
        if (count > JX_LNG_MAX) count = JX_LNG_MAX;
        list = static_cast<JX_LANGUAGES *>(jx_mem_calloc(1, sizeof(JX_LANGUAGES)));
        if (list)
            list->entries =
                static_cast<JX_LANGUAGE **>(jx_mem_calloc(static_cast<uint32_t>(count), sizeof(JX_LANGUAGE *)));
        // A list without its table is dropped here, which leaves one failure path for a missing
        // count, a count below 1 and no memory.
        if (list && !list->entries) {
            jx_mem_free(list);
            list = nullptr;
        }
    }
    if (!list) {
        jx_io_ini_set_mode(file, KEEP_CLOSE);
        return nullptr;
    }
    list->count = count;
    int32_t def = 0;
    jx_io_ini_get_int("Languages", "Default", &def, file);
    jx_io_ini_get_int("Languages", "MultiLanguages", &list->MultiLanguages, file);
    // Keys count from 1 and the table from 0: i = 0 reads Included_01 and Language_01. A skipped
    // language leaves its slot NULL instead of moving the later ones down, because the menu
    // command ids and jx_dsp_menu_language_id both go by position.
    for (int32_t i = 0; i < count; ++i) {
        char key[32], section[256];
        int32_t included = 0;
        snprintf(key, sizeof key, "Included_%02d", static_cast<int>(i + 1));
        // A language that is missing its Included key or has it at 0 is left out silently; one
        // that is included but has no section name is reported below, and the loop goes on.
        if (!jx_io_ini_get_int("Languages", key, &included, file) || !included) continue;
        snprintf(key, sizeof key, "Language_%02d", static_cast<int>(i + 1));
        if (!jx_io_ini_get_string("Languages", key, section, sizeof section - 1, file)) {
            char text[600];
            snprintf(text, sizeof text, "Sorry, I can't find language %s in %s", key, file);
            jx_dsp_message(text, nullptr, MB_OK);
            continue;
        }
        // Zeroed, so texts that are not found stay NULL and Number stays 0 unless it is read.
        JX_LANGUAGE *e = static_cast<JX_LANGUAGE *>(jx_mem_calloc(1, sizeof(JX_LANGUAGE)));
        if (!e) continue;
        e->Characters = 1;
        // Name decides whether the section is used at all: without it the section's own name
        // becomes the language's name, and the other keys are not read.
        char *name = read_text(section, "Name", file);
        if (name) {
            e->Name = name;
            e->Abbreviation = read_text(section, "Abbreviation", file);
            e->Fullscreen = read_text(section, "Fullscreen", file);
            e->Window = read_text(section, "Window", file);
            jx_io_ini_get_int(section, "Number", &e->Number, file);
            if (!jx_io_ini_get_int(section, "Characters", &e->Characters, file)) e->Characters = 1;
        } else {
            e->Name = copy_text(section);
        }
        // Only a failed copy of the section name leads here, as the other branch has a name
        // already.
        if (!e->Name) {
            free_entry(e);
            continue;
        }
        list->entries[i] = e;
    }
    // The selection is always an existing entry; a list without one is none.
    int32_t first = first_existing(list);
    if (first < 0) {
        jx_io_ini_set_mode(file, KEEP_CLOSE);
        jx_lng_free(list);
        return nullptr;
    }
    // Default counts from 1: with 5 languages, Default 3 selects index 2 if that entry exists. A
    // value of 0, one above the count or one that names a gap falls back to the first existing
    // entry.
    list->selected = (def >= 1 && def <= count && list->entries[def - 1]) ? def - 1 : first;
    jx_io_ini_set_mode(file, KEEP_CLOSE);
    const char *settings = jx_io_get_settings_path();
    int32_t number = 0;
    // The user's saved choice overrides the file's default. If no entry has that number,
    // jx_lng_select changes nothing and the default stands.
    if (list->MultiLanguages && settings && jx_io_ini_get_int("Application", "Language", &number, settings))
        jx_lng_select(list, number);
    return list;
}

// Searches by the language's Number, not its position. The first match wins when numbers repeat,
// and without a match the selection stays as it was.
int jx_lng_select(JX_LANGUAGES *list, int32_t number) {
    if (!list || list->count < 1 || !list->entries) return 0;
    for (int32_t i = 0; i < list->count; ++i)
        if (list->entries[i] && list->entries[i]->Number == number) {
            list->selected = i;
            return 1;
        }
    return 0;
}

// The entry still belongs to the list and goes with it in jx_lng_free.
const JX_LANGUAGE *jx_lng_selected(const JX_LANGUAGES *list) {
    if (!list || !list->entries || list->selected < 0 || list->selected >= list->count) return nullptr;
    return list->entries[list->selected];
}

// Never returns NULL: no list, no selection and no abbreviation all give an empty text.
const char *jx_lng_abbreviation(const JX_LANGUAGES *list) {
    const JX_LANGUAGE *e = jx_lng_selected(list);
    return e && e->Abbreviation ? e->Abbreviation : "";
}

int jx_lng_save(const JX_LANGUAGES *list) {
    const JX_LANGUAGE *e = jx_lng_selected(list);
    const char *settings = jx_io_get_settings_path();
    // A NULL list is caught by the test of e, which must therefore come before
    // list->MultiLanguages is read.
    if (!e || !list->MultiLanguages || !settings) return 0;
    // Stores Number, the value that jx_lng_load passes to jx_lng_select on the next load.
    return jx_io_ini_write_int("Application", "Language", e->Number, settings);
}

int jx_lng_free(JX_LANGUAGES *list) {
    if (!list) return 0;
    for (int32_t i = 0; list->entries && i < list->count; ++i) free_entry(list->entries[i]);
    jx_mem_free(list->entries);
    jx_mem_free(list);
    // Clears the application's pointer when it is this list, so that the menu functions do not
    // read freed entries.
    if (g_dsp.app && g_dsp.app->languages == list) g_dsp.app->languages = nullptr;
    return 1;
}

// ---------------------------------------------------------------- menus

uint32_t jx_dsp_menu_language_id(int32_t position) {
    // Indexed by position in the languages list, not by Number. Positions outside 0 to 6 give 0,
    // for which jx_dsp_menu_load looks up no template.
    static const uint32_t ids[] = {0x0409, 0x040C, 0x040A, 0x0407, 0x0410, 0x0816, 0x0411};
    if (position < 0 || position >= static_cast<int32_t>(sizeof ids / sizeof ids[0])) return 0;
    return ids[position];
}

JX_MENU *jx_dsp_menu() { return g_dsp.menu; }

int jx_dsp_menu_load(JX_DSP_APP *app) {
    if (!app) return 0;
    int32_t position = app->languages ? app->languages->selected : 0;
    uint32_t id = jx_dsp_menu_language_id(position);
    const JX_MENU_TEMPLATE_ITEM *tmpl = id ? jx_dsp_menu_language_proc(app->menu_name, id) : nullptr;
    JX_MENU *menu = tmpl ? jx_plat_menu_from_template(tmpl) : nullptr;
    // On failure the previous menu stays on the window and in g_dsp.menu.
    if (!menu) {
        int result = jx_dsp_message("Menu not found in the resource", nullptr, MB_OK);
        // The game's texts do not depend on the menu: load them all the same.
        if (g_dsp.menu_callback && g_dsp.video) g_dsp.menu_callback();
        return result;
    }
    // The window gets the new menu before the old one is destroyed, so it does not refer to a
    // destroyed menu in between.
    if (g_dsp.main_window) jx_plat_window()->set_menu(g_dsp.main_window, menu);
    jx_plat_menu_destroy(g_dsp.menu);
    g_dsp.menu = menu;
    g_dsp.menu_aside = 0;
    // The builders work on g_dsp.menu, so it must already be the new one. This one appends its
    // items without removing earlier ones and relies on a menu fresh from the template.
    jx_dsp_mode_menus_build();
    jx_dsp_language_menu_build();
    int result = 1;
    if (g_dsp.menu_callback && g_dsp.video) result = g_dsp.menu_callback();
    // set_menu has just put the menu on the window; in 3D full screen it has to come off again,
    // once it is complete.
    if (jx_dsp_3d_running && jx_dsp_fullscreen) jx_dsp_menu_aside();
    return result;
}

void jx_dsp_language_menu_build() {
    JX_DSP_APP *app = g_dsp.app;
    if (!app || !g_dsp.menu) return;
    JX_MENU *parent = jx_plat_menu_sub(g_dsp.menu, static_cast<int>(app->language_menu_pos));
    JX_LANGUAGES *list = app->languages;
    if (!list || !list->MultiLanguages || list->count == 1 || !list->entries) {
        // Deleting by position moves the next item up into the gap. The test for a submenu keeps a
        // repeated build from deleting a plain item that has moved there.
        if (parent && jx_plat_menu_sub(parent, static_cast<int>(app->language_item_pos)))
            jx_plat_menu_delete(parent, app->language_item_pos, MF_BYPOSITION);
        g_dsp.language_items = 0;
        return;
    }
    JX_MENU *popup = jx_plat_menu_sub(parent, static_cast<int>(app->language_item_pos));
    if (!popup) return;
    jx_plat_menu_delete(popup, JX_CMD_PLACEHOLDER, MF_BYCOMMAND);
    // Removes the items of an earlier build by command id, so the popup can be filled again after
    // a change of language.
    for (int32_t i = 0; i < g_dsp.language_items; ++i)
        jx_plat_menu_delete(popup, JX_CMD_LANGUAGE + static_cast<uint32_t>(i), MF_BYCOMMAND);
    const JX_LANGUAGE *selected = jx_lng_selected(list);
    for (int32_t i = 0; i < list->count; ++i) {
        const JX_LANGUAGE *e = list->entries[i];
        if (!e) continue;
        uint32_t checked = selected && e->Number == selected->Number ? MF_CHECKED : 0;
        jx_plat_menu_append(popup, MF_STRING | checked, JX_CMD_LANGUAGE + static_cast<uint32_t>(i), e->Name, nullptr);
    }
    // The table's size, not the number of items appended: with 3 slots and a gap at index 1 the
    // ids used are offsets 0 and 2, and only a count of 3 lets the next build reach the last one.
    g_dsp.language_items = list->count;
}

void jx_dsp_mode_menus_build() {
    JX_DSP_APP *app = g_dsp.app;
    if (!app || !g_dsp.menu) return;
    JX_MENU *sizes = size_popup();
    int32_t presets = preset_count();
    g_dsp.preset_items = presets;
    if (sizes) {
        jx_plat_menu_delete(sizes, JX_CMD_PLACEHOLDER, MF_BYCOMMAND);
        int checked = 0;
        for (int32_t i = 0; i < presets; ++i) {
            char text[32];
            snprintf(text, sizeof text, "%dx%d", g_dsp.presets[i].width, g_dsp.presets[i].height);
            jx_plat_menu_append(sizes, MF_STRING, JX_CMD_PRESET + static_cast<uint32_t>(i), text, nullptr);
            checked |= update_preset_item(sizes, i);
        }
        const JX_VIDEO_MODE *m = jx_dsp_mode(g_dsp.current);
        // When no preset matches the current mode, its size gets a checked line of its own: at
        // 1024x768 without such a preset, "1024x768 (Default)" follows a separator.
        if (!checked && m) {
            char text[40];
            snprintf(text, sizeof text, "%dx%d (Default)", static_cast<int>(m->width), static_cast<int>(m->height));
            jx_plat_menu_append(sizes, MF_SEPARATOR, 0, nullptr, nullptr);
            jx_plat_menu_append(sizes, MF_STRING | MF_CHECKED, JX_CMD_CURRENT_SIZE, text, nullptr);
        }
    }
    // Position 0 means that the application has no menu of modes.
    if (app->mode_menu_pos != 0) {
        JX_MENU *modes = jx_plat_menu_sub(g_dsp.menu, static_cast<int>(app->mode_menu_pos));
        for (int16_t i = 0; modes && i < g_dsp.mode_count; ++i) {
            const JX_VIDEO_MODE &e = g_dsp.modes[i];
            // Interlaced is tested first and wins when a mode has both flags.
            const char *suffix = (e.flags & JX_MODE_INTERLACED) ? " (Standard VGA)"
                                 : (e.flags & JX_MODE_MODEX)    ? " (Mode X)"
                                                                : "";
            char text[80];
            snprintf(text, sizeof text, "%dx%dx%d, %dHz%s", static_cast<int>(e.width), static_cast<int>(e.height),
                     static_cast<int>(e.bpp), static_cast<int>(e.refresh), suffix);
            uint32_t flags =
                MF_STRING | ((e.flags & JX_MODE_GREYED) ? MF_GRAYED : 0) | (i == g_dsp.current ? MF_CHECKED : 0);
            jx_plat_menu_append(modes, flags, JX_CMD_MODE + static_cast<uint32_t>(i), text, nullptr);
        }
    }
    // In a window, the high-resolution preset's mode is where full screen goes.
    if (!jx_dsp_fullscreen && g_dsp.high_preset >= 0) {
        const JX_DSP_PRESET &p = g_dsp.presets[g_dsp.high_preset];
        int16_t n = jx_dsp_video_mode_find(static_cast<uint32_t>(p.width), static_cast<uint32_t>(p.height),
                                           static_cast<int16_t>(g_dsp.game_depth));
        // Without a matching mode at the game's depth the earlier full-screen target and position
        // are kept.
        if (n >= 0) {
            g_dsp.fullscreen_target = n;
            g_dsp.full_position = JX_PLAT_RECT{0, 0, static_cast<int32_t>(g_dsp.modes[n].width),
                                               static_cast<int32_t>(g_dsp.modes[n].height)};
        }
    }
    jx_dsp_menu_update();
}

void jx_dsp_menu_update() {
    JX_DSP_APP *app = g_dsp.app;
    if (!app || !g_dsp.menu) return;
    jx_plat_menu_check(g_dsp.menu, JX_CMD_256_COLORS, MF_BYCOMMAND | (g_dsp.depth_choice ? MF_CHECKED : MF_UNCHECKED));
    const JX_LANGUAGE *e = jx_lng_selected(app->languages);
    // The item names the state it leads to: the Window text in full screen, the Fullscreen text in
    // a window.
    const char *label = e ? (jx_dsp_fullscreen ? e->Window : e->Fullscreen) : nullptr;
    if (label) {
        // Without a text of the language the template's own text stays.
        char text[300];
        // The tab sets the key name apart from the label, in the menu's shortcut column.
        snprintf(text, sizeof text, "%s\tF4", label);
        jx_plat_menu_set_text(g_dsp.menu, JX_CMD_FULLSCREEN, MF_BYCOMMAND, text);
    }
    JX_MENU *sizes = size_popup();
    // Goes by the number of presets that the last build added, so only items that were built are
    // updated.
    for (int32_t i = 0; sizes && i < g_dsp.preset_items; ++i) update_preset_item(sizes, i);
    uint32_t flags = g_dsp.video ? g_dsp.video->flags : 0;
    // These video flags grey the whole display popup. Nothing here enables it again.
    if (flags & (JX_VIDEO_3D | JX_VIDEO_WINDOWED_ONLY | JX_VIDEO_FULLSCREEN_ONLY))
        jx_plat_menu_enable(g_dsp.menu, app->display_menu_pos, MF_BYPOSITION | MF_GRAYED);
}
