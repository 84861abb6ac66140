// The menu model: plain records on the C++ heap (the platform sits below the
// engine's memory manager).
#include "platform/plat_menu.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// A menu is a tree: each menu holds its items by value and owns the popups they point to, so
// destroying the top frees every level. Templates are built through the same append as single
// items. The calls that take an item and a lookup mode go through one search, which gives the menu
// that really holds the item, perhaps a nested popup, and its index there. Items have no link to
// their parent, so a popup must be taken out of its menu before it is destroyed on its own.
struct JX_MENU_ITEM {
    uint32_t flags;  // MF_POPUP, MF_SEPARATOR, MF_CHECKED, MF_GRAYED, MF_DISABLED
    uint32_t id;
    std::string text;
    JX_MENU *popup;
};

struct JX_MENU {
    std::vector<JX_MENU_ITEM> items;
};

namespace {

constexpr uint32_t kStateBits = MF_CHECKED | MF_GRAYED | MF_DISABLED | MF_POPUP | MF_SEPARATOR;

// A NULL menu means nothing was found. The index holds only until items are added to or erased
// from that menu.
struct FOUND {
    JX_MENU *menu;
    size_t index;
};

// Finds an item by position in `menu`, or by command id in `menu` and its
// popups (depth first, as Windows searches).
FOUND find(const JX_MENU *menu, uint32_t item, uint32_t by) {
    if (!menu) return {nullptr, 0};
    // Lets the read-only queries share the search with the calls that edit; the search itself
    // changes nothing.
    JX_MENU *m = const_cast<JX_MENU *>(menu);
    if (by & MF_BYPOSITION) {
        if (item < m->items.size()) return {m, item};
        return {nullptr, 0};
    }
    for (size_t i = 0; i < m->items.size(); ++i) {
        const JX_MENU_ITEM &it = m->items[i];
        // An item with a popup is never a match by id itself, only what lies below it. With a
        // popup holding id 7 at position 0 and a plain item 7 at position 1, the one in the popup
        // is found.
        if (it.popup) {
            FOUND f = find(it.popup, item, by);
            if (f.menu) return f;
        } else if (!(it.flags & MF_SEPARATOR) && it.id == item) {
            return {m, i};
        }
    }
    return {nullptr, 0};
}

// Builds one level from `items`, advancing `*pos`; NULL when the level never
// ends (reaches the terminating entry with text NULL and flags 0 too early).
JX_MENU *build_level(const JX_MENU_TEMPLATE_ITEM *items, size_t *pos, int depth) {
    // Bounds the recursion: the top level is depth 0, so 17 levels can be built.
    if (depth > 16) return nullptr;
    JX_MENU *menu = jx_plat_menu_create();
    if (!menu) return nullptr;
    for (;;) {
        const JX_MENU_TEMPLATE_ITEM &t = items[*pos];
        if (t.text == nullptr && t.flags == 0 && t.id == 0) {  // the array's end
            jx_plat_menu_destroy(menu);
            return nullptr;
        }
        // Stepped over before the recursion, so a popup's entries start right behind its own. For
        // File (popup), Open, Exit (end), Help (end), the inner level reads entries 1 and 2 and
        // leaves the position at 3, where the outer level goes on with Help.
        ++*pos;
        JX_MENU *popup = nullptr;
        if (t.flags & MF_POPUP) {
            popup = build_level(items, pos, depth + 1);
            if (!popup) {
                jx_plat_menu_destroy(menu);
                return nullptr;
            }
        }
        uint32_t kind = (t.flags & MF_POPUP) ? MF_POPUP : (t.flags & MF_SEPARATOR) ? MF_SEPARATOR : MF_STRING;
        if (!jx_plat_menu_append(menu, kind, t.id, t.text, popup)) {
            // The popup was not attached, so destroying the menu would not reach it; for a plain
            // item it is NULL, which destroy ignores.
            jx_plat_menu_destroy(popup);
            jx_plat_menu_destroy(menu);
            return nullptr;
        }
        menu->items.back().flags |= t.flags & (MF_CHECKED | MF_GRAYED | MF_DISABLED);
        // Tested after the popup is built: the end mark on a popup entry closes the level that
        // holds the entry, not the popup's own.
        if (t.flags & MF_END) return menu;
    }
}

}  // namespace

JX_MENU *jx_plat_menu_create() { return new (std::nothrow) JX_MENU(); }

void jx_plat_menu_destroy(JX_MENU *menu) {
    if (!menu) return;
    for (JX_MENU_ITEM &it : menu->items) jx_plat_menu_destroy(it.popup);
    delete menu;
}

JX_MENU *jx_plat_menu_from_template(const JX_MENU_TEMPLATE_ITEM *items) {
    if (!items) return nullptr;
    size_t pos = 0;
    return build_level(items, &pos, 0);
}

