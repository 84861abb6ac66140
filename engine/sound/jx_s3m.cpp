// S3M loader: a Scream Tracker 3 module image converted into the player's
// song record and event byte-code.
//
// Everything read from the image is checked against its size. A header,
// order list or parapointer table that does not fit refuses the file; an
// instrument header outside the file gives an instrument without a sample;
// sample data past the end is cut to what is present (loop points with it);
// a pattern that runs off the end, or whose parapointer is 0, has the rest of
// its rows empty. Every block is allocated temporary and committed at the end,
// so a failed conversion leaves nothing in the pool.
#include <cassert>
#include <cstdio>
#include <cstring>

#include "engine/core/jx_io.h"
#include "engine/sound/jx_mod.h"

namespace {

// Loading runs in two stages: the whole file is read into one pool block, then the converter
// checks the header tables and builds the parameters, samples and patterns in that order. A
// CONVERT record carries the image, the pool, the version's choices and the channel lists from
// step to step. The parameter step fills the channel lists that the pattern step reads, so it has
// to come first. Each pattern is unpacked into a grid of cells, regrouped by track, measured and,
// when not empty, written. A failing step just returns; the converter then releases the blocks.
constexpr uint32_t HEADER_SIZE = 0x60;
constexpr uint8_t NOTE_NONE = 255;
// Cut and none are the two highest byte values, so `note < NOTE_CUT` is the test for a real key.
constexpr uint8_t NOTE_CUT = 254;
constexpr uint8_t CMD_NONE = 255;
// Letters count from A = 1, the way the pattern's command byte stores them.
constexpr uint8_t LETTER_G = 7, LETTER_L = 12, LETTER_S = 19, LETTER_X = 24;

uint16_t rd16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The top byte is widened to unsigned first, because shifting a value of 128 or more into bit 31
// of an int would overflow.
uint32_t rd32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

struct IMAGE {
    const uint8_t *data;
    uint32_t size;
    // `bytes` bytes at `offset` lie inside the image.
    bool fits(uint64_t offset, uint64_t bytes) const { return offset <= size && bytes <= size - offset; }
};

struct VARIANT {
    int effect_mode;         // 1, 2 or 3
    int tracks;              // 31 or 32
    const uint16_t *groups;  // both lists
    // Length of both lists together in 16-bit words, whereas group_count is the number of groups
    // in one list.
    uint32_t group_words;
    uint8_t group_count;
};

#define L(c) jx_mod_letter(c)
// Modes 1 and 2 share one memory for most effects (the "write all" group).
#define WRITE_ALL                                                                                               \
    24, L('A'), L('B'), L('C'), L('D'), L('E'), L('F'), L('G'), L('I'), L('J'), L('K'), L('L'), L('M'), L('N'), \
        L('O'), L('P'), L('Q'), L('R'), L('S'), L('T'), L('V'), L('W'), L('X'), L('Y'), L('Z')
// Each group is a length followed by that many letters: 7 and D E F J Q R S, then 1 and G, then 2
// and H U. Three groups make the first list and the next three the second. Adding a letter means
// raising its group's length; adding a group means raising group_count in variant_for.
const uint16_t groups_mode1[] = {
    7, L('D'), L('E'), L('F'),    L('J'), L('Q'), L('R'), L('S'), 1,      L('G'),
    2, L('H'), L('U'), WRITE_ALL, 1,      L('G'), 2,      L('H'), L('U'),
};
const uint16_t groups_mode2[] = {
    8,      L('D'), L('E'), L('F'), L('I'),    L('J'), L('Q'), L('R'), L('S'), 1,      L('G'), 2,
    L('H'), L('U'), 1,      L('O'), WRITE_ALL, 1,      L('G'), 2,      L('H'), L('U'), 1,      L('O'),
};
#define MODE3_LIST                                                                                                     \
    1, L('D'), 3, L('E'), L('F'), L('G'), 2, L('H'), L('U'), 1, L('I'), 1, L('J'), 1, L('N'), 1, L('O'), 1, L('P'), 1, \
        L('Q'), 1, L('R'), 1, L('S'), 1, L('T'), 1, L('W'), 1, L('Y')
const uint16_t groups_mode3[] = {MODE3_LIST, MODE3_LIST};
#undef MODE3_LIST
#undef WRITE_ALL
#undef L

// The bounds belong to the newer side: version 0x1310 already gets mode 2, and 0x1400 gets mode 3
// with 32 tracks.
VARIANT variant_for(uint16_t version) {
    if (version < 0x1310) return {1, 31, groups_mode1, sizeof groups_mode1 / 2, 3};
    if (version < 0x1400) return {2, 31, groups_mode2, sizeof groups_mode2 / 2, 4};
    return {3, 32, groups_mode3, sizeof groups_mode3 / 2, 14};
}

struct CELL {
    uint8_t note, instrument, volume, command, info;
};

// Writes byte-code, or only counts it when `out` is null: the size pass and
// the write pass are the same routine, so they cannot disagree.
struct EMITTER {
    uint8_t *out;
    uint32_t pos;
    int last_row;  // row of the track's previous event

