// The high-score table: load, save, insert and draw.
#include "game/hiscores.h"

#include <cstdio>
#include <cstring>

#include "engine/core/jx_io.h"
#include "game/game_state.h"
#include "game/game_texts.h"
#include "game/world/game_errors.h"
#include "game/world/game_memory.h"
#include "game/world/game_text.h"
#include "platform/plat_files.h"

// Holds the score table in memory and moves it between the file, the screen and the name entry.
// Loading fills in defaults before it reads, so a missing or short file still gives a full table.
// Inserting relies on the rows running from best to worst. The name blocks belong to their rows
// from the first load until Hiscores_Free, and drawing needs a text function installed beforehand.
int32_t hi_scores[HISCORE_ROWS];
char *hi_score_name[HISCORE_ROWS];
uint8_t hi_scores_loaded;

static HISCORES_TEXT draw_text;

static constexpr const char *FRESH_NAME = "AAA";
static constexpr int NAME_BYTES = 4;

// Built byte by byte, so the result does not depend on the machine's byte order: 64 00 00 00 in
// hex reads as 100. The bytes are widened to unsigned first, so that a high top byte is not
// shifted into a sign bit.
static int32_t read_le32(const uint8_t *p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

static void write_le32(uint8_t *p, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; i++) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// Every row 100 and "AAA"; the blocks are made once and kept while loaded.
static bool set_defaults() {
    for (int r = 0; r < HISCORE_ROWS; r++) {
        hi_scores[r] = HISCORE_DEFAULT_SCORE;
        // Only empty slots are allocated, so loading again does not leak the old blocks.
        if (hi_score_name[r] == nullptr) {
            hi_score_name[r] = static_cast<char *>(Mem_Alloc(HISCORE_NAME_BLOCK, "hi score name"));
            if (hi_score_name[r] == nullptr) {
                Show_Error("Not enough memory for hi_score_name");
                return false;
            }
        }
        std::memcpy(hi_score_name[r], FRESH_NAME, NAME_BYTES);
    }
    return true;
}

// The rows the file holds whole; the others keep their defaults.
static void read_rows(JX_FILE *file) {
    for (int r = 0; r < HISCORE_ROWS; r++) {
        uint8_t record[HISCORE_RECORD_SIZE];
        // The record goes through a local buffer, so an incomplete one never reaches the table. A
        // file of 20 bytes replaces two rows and leaves eight at their defaults.
        if (jx_io_fread(record, 1, sizeof record, file) != sizeof record) {
            return;
        }
        hi_scores[r] = read_le32(record);
        std::memcpy(hi_score_name[r], record + 4, NAME_BYTES);
        hi_score_name[r][NAME_BYTES - 1] = '\0';  // names are three characters, whatever the file says
    }
}

void Hiscores_Load() {
    // Set before the allocations, so that Hiscores_Free also releases the blocks of a load that
    // failed halfway.
    hi_scores_loaded = 1;
    if (!set_defaults()) {
        return;
    }
    if (jx_io_file_exists(HISCORE_FILE, JX_IO_DISK) == 0) {
        jx_io_copy_file(HISCORE_FILE, HISCORE_ORIGINAL, JX_IO_LOOKUP);
    }
    // If the copy did not succeed, the open fails too and the defaults stay.
    JX_FILE *file = jx_io_fopen(HISCORE_FILE, "rb");
    if (file != nullptr) {
        read_rows(file);
        jx_io_fclose(file);
    }
}

// The 80 bytes of the file.
static void encode(uint8_t *out) {
    for (int r = 0; r < HISCORE_ROWS; r++) {
        uint8_t *record = out + r * HISCORE_RECORD_SIZE;
        write_le32(record, hi_scores[r]);
        // Cleared first: a missing name is stored as four zero bytes, and the three characters
        // copied below keep a NUL after them.
        std::memset(record + 4, 0, NAME_BYTES);
        if (hi_score_name[r] != nullptr) {
            std::memcpy(record + 4, hi_score_name[r], NAME_BYTES - 1);
        }
    }
}

// Writes data to `temp` and renames it over `target`; the old file stays
// whole when any step fails.
static bool replace_file(const char *temp, const char *target, const uint8_t *data, size_t size) {
    JX_FILE *out = jx_io_fopen(temp, "wb");
    if (out == nullptr) {
        return false;
    }
    bool ok = jx_io_fwrite(data, 1, size, out) == static_cast<int64_t>(size);
    // The close stands left of the && so that it also runs after a failed write. Its result
    // counts, because buffered data may only fail to reach the disk here. The rename has to wait
    // for it.
    ok = jx_io_fclose(out) == 0 && ok;
    ok = ok && jx_plat_files()->rename(temp, target) == 0;
    if (!ok) {
        jx_plat_files()->remove(temp);
    }
    return ok;
}

void Hiscores_Save() {
    char folder[JX_IO_PATH_MAX];
    char target[JX_IO_PATH_MAX];
    char temp[JX_IO_PATH_MAX];
    uint8_t data[HISCORE_ROWS * HISCORE_RECORD_SIZE];
    encode(data);
    const int where = jx_io_get_write_folder(HISCORE_FILE, folder, sizeof folder);
    // snprintf returns the length it needed, so a result at or above the buffer size means a cut
    // path. Such a path is refused, as it would name a different file.
    const bool named = where >= 0 &&
                       std::snprintf(target, sizeof target, "%s%s", where == 1 ? folder : "", HISCORE_FILE) <
                           static_cast<int>(sizeof target) &&
                       std::snprintf(temp, sizeof temp, "%s.new", target) < static_cast<int>(sizeof temp);
    if (!named || !replace_file(temp, target, data, sizeof data)) {
        Show_Error("Cant create hi_score file");
    }
}

void Hiscores_Free() {
    if (!hi_scores_loaded || name_entry) {
        return;
    }
    hi_scores_loaded = 0;
    // Taken by reference, so that NULL lands in the array itself; set_defaults tests these slots
    // to decide whether to allocate again.
    for (char *&name : hi_score_name) {
        if (name != nullptr) {
            Mem_Free(name);
            name = nullptr;
        }
    }
}

int32_t Hiscores_Insert(int32_t new_score) {
    if (!hi_scores_loaded) {
        Hiscores_Load();
    }
    for (int row = 0; row < HISCORE_SHOWN; row++) {
        // An equal score stays ahead of the new one. With 500, 400, 300, 200, 100, a new 300 takes
        // index 3 and pushes 200 to index 4.
        if (hi_scores[row] >= new_score) {
            continue;
        }
        // From the bottom up, so each row is copied before it is overwritten. The characters are
        // copied because moved pointers would leave two rows with one block, which Hiscores_Free
        // would then free twice.
        for (int r = HISCORE_ROWS - 1; r > row; r--) {
            hi_scores[r] = hi_scores[r - 1];
            if (hi_score_name[r] != nullptr && hi_score_name[r - 1] != nullptr) {
                std::memcpy(hi_score_name[r], hi_score_name[r - 1], NAME_BYTES);
            }
        }
        hi_scores[row] = new_score;
        if (hi_score_name[row] != nullptr) {
            std::memcpy(hi_score_name[row], FRESH_NAME, NAME_BYTES);
        }
        return row;
    }
    return -1;
}

HISCORES_TEXT Hiscores_Set_Text(HISCORES_TEXT text) {
    HISCORES_TEXT previous = draw_text;
    draw_text = text;
    return previous;
}

static constexpr int LIGHT = 15;
static constexpr int COLOUR_LIT = 0, COLOUR_DIM = 7;

// A centred line: glyph width g0 unless the text is wider than the limit.
static void centred_line(const char *text, double glyph0, double limit, double centre, double y, double height) {
    const int length = static_cast<int>(std::strlen(text));
    double g = glyph0;
    // Characters advance by glyph width minus 2. With width 14 and limit 125, ten characters take
    // 120 and fit; twelve would take 144, so the width drops to 10 + 2 = 12 and the line takes 120
    // again. An empty text never exceeds a positive limit, so the division is not reached with
    // length 0.
    if ((glyph0 - 2) * length > limit) {
        g = static_cast<int>(limit / length) + 2;
    }
    const double x = centre - static_cast<int>((g - 2) * length / 2);
    draw_text(text, x, y, COLOUR_LIT, LIGHT, 0, height, g, 0, 0, g - 2);
}

void Hiscores_Draw() {
    // centred_line calls the function without a test of its own, so this check has to stay ahead
    // of it.
    if (draw_text == nullptr) {
        return;
    }
    centred_line(Game_Message(17), 14, 125, 81, 2, 14);
    for (int r = 0; r < HISCORE_SHOWN; r++) {
        const bool lit = name_entry ? r == new_rank : r == 0;
        const int colour = lit ? COLOUR_LIT : COLOUR_DIM;
        const double y = 23 + 19 * r;
        char text[16];
        std::snprintf(text, sizeof text, "%d", r + 1);
        draw_text(text, 10, y, colour, LIGHT, 0, 15, 11, 0, 0, 9);
        const int digits = std::snprintf(text, sizeof text, "%d", hi_scores[r]);
        // Right-aligned at 151 with 9 per character: 12500 has five digits and starts at 106.
        draw_text(text, 151 - 9 * digits, y, colour, LIGHT, 0, 15, 11, 0, 0, 9);
        if (hi_score_name[r] != nullptr) {
            draw_text(hi_score_name[r], 38, y, colour, LIGHT, 0, 15, 11, 0, 0, 9);
        }
        if (name_entry && r == new_rank) {
            // Position 3 follows the three letters. The confirm mark is dim while a letter is
            // edited; once it is selected, it blinks between lit and not drawn.
            const bool on_confirm = name_position == 3;
            if (!(on_confirm && !cursor_blink)) {
                draw_text(Game_Message(33), 66, y, on_confirm && cursor_blink ? COLOUR_LIT : COLOUR_DIM, LIGHT, 0, 15,
                          5, 0, 0, 4);
            }
        }
    }
}
