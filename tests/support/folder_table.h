// Product names and the per-user folder each must give, shared by the game's
// folder tests and the setup program's agreement test: both programs must
// name the same folder, or the settings the setup program writes would go
// where the game never reads them.
#pragma once

struct JX_FOLDER_NAME_CASE {
    const char *title;
    const char *folder;  // the last component under .../Tornvik/
};

inline constexpr JX_FOLDER_NAME_CASE JX_FOLDER_NAME_CASES[] = {
    {"Kelmora", "Kelmora"},
    {"A: B?", "A_ B_"},
    {"x/y\\z", "x_y_z"},
    {"\"&'*`", "_____"},
    {"", "_"},
    {".", "_"},
    {"..", "__"},
    {"a.b", "a.b"},
    {"...x", "...x"},
    {"Kelmora Démo", "Kelmora Démo"},
    {" lead and trail ", " lead and trail "},
};
