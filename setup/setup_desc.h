// The description file "JXSetup.ini": the product, its languages and their
// texts, the minimum and optimal display mode, and the settings to write.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "setup/setup_ini.h"

inline constexpr const char *SETUP_DESC_FILE = "JXSetup.ini";
inline constexpr int SETUP_TEXT_COUNT = 11;     // Text_01 .. Text_11
inline constexpr int SETUP_MESSAGE_COUNT = 14;  // Message_01 .. Message_14
// Counts of languages, sections and keys beyond this are refused: their
// entries are numbered with two digits.
inline constexpr int32_t SETUP_MAX_ENTRIES = 99;

// One configured language. Texts and messages that the file lacks are empty
// here and fall back to the built-in defaults when used.
struct SETUP_LANGUAGE {
    bool included;  // listed in the dialog (its section exists and Included_NN is set)
    std::string name;
    int32_t number;
    std::string texts[SETUP_TEXT_COUNT];
    std::string messages[SETUP_MESSAGE_COUNT];
};

struct SETUP_DESC {
    SETUP_INI_TEXT ini;  // the whole file, for the reads after the dialog
    std::string name;    // [Application] Name: the product and the caption
    std::string ini_file;
    int32_t default_language;
    int32_t multi_languages;
    std::vector<SETUP_LANGUAGE> languages;  // NumLanguages records
    int32_t min_width, min_height, min_bpp;
    int32_t opt_width, opt_height, opt_bpp;
    int32_t requires_vertex_array;
    int32_t can_fix_texture_coordinates;
};

// Reads the description from its text. 1, or 0 with the English message that
// stops the program in *error (a required key missing, no languages, an
// INIFile that is missing or names more than one file).
int setup_desc_parse(const SETUP_INI_TEXT &ini, SETUP_DESC *desc, std::string *error);

// Built-in texts: the dialog's own defaults, and English messages.
const char *setup_default_text(int index);     // 0 .. 10 for Text_01 .. Text_11
const char *setup_default_message(int index);  // 0 .. 13 for Message_01 .. Message_14

// The text or message of a language record, or the built-in default.
const char *setup_text(const SETUP_LANGUAGE *language, int index);
const char *setup_message(const SETUP_LANGUAGE *language, int index);

// The language record for a Number: the first with that Number, else the
// first record.
int setup_language_index(const SETUP_DESC &desc, int32_t number);

// The settings to write, read after the dialog: section count ("NumSection",
// else "NbSection", else 0) and key count of a section ("NumKey", else
// "NbKey"), clamped to 0 .. SETUP_MAX_ENTRIES.
int32_t setup_section_count(const SETUP_DESC &desc);
int32_t setup_key_count(const SETUP_DESC &desc, const char *section);