    void put(uint8_t b) {
        if (out) out[pos] = b;
        pos++;
    }
    // Rows are stored as distances: after an event in row 3, one in row 8 stores 5 and another in
    // row 8 stores 0. The first event stores its own row, since last_row starts at 0. With 64 rows
    // the distance fits a byte.
    void delta(int row) {
        put(static_cast<uint8_t>(row - last_row));
        last_row = row;
    }
    // prefix (0 = none), command, key, value, parameters.
    void event(int row, uint8_t prefix, uint8_t command, uint8_t key, uint8_t value, const uint8_t *params, int count) {
        // Parameter count to a two-bit code: bit 0 goes to the top bit of the command byte, bit 1
        // to the top bit of the key byte. Three and four share code 3, so the code alone cannot
        // tell them apart; the callers here pass 0, 1, 2 or 4. Command 39 with four parameters
        // gives bytes 167 and 128.
        static constexpr uint8_t code_of[5] = {0, 1, 2, 3, 3};
        delta(row);
        if (prefix) put(prefix);
        const uint8_t code = code_of[count];
        put(static_cast<uint8_t>(command | (code & 1) << 7));
        put(static_cast<uint8_t>((key & 127) | (code & 2) << 6));
        put(value);
        for (int i = 0; i < count; i++) put(params[i]);
    }
};

struct CONVERT {
    IMAGE img;
    // The caller's mode, which picks default panning, frequency limits and some flag bits. It is
    // independent of var.effect_mode, which follows from the file's version.
    int mode;
    JX_POOL *pool;
    uint16_t version;
    VARIANT var;
    uint16_t orders, instruments, patterns;
    uint32_t instrument_table, pattern_table;
    // For each track, the file channels it holds, in channel order.
    uint8_t track_channels[32][32];
    uint8_t track_channel_count[32];
};

// A zeroed temporary block. Size 0 is raised to 1, so null means out of memory even for a song
// with no instruments or patterns. Callers rely on the zeroing for fields they do not set.
void *block(CONVERT &c, size_t size) {
    void *b = jx_pool_alloc(c.pool, size ? size : 1, 4, 1);
    if (b) std::memset(b, 0, size ? size : 1);
    return b;
}

// Valid notes become keys; cut and none stay; anything else is no note.
uint8_t note_of(uint8_t raw) {
    if (raw == NOTE_CUT || raw == NOTE_NONE) return raw;
    const uint32_t octave = raw >> 4, semitone = raw & 15;
    // The high nibble is the octave, the low one the semitone: 0x40 gives 5 x 12 + 0 = 60. The
    // highest byte that passes is 0x97, key 127.
    const uint32_t key = (octave + 1) * 12 + semitone;
    if (semitone >= 12 || key > 127) return NOTE_NONE;
    return static_cast<uint8_t>(key);
}

// File volumes of 0..64 become 0..128. The "no volume" mark 255 would come out as 128, so callers
// test for it before using the result.
uint8_t doubled_volume(uint8_t v) { return static_cast<uint8_t>((v > 64 ? 64 : v) * 2); }

void write_note_events(EMITTER &e, int row, const CELL &cell) {
    const int has_instrument = cell.instrument != 0;
    const int has_volume = cell.volume != 255;
    // The file counts instruments from 1, the byte-code here from 0. For instrument 0 (none) this
    // wraps to 255, but then no event below sends it.
    const uint8_t inst = static_cast<uint8_t>(cell.instrument - 1);
    const uint8_t volume = doubled_volume(cell.volume);
    if (cell.note < NOTE_CUT) {
        uint8_t params[2] = {inst, volume};
        // The note's parameters are positional, instrument first. A volume without an instrument
        // therefore cannot ride along and follows as its own event in the same row.
        const int count = has_instrument ? (has_volume ? 2 : 1) : 0;
        e.event(row, JX_MOD_CMD_ALL_VOICES, JX_MOD_CMD_NOTE_ON, cell.note, 0, params, count);
        if (has_volume && !has_instrument) e.event(row, JX_MOD_CMD_MAIN_VOICE, JX_MOD_CMD_VOLUME, 0, 0, &volume, 1);
        return;
    }
    if (cell.note == NOTE_CUT) e.event(row, JX_MOD_CMD_MAIN_VOICE, JX_MOD_CMD_RELEASE, 0, 0, nullptr, 0);
    if (has_instrument) e.event(row, JX_MOD_CMD_MAIN_VOICE, JX_MOD_CMD_INSTRUMENT, 0, 0, &inst, 1);
    if (has_volume) e.event(row, JX_MOD_CMD_MAIN_VOICE, JX_MOD_CMD_VOLUME, 0, 0, &volume, 1);
}

void write_effect_event(EMITTER &e, int row, const CELL &cell, int version3) {
    const uint8_t letter = cell.command;
    if (letter == LETTER_G || letter == LETTER_L) {
        // Commands G and L carry the row's note and instrument as parameters instead of starting a
        // note: info, key + 1, instrument, 0. Here the instrument stays 1-based, and 0 in either
        // place means none. Info 0x10 with key 60 sends 0x10, 61; an instrument makes it send all
        // four bytes.
        uint8_t params[4] = {cell.info, 0, 0, 0};
        int count = cell.info ? 1 : 0;
        const int note = cell.note < NOTE_CUT;
        if (note) params[1] = static_cast<uint8_t>(cell.note + 1);
        if (cell.instrument) {
            params[2] = cell.instrument;
            count = 4;
        } else if (note) {
            count = 2;
        }
        // 39 and 44 are the letter numbers 7 and 12 plus 32, the same rule as for the other
        // letters below. Cut and volume follow as separate events because write_row leaves G and L
        // cells out of write_note_events.
        e.event(row, JX_MOD_CMD_MAIN_VOICE, letter == LETTER_G ? 39 : 44, 0, 1, params, count);
        if (cell.note == NOTE_CUT) e.event(row, JX_MOD_CMD_MAIN_VOICE, JX_MOD_CMD_RELEASE, 0, 0, nullptr, 0);
        if (cell.volume != 255) {
            const uint8_t volume = doubled_volume(cell.volume);
            e.event(row, JX_MOD_CMD_MAIN_VOICE, JX_MOD_CMD_VOLUME, 0, 0, &volume, 1);
        }
        return;
    }
    uint8_t info = cell.info;
    // Panning is 0..0x80 in these files; doubled, full right saturates.
    if (letter == LETTER_X && version3) info = static_cast<uint8_t>(info >= 0x80 ? 255 : info * 2);
    // A zero info byte is expressed by sending no parameter.
    e.event(row, JX_MOD_CMD_MAIN_VOICE, static_cast<uint8_t>(letter + 32), 0, 1, &info, info ? 1 : 0);
}

// The events of one row of one track.
void write_row(EMITTER &e, int row, CELL *cells, int n, int version3) {
    // A note delay (S with high nibble 0xD) on one channel drops the note and instrument of the
    // track's lower channels in that row; their volumes and commands stay.
    for (int i = 0; i < n; i++)
        if (cells[i].command == LETTER_S && (cells[i].info >> 4) == 0xD)
            for (int j = 0; j < i; j++) {
                cells[j].note = NOTE_NONE;
                cells[j].instrument = 0;
            }
    // The highest channel with an S command supplies this event, whatever its sub-command. It is
    // written ahead of the row's notes.
    for (int i = n - 1; i >= 0; i--)
        if (cells[i].command == LETTER_S) {
            const uint8_t info = cells[i].info;
            e.event(row, JX_MOD_CMD_MAIN_VOICE, JX_MOD_CMD_NOTE_DELAY, 0, 1, &info, info ? 1 : 0);
            break;
        }
    for (int i = 0; i < n; i++)
        if (cells[i].command != LETTER_G && cells[i].command != LETTER_L) write_note_events(e, row, cells[i]);
    // A track gets one effect per row: the search runs from the highest channel down and stops at
    // the first command found.
    for (int i = n - 1; i >= 0; i--)
        if (cells[i].command != CMD_NONE) {
            write_effect_event(e, row, cells[i], version3);
            break;
        }
}

// Unpacks the 64 rows of a pattern into cells[row][file channel]; rows past
// the image's end stay empty.
void unpack_pattern(const CONVERT &c, uint16_t parapointer, CELL (*cells)[32]) {
    for (int r = 0; r < 64; r++)
        for (int ch = 0; ch < 32; ch++) cells[r][ch] = {NOTE_NONE, 0, 255, CMD_NONE, 0};
    if (parapointer == 0) return;
    // Parapointers count 16-byte units. The two bytes skipped are the pattern's packed length,
    // which is not used: the image's end is the only limit.
    uint64_t pos = uint64_t{parapointer} * 16 + 2;
    const uint8_t *d = c.img.data;
    for (int r = 0; r < 64; r++) {
        for (;;) {
            if (!c.img.fits(pos, 1)) return;
            const uint8_t what = d[pos++];
            if (what == 0) break;
            // The size of the whole entry is checked before any of it is stored, so a cut-off
            // entry leaves its cell empty. For 0xE3 the channel is 3 and all three flags are set,
            // which needs 2 + 1 + 2 = 5 bytes.
            const uint32_t need = (what & 0x20 ? 2 : 0) + (what & 0x40 ? 1 : 0) + (what & 0x80 ? 2 : 0);
            if (!c.img.fits(pos, need)) return;
            CELL &cell = cells[r][what & 31];
            if (what & 0x20) {
                cell.note = note_of(d[pos]);
                cell.instrument = d[pos + 1];
                pos += 2;
            }
            if (what & 0x40) cell.volume = d[pos++];
            if (what & 0x80) {
                const uint8_t command = d[pos];
                // Only A to Z (1..26) count as commands, so later code can treat anything but
                // CMD_NONE as a letter.
                cell.command = command >= 1 && command <= 26 ? command : CMD_NONE;
                cell.info = d[pos + 1];
                pos += 2;
            }
        }
    }
}

// Writes (or counts, with `out` null) the byte-code of every track of one
// pattern; sizes[t] receives each track's length.
void emit_pattern(const CONVERT &c, CELL (*cells)[32], uint8_t *out, uint32_t *sizes) {
    uint32_t offset = 0;
    for (int t = 0; t < c.var.tracks; t++) {
        EMITTER e = {out ? out + offset : nullptr, 0, 0};
        for (int r = 0; r < 64; r++) {
            CELL row_cells[32];
            const int n = c.track_channel_count[t];
            // The row is copied because write_row may blank cells; the grid itself stays as
            // unpacked for the second pass.
            for (int i = 0; i < n; i++) row_cells[i] = cells[r][c.track_channels[t][i]];
            write_row(e, r, row_cells, n, c.var.effect_mode == 3);
        }
        // In the write pass sizes[t] still holds the measured length, and the block was allocated
        // from the sum of those lengths.
        if (out) assert(e.pos == sizes[t]);
        sizes[t] = e.pos;
        offset += e.pos;
    }
}

int convert_patterns(CONVERT &c, JX_MOD_SONG *song) {
    // One grid serves all patterns, as unpack_pattern resets every cell. It lives in the pool, so
    // the early returns below can leave it to the converter's release of temporary blocks.
    CELL(*cells)[32] = static_cast<CELL(*)[32]>(block(c, sizeof(CELL) * 64 * 32));
    if (!cells) return 1;
    for (uint32_t p = 0; p < c.patterns; p++) {
        const uint16_t parapointer = rd16(c.img.data + c.pattern_table + 2 * p);
        unpack_pattern(c, parapointer, cells);
        uint32_t sizes[32] = {};
        emit_pattern(c, cells, nullptr, sizes);
        uint32_t total = 0;
        for (int t = 0; t < c.var.tracks; t++) total += sizes[t];
        uint8_t *code = nullptr;
        if (total) {
            code = static_cast<uint8_t *>(block(c, total));
            if (!code) return 1;
            emit_pattern(c, cells, code, sizes);
        }
        uint32_t offset = 0;
        // Every pattern takes 32 track records whatever the variant. With 31 tracks the last
        // record gets its numbers but no data.
        for (int t = 0; t < 32; t++) {
            JX_MOD_TRACK &track = song->tracks[p * 32 + t];
            track.pattern = static_cast<uint16_t>(p);
            track.channel = static_cast<uint8_t>(t);
            // With lengths 0, 12 and 5, track 0 points at the block's start with length 0, track 1
            // at the same address and track 2 at offset 12.
            if (t < c.var.tracks && code && (t == 0 || sizes[t])) {
                // Track 0 holds the pattern's block, through which it is freed.
                track.data = code + offset;
                track.length = sizes[t];
                offset += sizes[t];
            }
        }
    }
    jx_pool_free(c.pool, cells);
    return 0;
}

// Returns 1 only when memory runs out. An entry without a usable sample returns 0 and keeps the
// defaults set here, so it does not stop the song.
int convert_instrument(CONVERT &c, uint32_t i, JX_MOD_INSTRUMENT *inst) {
    inst->number = JX_MOD_NO_INSTRUMENT;
    inst->volume = 128;
    inst->middle_c = 8363;
    inst->instrument_volume = 128;
    const uint64_t at = uint64_t{rd16(c.img.data + c.instrument_table + 2 * i)} * 16;
    if (!c.img.fits(at, 36)) return 0;
    const uint8_t *h = c.img.data + at;
    std::memcpy(inst->file_name, h + 1, 12);
    if (h[0] != 1) return 0;
    inst->number = static_cast<uint16_t>(i);
    inst->volume = doubled_volume(h[28]);
    inst->flags = 0x80;
    const uint32_t rate = rd32(h + 32);
    // A rate of 0 would give silent notes and zero divisors: the format's
    // default instead.
    inst->middle_c = rate ? rate : 8363;
    const int wide = (h[31] & 4) != 0;
    // The sample's place is a 24-bit paragraph number with its high byte stored first: high byte 1
    // and word 0x0234 give 0x10234 x 16 = 0x102340.
    const uint64_t data_at = (uint64_t{h[13]} << 16 | rd16(h + 14)) * 16;
    const uint64_t available = data_at < c.img.size ? c.img.size - data_at : 0;
    uint64_t length = rd32(h + 16);
    // Length and loop points count samples, not bytes: 1001 bytes left in the image hold 500 wide
    // samples.
    if (length > available / (wide ? 2 : 1)) length = available / (wide ? 2 : 1);
    inst->length = static_cast<uint32_t>(length);
    uint32_t loop_start = rd32(h + 20), loop_end = rd32(h + 24);
    if (loop_end > inst->length) loop_end = inst->length;
    // Tested after the cut, so a loop that starts at or beyond the shortened end is dropped.
    if ((h[31] & 1) && loop_start < loop_end) {
        inst->flags |= JX_MOD_INST_LOOP;
        inst->loop_start = loop_start;
        inst->loop_end = loop_end;
    }
    if (length == 0) return 0;
    inst->data = static_cast<int8_t *>(block(c, length));
    if (!inst->data) return 1;
    const uint8_t *src = c.img.data + data_at;
    // When the header word is 2 the samples are unsigned; subtracting 128 modulo 256 turns 0, 128
    // and 255 into -128, 0 and 127.
    const uint8_t unsigned_bias = rd16(c.img.data + 0x2A) == 2 ? 128 : 0;
    for (uint64_t k = 0; k < length; k++) {
        // Wide samples are reduced to 8 bits by keeping the high byte, the second of each
        // little-endian pair.
        const uint8_t b = wide ? src[2 * k + 1] : src[k];
        inst->data[k] = static_cast<int8_t>(static_cast<uint8_t>(b - unsigned_bias));
    }
    return 0;
}

void fill_channels(CONVERT &c, JX_MOD_PARAMS *p) {
    const uint8_t *settings = c.img.data + 0x40;
    std::memset(c.track_channel_count, 0, sizeof c.track_channel_count);
    for (int i = 0; i < 32; i++) {
        p->channel_volume[i] = 128;
        // In mode 3 each file channel is its own track, and the setting's top bit only changes
        // channel_setting.
        if (c.var.effect_mode == 3) {
            p->channel_setting[i] = settings[i] & 0x80 ? 48 : 16;
            p->channel_pan[i] = 64;
            c.track_channels[i][c.track_channel_count[i]++] = static_cast<uint8_t>(i);
        } else {
            p->channel_setting[i] = 16;
            p->channel_pan[i] = i < 8 ? (c.mode == 0 ? 0 : 24) : i < 16 ? (c.mode == 0 ? 128 : 96) : 64;
        }
    }
    if (c.var.effect_mode != 3)
        for (int ch = 0; ch < 32; ch++) {
            // In the older modes the low five bits name the track, so several file channels can
            // share one, which is why tracks hold lists. Channels with the top bit set or type 31
            // join no list, and their cells produce no events.
            const uint8_t type = settings[ch] & 31;
            if (!(settings[ch] & 0x80) && type < 31)
                c.track_channels[type][c.track_channel_count[type]++] = static_cast<uint8_t>(ch);
        }
    const uint32_t pans_at = c.pattern_table + 2u * c.patterns;
    // The 32 panning bytes follow the pattern table directly. Files too short to hold them keep
    // the defaults set above.
    if (c.version > 0x131F && c.img.fits(pans_at, 32))
        for (int i = 0; i < 32; i++) {
            const uint8_t b = c.img.data[pans_at + i];
            // Bit 5 marks an entry as set; the low nibble times 8 gives the position, so 8 becomes
            // the centre, 64. In the older modes the value goes to the track the channel plays on.
            if (b & 0x20)
                p->channel_pan[c.var.effect_mode == 3 ? i : settings[i] & 31] = static_cast<uint8_t>((b & 15) * 8);
        }
}

JX_MOD_PARAMS *convert_params(CONVERT &c) {
    const uint8_t *h = c.img.data;
    // The record, its order list and its effect groups share one block, so the pointers set below
    // lead into it and are not blocks to free on their own.
    const size_t size = sizeof(JX_MOD_PARAMS) + 2u * c.orders + 2u * c.var.group_words;
    auto *p = static_cast<JX_MOD_PARAMS *>(block(c, size));
    if (!p) return nullptr;
    const uint16_t flags = rd16(h + 0x26);
    p->master_volume = h[0x33] & 127;
    p->mixer_global_volume = 128;
    p->global_volume = doubled_volume(h[0x30]);
    // Speed 0 and tempi below 33 are unset in S3M files: the defaults.
    p->speed = static_cast<uint16_t>((h[0x31] ? h[0x31] : 6) * 6);
    // The default tempo of 125 gives 600000000 / 125 = 4800000.
    p->tick_period = 600000000u / (h[0x32] >= 33 ? h[0x32] : 125);
    p->pan_depth = 128;
    p->restart_order = 0;
    p->flags_a = static_cast<uint8_t>((flags & 8 ? 0x10 : 0) | (flags & 1 ? 0 : 1) |
                                      (flags & 0x10          ? 0x40
                                       : c.version >= 0x1400 ? 0x20
                                                             : 0));
    // Bit 3 of flags_b is on unless header flag 0x40 is set; version 0x1300 also clears it below,
    // turning 0x1B into 0x13.
    const uint8_t fast = flags & 0x40 ? 0 : 8;
    if (c.var.effect_mode == 3)
        p->flags_b = static_cast<uint8_t>(0x11 + fast);
    else
        p->flags_b = static_cast<uint8_t>((0x13 + fast) & (c.version == 0x1300 ? ~8 : 0xFF));
    const uint8_t change = c.var.effect_mode == 3 ? 16 : c.mode == 1 ? 0 : 8;
    // The effect mode sits from bit 5 up, and bit 0 takes the top bit of the master volume byte,
    // which master_volume masked off. Effect mode 2 with caller mode 2 and that bit set gives 64 +
    // 8 + 4 + 1 = 77.
    p->flags_c = static_cast<uint8_t>(c.var.effect_mode << 5 | change | 4 | (h[0x33] & 0x80 ? 1 : 0));
    p->offset_mode = c.mode == 0 ? 2 : 1;
    p->order_count = c.orders;
    p->last_channel = 31;
    // This header flag takes precedence over version and mode and gives a finite range narrower
    // than the others.
    if (flags & 0x10) {
        p->min_frequency = 0x104D00;
        p->max_frequency = 0x7B6C00;
    } else if (c.var.effect_mode == 3) {
        p->min_frequency = 0;
        p->max_frequency = 0xFFFFFFFFu;
    } else if (c.mode == 0) {
        p->min_frequency = 0x1B300;
        p->max_frequency = 0x369CF00;
    } else {
        p->min_frequency = 0x1B100;
        p->max_frequency = 0x369D600;
    }
    fill_channels(c, p);
    p->orders = reinterpret_cast<uint16_t *>(p + 1);
    for (uint32_t i = 0; i < c.orders; i++) {
        const uint8_t o = h[HEADER_SIZE + i];
        // The file's byte markers are translated to the player's order values; other bytes are
        // pattern numbers and are widened unchanged.
        p->orders[i] = o == 254 ? JX_MOD_ORDER_SKIP : o == 255 ? JX_MOD_ORDER_END : o;
    }
    p->groups = p->orders + c.orders;
    std::memcpy(p->groups, c.var.groups, 2u * c.var.group_words);
    p->group_words = c.var.group_words;
    p->group_count = c.var.group_count;
    return p;
}

// Returns null at the first failure and frees nothing, because its blocks are all still temporary
// and the caller releases them together.
JX_MOD_SONG *convert(CONVERT &c) {
    auto *song = static_cast<JX_MOD_SONG *>(block(c, sizeof(JX_MOD_SONG)));
    if (!song) return nullptr;
    song->instrument_count = c.instruments;
    song->track_count = c.patterns * 32u;
    song->chain_count = 1;
    song->name = static_cast<char *>(block(c, 115));
    if (!song->name) return nullptr;
    // The file's name field need not end in a zero; the zeroed block is longer than the 28 bytes
    // copied and so terminates it.
    std::memcpy(song->name, c.img.data, 28);
    song->params = convert_params(c);
    if (!song->params) return nullptr;
    song->instruments = static_cast<JX_MOD_INSTRUMENT *>(block(c, c.instruments * sizeof(JX_MOD_INSTRUMENT)));
    song->tracks = static_cast<JX_MOD_TRACK *>(block(c, song->track_count * sizeof(JX_MOD_TRACK)));
    if (!song->instruments || !song->tracks) return nullptr;
    for (uint32_t i = 0; i < c.instruments; i++)
        if (convert_instrument(c, i, &song->instruments[i])) return nullptr;
    if (convert_patterns(c, song)) return nullptr;
    song->chain = static_cast<JX_MOD_CHAIN *>(block(c, sizeof(JX_MOD_CHAIN)));
    if (!song->chain) return nullptr;
    song->chain->stage_count = 1;
    song->chain->stage.type = 1;
    // The single stage is embedded in the chain record, so this pointer refers to the record
    // itself and would be wrong in a plain copy of it.
    song->chain->stages = &song->chain->stage;
    return song;
}

}  // namespace

