// Platform: the menu model.
//
// SDL has no menus, so a window's menu bar is an in-memory model with the
// Windows semantics that the engine's menu code relies on: a menu is a list
// of items; an item is a string with a command id, a separator, or a popup
// (a menu of its own). Items are addressed by position (MF_BYPOSITION) or by
// command id (MF_BYCOMMAND, which searches the popups too). Deleting a popup
// item destroys the popup; removing it only unlinks it. Nothing draws the
// model: the game runs full screen, where the bar is off the window, and menu
// commands reach the window procedure as WM_COMMAND (tests post them).
//
// Menus are built from templates: a flat array of items in which MF_POPUP
// opens a popup whose items follow, and MF_END marks the last item of a level.
// The model is the same for the real and the fake platform.
#pragma once
#include <cstdint>

struct JX_MENU;  // opaque

// Item flags and addressing, in the Windows numbering.
inline constexpr uint32_t MF_STRING = 0x0000;
inline constexpr uint32_t MF_BYCOMMAND = 0x0000;
inline constexpr uint32_t MF_ENABLED = 0x0000;
inline constexpr uint32_t MF_UNCHECKED = 0x0000;
inline constexpr uint32_t MF_GRAYED = 0x0001;
inline constexpr uint32_t MF_DISABLED = 0x0002;
inline constexpr uint32_t MF_CHECKED = 0x0008;
inline constexpr uint32_t MF_POPUP = 0x0010;
inline constexpr uint32_t MF_END = 0x0080;
inline constexpr uint32_t MF_BYPOSITION = 0x0400;
inline constexpr uint32_t MF_SEPARATOR = 0x0800;

// One template item. `id` is the command id of a string item (0 for popups
// and separators).
struct JX_MENU_TEMPLATE_ITEM {
    uint32_t flags;  // MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_CHECKED, MF_END
    uint32_t id;
    const char *text;
};

// A new empty menu, or NULL when memory runs out.
JX_MENU *jx_plat_menu_create();
// Destroys a menu and every popup it holds; NULL is ignored.
void jx_plat_menu_destroy(JX_MENU *menu);
// Builds a menu from a template; NULL for a malformed template (a level that
// never ends) or when memory runs out.
JX_MENU *jx_plat_menu_from_template(const JX_MENU_TEMPLATE_ITEM *items);

// Number of items of the menu (its own level only); -1 for NULL.
int jx_plat_menu_count(const JX_MENU *menu);
// Appends an item: MF_STRING with `id` and `text`, MF_SEPARATOR, or MF_POPUP
// with `popup` (the menu takes it over). 1, or 0 (NULL menu, no memory).
int jx_plat_menu_append(JX_MENU *menu, uint32_t flags, uint32_t id, const char *text, JX_MENU *popup);
// Unlinks an item (a popup is kept alive for its holder). 1, or 0 when absent.
int jx_plat_menu_remove(JX_MENU *menu, uint32_t item, uint32_t by);
// Removes an item and destroys its popup. 1, or 0 when absent.
int jx_plat_menu_delete(JX_MENU *menu, uint32_t item, uint32_t by);
// The popup at a position, or NULL when the item is no popup or absent.
JX_MENU *jx_plat_menu_sub(const JX_MENU *menu, int position);
// Sets MF_CHECKED or MF_UNCHECKED; returns the previous check state
// (MF_CHECKED or 0), or -1 when the item is absent.
int jx_plat_menu_check(JX_MENU *menu, uint32_t item, uint32_t flags);
// Sets MF_ENABLED, MF_GRAYED and/or MF_DISABLED; returns the previous state
// bits, or -1 when the item is absent.
int jx_plat_menu_enable(JX_MENU *menu, uint32_t item, uint32_t flags);
// Replaces an item's text (the item keeps its id and state). 1, or 0.
int jx_plat_menu_set_text(JX_MENU *menu, uint32_t item, uint32_t by, const char *text);
// The item's state bits (MF_CHECKED, MF_GRAYED, MF_DISABLED, MF_POPUP,
// MF_SEPARATOR), or -1 when absent.
int jx_plat_menu_state(const JX_MENU *menu, uint32_t item, uint32_t by);
// The item's text ("" for a separator), or NULL when absent.
const char *jx_plat_menu_text(const JX_MENU *menu, uint32_t item, uint32_t by);
// The command id at a position: 0 for a separator, -1 for a popup or absent.
int jx_plat_menu_id(const JX_MENU *menu, int position);
