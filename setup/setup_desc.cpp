// Reading the description file.
#include "setup/setup_desc.h"

#include <cstdio>

namespace {

// The position is the contract: entry 0 stands in for Text_01 and entry 10 for Text_11, so a text
// cannot be moved without renumbering the language sections. Entry 6 carries two %d fields, so
// code that formats it has to pass two ints.
const char *const kDefaultTexts[SETUP_TEXT_COUNT] = {
    "You can run this Display Setup program again to change your settings at any time.",
    "Select the language:",
    "Language",
    "Select the resolution:",
    "Resolution",
    "It's always best to try the default resolution first.",
    "This game was made optimally for %dx%dx32 resolution.",
    "Click the Ok button",
    "when you are finished",
    "&Ok",
    "Check this box if you have black lines in the game",
};

// Entries 0 to 2 double as the errors of setup_desc_parse, which reports them before any language
// has been read. Entries 4 and 5 contain %s fields, two and one, and a translated Message_05 or
// Message_06 is expected to match them.
const char *const kDefaultMessages[SETUP_MESSAGE_COUNT] = {
    "JXSetup.ini lacks [Application] Name.",
    "JXSetup.ini lacks [Languages] NumLanguages.",
    "JXSetup.ini lacks [Languages] Default.",
    "Not enough memory for the languages.",
    "Cannot find [%s] %s in JXSetup.ini.",
    "Cannot find the section %s in JXSetup.ini.",
    "Your settings have been saved.",
    "Display Setup",
    "Nothing was changed.",
    "Please wait...",
    "Checking OpenGL...",
    "OpenGL on this machine lacks the vertex-array extension that the game needs.",
    "OpenGL cannot be loaded: is a graphics driver installed?",
    "Only a generic software renderer was found: the game may run slowly.",
};

// Builds a numbered key with at least two digits: stem "Text" and 7 give "Text_07". Numbers in the
// file start at 1, so callers add one to an array index.
std::string entry(const char *stem, int i) {
    char name[32];
    snprintf(name, sizeof name, "%s_%02d", stem, i);
    return name;
}

// The fallback applies when the key is missing or its value is empty. Text that is present but not
// a number counts as found and yields 0: "MinimumBPP=abc" gives 0, not 16.
int32_t read_int(const SETUP_INI_TEXT &ini, const char *section, const char *key, int32_t fallback) {
    int32_t value = 0;
    return setup_ini_find_int(ini, section, key, &value) ? value : fallback;
}

int32_t read_count(const SETUP_INI_TEXT &ini, const char *section, const char *key, const char *old_key) {
    int32_t n = 0;
    // The old key is tried only when the first is missing or empty. "NumKey=0" has a value one
    // character long, so it counts as found and NbKey is not consulted.
    if (!setup_ini_find_int(ini, section, key, &n)) setup_ini_find_int(ini, section, old_key, &n);
    // Both keys missing leaves 0; -3 becomes 0 and 250 becomes 99.
    return n < 0 ? 0 : n > SETUP_MAX_ENTRIES ? SETUP_MAX_ENTRIES : n;
}

// Here i is the number in the file, from 1. An early return leaves the record as resize made it,
// not included and with empty strings, yet still in its place, so later languages keep their
// positions.
void read_language(const SETUP_INI_TEXT &ini, int i, SETUP_LANGUAGE *language) {
    std::string section;
    if (!setup_ini_find(ini, "Languages", entry("Language", i).c_str(), &section)) return;
    int32_t on = 0;
    setup_ini_find_int(ini, "Languages", entry("Included", i).c_str(), &on);
    if (!on) return;
    const char *s = section.c_str();
    // A section without a Name, or with an empty one, stays out of the dialog, but its number,
    // texts and messages are still read.
    language->included = setup_ini_find(ini, s, "Name", &language->name) > 0;
    setup_ini_find_int(ini, s, "Number", &language->number);
    // A missing key leaves the string empty, which is what setup_text takes as the sign to use the
    // built-in default.
    for (int t = 0; t < SETUP_TEXT_COUNT; t++)
        setup_ini_find(ini, s, entry("Text", t + 1).c_str(), &language->texts[t]);
    for (int m = 0; m < SETUP_MESSAGE_COUNT; m++)
        setup_ini_find(ini, s, entry("Message", m + 1).c_str(), &language->messages[m]);
}

}  // namespace

