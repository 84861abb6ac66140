// The game's texts: messages, credits, the help file's name, preferences.
#include "game/game_texts.h"

#include <cstdio>
#include <cstring>

#include "engine/core/jx_io.h"
#include "engine/core/jx_mem.h"
#include "engine/display/jx_language.h"
#include "game/game_state.h"
#include "game/world/game_errors.h"
#include "game/world/game_memory.h"
#include "game/world/game_text.h"

char *game_messages[GAME_MESSAGES_MAX];
int32_t game_message_count;
char *game_credits[GAME_CREDITS_MAX];
char help_file_name[HELP_FILE_NAME_SIZE];

static JX_LANGUAGES *languages;

// Keeps the pointer without copying the list, so the list must stay valid for as long as texts may
// be loaded.
void Texts_Set_Languages(JX_LANGUAGES *list) { languages = list; }

JX_LANGUAGES *Texts_Languages() { return languages; }

// Game_Message (sprite_text.cpp) reads these tables through the scene's links,
// whose defaults are the tables here.

char *Str_Dup(const char *text) {
    if (text == nullptr) {
        return nullptr;
    }
    const size_t size = std::strlen(text) + 1;
    char *copy = static_cast<char *>(jx_mem_malloc(static_cast<uint32_t>(size)));
    if (copy != nullptr) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

int Ini_Read_String_Args(const INI_ARGS *args) {
    return jx_io_ini_get_string(args->section, args->key, args->result, args->size, args->file);
}

int Ini_Read_Int_Args(const INI_ARGS *args) {
    return jx_io_ini_get_int(args->section, args->key, args->value, args->file);
}

// The texts of one kind of entry file.
struct ENTRY_FILE {
    char **entries;
    // Points at the global count itself, so loading and freeing update the number that the rest of
    // the game reads.
    int32_t *count;
    int32_t limit;
    const char *buffer_name;
    const char *no_buffer;
    const char *no_file;
    const char *no_entry;
    const char *too_many;
};

// Clears the pointers and the count as it goes, so a second call finds nothing left to free.
static void free_entries(const ENTRY_FILE &kind) {
    for (int32_t i = *kind.count - 1; i >= 0; i--) {
        if (kind.entries[i] != nullptr) {
            Mem_Free(kind.entries[i]);
            kind.entries[i] = nullptr;
        }
    }
    *kind.count = 0;
}

// Every "#" line of the file, in order, up to the limit.
static int load_entries(const ENTRY_FILE &kind, const char *file) {
    char *line = static_cast<char *>(Mem_Alloc(TEXT_LINE_BUFFER, kind.buffer_name));
    if (line == nullptr) {
        Show_Error("%s", kind.no_buffer);
        return 0;
    }
    JX_FILE *in = jx_io_fopen(file, "rb");
    if (in == nullptr) {
        Show_Error("%s", kind.no_file);
        Mem_Free(line);
        return 0;
    }
    *kind.count = 0;
    int ok = 1;
    while (Read_Line(in, line, TEXT_LINE_BUFFER) == 0) {
        if (line[0] != '#') {
            continue;
        }
        // Checked before storing, so the table is never overrun. With a limit of 70, the 71st
        // entry ends the load with 0, but the first 70 stay loaded and counted.
        if (*kind.count >= kind.limit) {
            Show_Error("%s", kind.too_many);
            ok = 0;
            break;
        }
        // Measured without the "#" but with the NUL: "#Start" needs 6 bytes. A line with nothing
        // after the "#" still makes an empty entry, which keeps the indexes of the later messages
        // in place.
        const uint32_t size = static_cast<uint32_t>(std::strlen(line + 1) + 1);
        char *entry = static_cast<char *>(Mem_Alloc_Uncleared(size, line));
        if (entry == nullptr) {
            Show_Error("%s", kind.no_entry);
            ok = 0;
            break;
        }
        std::memcpy(entry, line + 1, size);
        kind.entries[(*kind.count)++] = entry;
    }
    jx_io_fclose(in);
    Mem_Free(line);
    return ok;
}

static const ENTRY_FILE k_messages = {
    .entries = game_messages,
    .count = &game_message_count,
    .limit = GAME_MESSAGES_MAX,
    .buffer_name = "aux buffer for load_game_messages",
    .no_buffer = "Not enough memory for buffer in Load_Game_Messages()",
    .no_file = "Cant open messages.txt file",
    .no_entry = "Cant allocate memory for game_messages",
    .too_many = "Too many game messages !!",
};

// The count here is credit_line_count, which credits_step also uses to decide when the scroll
// restarts.
static const ENTRY_FILE k_credits = {
    .entries = game_credits,
    .count = &credit_line_count,
    .limit = GAME_CREDITS_MAX,
    .buffer_name = "aux buffer for credits",
    .no_buffer = "Not enough memory for buffer in Load_Credits()",
    .no_file = "Cant open credits.txt file",
    .no_entry = "Cant allocate memory for game_credits",
    .too_many = "Too many credits messages !!",
};

int Load_Game_Messages(const char *file) { return load_entries(k_messages, file); }

void Free_Game_Messages() { free_entries(k_messages); }

int Load_Credits(const char *file) { return load_entries(k_credits, file); }

void Free_Credits() { free_entries(k_credits); }

// [section] prefix + abbreviation of texts.txt into out; 0 when missing.
static int language_key(const char *section, const char *prefix, char *out, int size) {
    char key[64];
    // Builds names such as "Messages_en" from the prefix and the abbreviation. snprintf cuts the
    // key at 63 characters and still terminates it.
    std::snprintf(key, sizeof key, "%s%s", prefix, jx_lng_abbreviation(languages));
    return jx_io_ini_get_string(section, key, out, size, TEXTS_FILE);
}

// The three keys are handled independently, so a missing one does not stop the others. The results
// of the loads are not passed on: a file that fails to open is reported by load_entries, and this
// still returns 1.
int Load_Language_Texts() {
    char file[260];
    // The size passed leaves out the terminator, hence one less than the buffer.
    if (language_key("Messages", "Messages_", file, sizeof file - 1) > 0) {
        // The old entries must be freed before loading. load_entries sets the count to 0 and
        // writes over the pointers without freeing them, so the old texts would leak.
        Free_Game_Messages();
        Load_Game_Messages(file);
    }
    if (language_key("Messages", "Credits_", file, sizeof file - 1) > 0) {
        Free_Credits();
        Load_Credits(file);
    }
    // Read with the name's own size: a longer value is cut, never copied past it.
    char help[HELP_FILE_NAME_SIZE];
    // Read into a local buffer first, so that help_file_name keeps its present value when the key
    // is missing.
    if (language_key("Help", "Help_", help, HELP_FILE_NAME_SIZE - 1) > 0) {
        std::memcpy(help_file_name, help, sizeof help_file_name);
    }
    return 1;
}

// A read that returns 0 counts as missing and leaves the sky on. Any number other than 0 in the
// file also means on.
void Read_Preferences() {
    int32_t value = 1;
    if (jx_io_ini_get_int("Preferences", "Textured_Sky", &value, jx_io_get_settings_path()) == 0) {
        value = 1;
    }
    textured_sky = value != 0;
}

void Write_Preferences() {
    jx_io_ini_write_int("Preferences", "Textured_Sky", textured_sky, jx_io_get_settings_path());
}