JX_MOD_SONG *jx_mod_s3m_convert(const uint8_t *image, uint32_t size, int mode, JX_POOL *pool) {
    if (!image || !pool || size < HEADER_SIZE) return nullptr;
    CONVERT c = {};
    c.img = {image, size};
    c.mode = mode;
    c.pool = pool;
    c.orders = rd16(image + 0x20);
    c.instruments = rd16(image + 0x22);
    c.patterns = rd16(image + 0x24);
    c.version = rd16(image + 0x28);
    c.var = variant_for(c.version);
    c.instrument_table = HEADER_SIZE + c.orders;
    c.pattern_table = c.instrument_table + 2u * c.instruments;
    // The order list and instrument table lie before the pattern table, so this one check covers
    // all three. With 4 orders and 10 instruments they start at 96, 100 and 120.
    if (!c.img.fits(c.pattern_table, 2u * c.patterns)) return nullptr;
    JX_MOD_SONG *song = convert(c);
    if (!song) {
        // This releases every temporary block in the pool, and the success path makes every one
        // permanent. The caller must therefore have no other temporary set-up under way in the
        // same pool.
        jx_pool_free_temporary(pool);
        return nullptr;
    }
    jx_pool_clear_temporary(pool);
    return song;
}

JX_MOD_SONG *jx_mod_s3m_load(const char *name, int mode, JX_POOL *pool) {
    JX_FILE *file = jx_io_fopen(name, "rb");
    if (!file) return nullptr;
    JX_MOD_SONG *song = nullptr;
    // Stays -1 when seeking or telling the size fails, so the range check below refuses such a
    // file along with an empty one.
    int64_t size = -1;
    if (jx_io_fseek(file, 0, SEEK_END) == 0) size = jx_io_ftell(file);
    if (size > 0 && size <= INT32_MAX && jx_io_fseek(file, 0, SEEK_SET) == 0) {
        // Allocated permanent, so that a failed conversion's release of temporary blocks leaves it
        // to the free below.
        auto *image = static_cast<uint8_t *>(jx_pool_alloc(pool, static_cast<size_t>(size), 4, 0));
        if (image) {
            if (jx_io_fread(image, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size))
                song = jx_mod_s3m_convert(image, static_cast<uint32_t>(size), mode, pool);
            // The song keeps no pointer into the image, as names, samples, orders and patterns
            // were copied or converted. The image can go whether or not the conversion worked.
            jx_pool_free(pool, image);
        }
    }
    jx_io_fclose(file);
    return song;
}