// An index out of range gives an empty string, so the result is never null.
const char *setup_default_text(int index) { return index >= 0 && index < SETUP_TEXT_COUNT ? kDefaultTexts[index] : ""; }
const char *setup_default_message(int index) {
    return index >= 0 && index < SETUP_MESSAGE_COUNT ? kDefaultMessages[index] : "";
}

// A null language is allowed. The result may point into the record, so it is good only while that
// record and its string stay unchanged.
const char *setup_text(const SETUP_LANGUAGE *language, int index) {
    if (language && index >= 0 && index < SETUP_TEXT_COUNT && !language->texts[index].empty())
        return language->texts[index].c_str();
    return setup_default_text(index);
}
const char *setup_message(const SETUP_LANGUAGE *language, int index) {
    if (language && index >= 0 && index < SETUP_MESSAGE_COUNT && !language->messages[index].empty())
        return language->messages[index].c_str();
    return setup_default_message(index);
}

// The first failed check decides the message, and *desc is then left partly filled. The argument
// ini must not be desc->ini itself, because the reset on the next line would empty it before the
// copy.
int setup_desc_parse(const SETUP_INI_TEXT &ini, SETUP_DESC *desc, std::string *error) {
    *desc = SETUP_DESC{};
    desc->ini = ini;
    error->clear();
    if (!setup_ini_find(ini, "Application", "Name", &desc->name)) {
        *error = kDefaultMessages[0];
        return 0;
    }
    int32_t count = 0;
    if (!setup_ini_find_int(ini, "Languages", "NumLanguages", &count)) {
        *error = kDefaultMessages[1];
        return 0;
    }
    if (!setup_ini_find_int(ini, "Languages", "Default", &desc->default_language)) {
        *error = kDefaultMessages[2];
        return 0;
    }
    // This has to come before the resize, where a negative count cast to size_t would become
    // enormous.
    if (count <= 0 || count > SETUP_MAX_ENTRIES) {
        *error = "JXSetup.ini: [Languages] NumLanguages must be between 1 and 99.";
        return 0;
    }
    desc->multi_languages = read_int(ini, "Languages", "MultiLanguages", 0);
    desc->languages.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) read_language(ini, i + 1, &desc->languages[static_cast<size_t>(i)]);
    // Without INIFile every write would go to the folder itself.
    if (!setup_ini_find(ini, "Application", "INIFile", &desc->ini_file)) {
        *error = "JXSetup.ini lacks [Application] INIFile.";
        return 0;
    }
    if (!setup_valid_file_name(desc->ini_file.c_str())) {
        *error = "JXSetup.ini: [Application] INIFile must name one file, without folders: " + desc->ini_file;
        return 0;
    }
    desc->min_width = read_int(ini, "Application", "MinimumWidth", 640);
    desc->min_height = read_int(ini, "Application", "MinimumHeight", 480);
    desc->min_bpp = read_int(ini, "Application", "MinimumBPP", 16);
    // The optimal mode defaults to the minimums read just above, so those must come first:
    // MinimumWidth=800 without OptimalWidth gives 800 for both.
    desc->opt_width = read_int(ini, "Application", "OptimalWidth", desc->min_width);
    desc->opt_height = read_int(ini, "Application", "OptimalHeight", desc->min_height);
    desc->opt_bpp = read_int(ini, "Application", "OptimalBPP", desc->min_bpp);
    desc->requires_vertex_array = read_int(ini, "Application", "RequiresVertexArray", 1);
    desc->can_fix_texture_coordinates = read_int(ini, "Application", "CanFixTextureCoordinates", 1);
    return 1;
}

// No match also gives 0, so the result alone does not tell a miss from a match on the first
// record. It is a valid index after a successful parse, which guarantees at least one language.
int setup_language_index(const SETUP_DESC &desc, int32_t number) {
    for (size_t i = 0; i < desc.languages.size(); i++)
        if (desc.languages[i].number == number) return static_cast<int>(i);
    return 0;
}

int32_t setup_section_count(const SETUP_DESC &desc) {
    return read_count(desc.ini, "Application", "NumSection", "NbSection");
}

int32_t setup_key_count(const SETUP_DESC &desc, const char *section) {
    return read_count(desc.ini, section, "NumKey", "NbKey");
}
