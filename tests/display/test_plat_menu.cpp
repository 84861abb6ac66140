// The menu model: templates, addressing by position and by command, and the
// difference between removing and deleting a popup.
#include <gtest/gtest.h>

#include "platform/plat_menu.h"

namespace {

// A flat list describes a nested menu, and the tests build a fresh tree from it, address its items
// and destroy the bar at the end. MF_POPUP opens a level whose items follow directly, and MF_END
// marks the last item of a level. So "Available Languages" closes the Language popup and the
// separator continues Game, while "Display" is the last item of the bar and still has its own
// items after it. The all-zero row ends the list.
const JX_MENU_TEMPLATE_ITEM kTemplate[] = {
    {MF_POPUP, 0, "&Game"},
    {MF_POPUP, 0, "&Language"},
    {MF_END, 59999, "Available Languages"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_END, 40005, "E&xit"},
    {MF_POPUP | MF_END, 0, "&Display"},
    {0, 50001, "&Low-res Fullscreen"},
    {MF_GRAYED, 50002, "&High-res Fullscreen"},
    {MF_POPUP | MF_END, 0, "Change &Resolution"},
    {MF_END, 59999, "Available Modes"},
    {0, 0, nullptr},
};

TEST(PlatMenu, TemplateBuildsTheNestedLayout) {
    JX_MENU *bar = jx_plat_menu_from_template(kTemplate);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(jx_plat_menu_count(bar), 2);
    JX_MENU *game = jx_plat_menu_sub(bar, 0);
    JX_MENU *display = jx_plat_menu_sub(bar, 1);
    ASSERT_NE(game, nullptr);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(jx_plat_menu_count(game), 3);
    EXPECT_EQ(jx_plat_menu_id(game, 0), -1);  // the Language popup
    EXPECT_EQ(jx_plat_menu_id(game, 1), 0);   // separator
    EXPECT_EQ(jx_plat_menu_id(game, 2), 40005);
    EXPECT_STREQ(jx_plat_menu_text(bar, 1, MF_BYPOSITION), "&Display");
    // The search by command starts at the bar and goes down into the popups; 50002 lies inside
    // Display.
    EXPECT_EQ(jx_plat_menu_state(bar, 50002, MF_BYCOMMAND), static_cast<int>(MF_GRAYED));
    JX_MENU *sizes = jx_plat_menu_sub(display, 2);
    ASSERT_NE(sizes, nullptr);
    EXPECT_EQ(jx_plat_menu_id(sizes, 0), 59999);
    jx_plat_menu_destroy(bar);
}

TEST(PlatMenu, MalformedTemplatesAreRefused) {
    // "one" lacks MF_END, so the list ends while the Game popup is still open, and no menu is
    // returned.
    const JX_MENU_TEMPLATE_ITEM unended[] = {{MF_POPUP, 0, "&Game"}, {0, 1, "one"}, {0, 0, nullptr}};
    EXPECT_EQ(jx_plat_menu_from_template(unended), nullptr);
    EXPECT_EQ(jx_plat_menu_from_template(nullptr), nullptr);
}

TEST(PlatMenu, ByCommandSearchesPopupsAndReportsPreviousState) {
    JX_MENU *bar = jx_plat_menu_from_template(kTemplate);
    ASSERT_NE(bar, nullptr);
    // The result is the state before the call: 0 here, then MF_CHECKED when the mark is taken away
    // again.
    EXPECT_EQ(jx_plat_menu_check(bar, 50001, MF_BYCOMMAND | MF_CHECKED), 0);
    EXPECT_EQ(jx_plat_menu_check(bar, 50001, MF_BYCOMMAND | MF_UNCHECKED), static_cast<int>(MF_CHECKED));
    EXPECT_EQ(jx_plat_menu_enable(bar, 50002, MF_BYCOMMAND | MF_ENABLED), static_cast<int>(MF_GRAYED));
    EXPECT_EQ(jx_plat_menu_state(bar, 50002, MF_BYCOMMAND), 0);
    EXPECT_EQ(jx_plat_menu_enable(bar, 1, MF_BYPOSITION | MF_GRAYED), 0);  // the Display popup
    EXPECT_EQ(jx_plat_menu_state(bar, 1, MF_BYPOSITION), static_cast<int>(MF_POPUP | MF_GRAYED));
    // An unknown command gives -1, which stays distinct from 0, the state of an item without
    // flags.
    EXPECT_EQ(jx_plat_menu_check(bar, 12345, MF_BYCOMMAND), -1);
    EXPECT_EQ(jx_plat_menu_set_text(bar, 40005, MF_BYCOMMAND, "Quit"), 1);
    EXPECT_STREQ(jx_plat_menu_text(bar, 40005, MF_BYCOMMAND), "Quit");
    EXPECT_EQ(jx_plat_menu_text(bar, 7, MF_BYPOSITION), nullptr);
    jx_plat_menu_destroy(bar);
}

TEST(PlatMenu, RemoveKeepsThePopupAndDeleteDestroysIt) {
    JX_MENU *bar = jx_plat_menu_from_template(kTemplate);
    ASSERT_NE(bar, nullptr);
    JX_MENU *game = jx_plat_menu_sub(bar, 0);
    // The pointer is fetched before the removal, since afterwards no item leads to this popup.
    JX_MENU *language = jx_plat_menu_sub(game, 0);
    ASSERT_EQ(jx_plat_menu_remove(game, 0, MF_BYPOSITION), 1);
    EXPECT_EQ(jx_plat_menu_count(game), 2);
    // The unlinked popup is still usable and can be appended again.
    EXPECT_EQ(jx_plat_menu_append(language, MF_STRING, 50300, "English", nullptr), 1);
    // Appending links the popup back into the tree, now at the end: Game holds the separator, Exit
    // and Language, hence position 2 in the delete below.
    EXPECT_EQ(jx_plat_menu_append(game, MF_POPUP, 0, "&Language", language), 1);
    EXPECT_EQ(jx_plat_menu_state(bar, 50300, MF_BYCOMMAND), 0);
    ASSERT_EQ(jx_plat_menu_delete(bar, 50300, MF_BYCOMMAND), 1);
    EXPECT_EQ(jx_plat_menu_state(bar, 50300, MF_BYCOMMAND), -1);
    EXPECT_EQ(jx_plat_menu_delete(game, 2, MF_BYPOSITION), 1);   // the popup goes with its item
    // 59999 occurs in both the Language and the Resolution popup. With Language deleted the search
    // still finds the second one, so the state is 0 and not -1.
    EXPECT_EQ(jx_plat_menu_state(bar, 59999, MF_BYCOMMAND), 0);  // the Resolution placeholder is left
    EXPECT_EQ(jx_plat_menu_delete(game, 9, MF_BYPOSITION), 0);
    // A popup item without a menu to attach is refused with 0.
    EXPECT_EQ(jx_plat_menu_append(game, MF_POPUP, 0, "x", nullptr), 0);
    jx_plat_menu_destroy(bar);
}

}  // namespace