// An empty menu gives 0, so -1 is left for no menu at all.
int jx_plat_menu_count(const JX_MENU *menu) { return menu ? static_cast<int>(menu->items.size()) : -1; }

// On success the menu owns `popup`; on 0 it is still the caller's to destroy. The id of a popup or
// separator is dropped, and a popup passed without MF_POPUP is ignored.
int jx_plat_menu_append(JX_MENU *menu, uint32_t flags, uint32_t id, const char *text, JX_MENU *popup) {
    if (!menu) return 0;
    JX_MENU_ITEM it{};
    if (flags & MF_POPUP) {
        if (!popup) return 0;
        it.flags = MF_POPUP;
        it.popup = popup;
    } else if (flags & MF_SEPARATOR) {
        it.flags = MF_SEPARATOR;
    } else {
        it.id = id;
    }
    it.flags |= flags & (MF_CHECKED | MF_GRAYED | MF_DISABLED);
    if (!(flags & MF_SEPARATOR) && text) it.text = text;
    try {
        menu->items.push_back(std::move(it));
    } catch (...) {
        return 0;
    }
    return 1;
}

int jx_plat_menu_remove(JX_MENU *menu, uint32_t item, uint32_t by) {
    FOUND f = find(menu, item, by);
    if (!f.menu) return 0;
    // Only the item goes. A popup it held lives on and becomes the caller's, who needs its pointer
    // from before the call. Later items move down one position.
    f.menu->items.erase(f.menu->items.begin() + static_cast<std::ptrdiff_t>(f.index));
    return 1;
}

int jx_plat_menu_delete(JX_MENU *menu, uint32_t item, uint32_t by) {
    FOUND f = find(menu, item, by);
    if (!f.menu) return 0;
    // Read before the erase, which destroys the item holding the pointer.
    JX_MENU *popup = f.menu->items[f.index].popup;
    f.menu->items.erase(f.menu->items.begin() + static_cast<std::ptrdiff_t>(f.index));
    jx_plat_menu_destroy(popup);
    return 1;
}

JX_MENU *jx_plat_menu_sub(const JX_MENU *menu, int position) {
    if (!menu || position < 0 || static_cast<size_t>(position) >= menu->items.size()) return nullptr;
    // The popup still belongs to the menu; a plain item gives NULL, just as a bad position does.
    return menu->items[static_cast<size_t>(position)].popup;
}

// `flags` carries both the lookup mode and the new state: without MF_CHECKED the mark is cleared.
// The old mark is returned, so 0 means unchecked and -1 not found.
int jx_plat_menu_check(JX_MENU *menu, uint32_t item, uint32_t flags) {
    FOUND f = find(menu, item, flags & MF_BYPOSITION);
    if (!f.menu) return -1;
    JX_MENU_ITEM &it = f.menu->items[f.index];
    int previous = static_cast<int>(it.flags & MF_CHECKED);
    it.flags = (it.flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return previous;
}

int jx_plat_menu_enable(JX_MENU *menu, uint32_t item, uint32_t flags) {
    FOUND f = find(menu, item, flags & MF_BYPOSITION);
    if (!f.menu) return -1;
    JX_MENU_ITEM &it = f.menu->items[f.index];
    int previous = static_cast<int>(it.flags & (MF_GRAYED | MF_DISABLED));
    // Both bits are replaced together, so passing neither enables the item.
    it.flags = (it.flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return previous;
}

int jx_plat_menu_set_text(JX_MENU *menu, uint32_t item, uint32_t by, const char *text) {
    FOUND f = find(menu, item, by);
    if (!f.menu || !text) return 0;
    f.menu->items[f.index].text = text;
    return 1;
}

int jx_plat_menu_state(const JX_MENU *menu, uint32_t item, uint32_t by) {
    FOUND f = find(menu, item, by);
    if (!f.menu) return -1;
    return static_cast<int>(f.menu->items[f.index].flags & kStateBits);
}

const char *jx_plat_menu_text(const JX_MENU *menu, uint32_t item, uint32_t by) {
    FOUND f = find(menu, item, by);
    if (!f.menu) return nullptr;
    // Points into the item's own string, so it may go stale once the text is set or the menu's
    // items change. An item without text gives "", not NULL.
    return f.menu->items[f.index].text.c_str();
}

int jx_plat_menu_id(const JX_MENU *menu, int position) {
    if (!menu || position < 0 || static_cast<size_t>(position) >= menu->items.size()) return -1;
    const JX_MENU_ITEM &it = menu->items[static_cast<size_t>(position)];
    // Popups have no command id, and share -1 with a position outside the menu.
    if (it.popup) return -1;
    if (it.flags & MF_SEPARATOR) return 0;
    return static_cast<int>(it.id);
}
