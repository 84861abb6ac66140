// The effects file, the texture table and the picture registry.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/jx_io.h"
#include "engine/gl/gen_info.h"
#include "engine/gl/gen_mem.h"
#include "game/particles/particle.h"
#include "game/world/game_text.h"
#include "game/world/level_textures.h"

namespace {

// Reads the text file of particle effects into tables that are looked up by index, and owns the
// memory behind them. particle_fx_init loads the file and passes its text to particle_fx_parse,
// which drops the old tables, makes new ones and hands each line to a reader chosen by its first
// character. Texture lines load their pictures through a registry, so a repeated file name shares
// one entry. The tables and hooks last between calls, while the reader's scratch data serves a
// single parse. Errors leave through particle_error, and particle_fx_deinit releases whatever had
// been built.
struct FX_STATE {
    // Length of the array at fx. The two are set and cleared together, and particle_fx_deinit
    // reports a positive count with a null array.
    int32_t fx_count;
    PARTICLE_FX *fx;
    PARTICLE_TEXTURE *textures;  // PARTICLE_MAX_TEXTURES, or NULL
    PARTICLE_BITMAP *bitmaps;    // PARTICLE_MAX_BITMAPS, or NULL
    // Null makes texture_bitmap use Load_Bitmap_Texture. particle_fx_deinit leaves this and the
    // hook alone, so both survive a reload.
    PARTICLE_TEXTURE_LOADER loader;
    PARTICLE_FATAL_HOOK fatal_hook;
};
FX_STATE fx_state;

// The reader's work: the buffers live here (not on the stack) so that a
// fatal error caught by a hook leaves nothing behind that deinit cannot free.
struct FX_READER {
    // Borrowed from the caller of particle_fx_parse for the error messages, so it must stay valid
    // until the parse ends.
    const char *name;
    char *line;
    PARTICLE_FRAME *frames;
    int32_t fx_read;    // fx lines seen ("!")
    int32_t defs_read;  // "##" lines seen in the current fx
};
FX_READER reader;

// A blank-separated word of a line.
struct WORD {
    const char *begin, *end;
};

// Control characters count as blank too. Without the cast, a byte such as 0xE9 would be negative
// where char is signed and would pass as blank.
bool blank(char c) { return static_cast<unsigned char>(c) <= 32; }

// Allocates by growing a null block that holds zero elements. Callers count on zeroed elements: a
// null name marks a free registry entry, and null emiters or frames mean nothing is owned.
void *cleared_block(uint64_t count, uint32_t element_size, const char *name) {
    uint32_t have = 0;
    return gen_mem_realloc(__FILE__, __LINE__, nullptr, &have, static_cast<uint32_t>(count), element_size, name);
}

// Also called by particle_fx_deinit, because a parse cut short by an error leaves its buffers
// here. Resetting the whole struct zeroes the line counters as well, so the next file starts at
// effect 0.
void free_reader() {
    gen_mem_free(__FILE__, __LINE__, reader.line);
    gen_mem_free(__FILE__, __LINE__, reader.frames);
    reader = FX_READER{};
}

}  // namespace

// ---- Errors -----------------------------------------------------------------

[[noreturn]] static void particle_error_text(const char *message) {
    // The hook may leave by itself, for instance by throwing. If it returns, gen_error takes over,
    // so the code after a failed check relies on control not coming back.
    if (fx_state.fatal_hook != nullptr) {
        fx_state.fatal_hook(message);
    }
    // The message may quote a picture name from the file, so it is passed as an argument; a
    // percent sign in it must not act as a format.
    gen_error("%s", message);
}

void particle_error(const char *format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    particle_error_text(message);
}

PARTICLE_FATAL_HOOK particle_set_fatal_hook(PARTICLE_FATAL_HOOK hook) {
    PARTICLE_FATAL_HOOK previous = fx_state.fatal_hook;
    fx_state.fatal_hook = hook;
    return previous;
}

// ---- Numbers ------------------------------------------------------------------

// atoi's reading (blanks, a sign, digits, then anything) over [p, end), with
// values past 32 bits held at the nearest end instead of overflowing.
static int32_t text_int(const char *p, const char *end) {
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) {
        p++;
    }
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        p++;
    }
    int64_t value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; p++) {
        value = value * 10 + (*p - '0');
        // Holding the value here after each digit keeps the 64-bit product from overflowing,
        // however long the number. The limit is one above INT32_MAX for the negative side:
        // "-9999999999" gives -2147483648, while "9999999999" is cut to 2147483647 at the end.
        if (value > int64_t{INT32_MAX} + 1) {
            value = int64_t{INT32_MAX} + 1;
        }
    }
    value = negative ? -value : value;
    return static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value);
}

// Reads a plain number or two numbers joined by "#". "25" gives kind 0 with a = 25 and leaves b as
// it was; "10#40" gives kind 1 with a = 10 and b = 40.
static void set_num(PARTICLE_NUM *num, const char *begin, const char *end) {
    const char *mark = static_cast<const char *>(std::memchr(begin, '#', static_cast<size_t>(end - begin)));
    if (mark == nullptr) {
        num->kind = 0;
        num->a = text_int(begin, end);
        return;
    }
    num->kind = 1;
    num->a = text_int(begin, mark);
    num->b = text_int(mark + 1, end);
}

void particle_mov_set_num(PARTICLE_NUM *num, const char *text) { set_num(num, text, text + std::strlen(text)); }

// ---- The registry -------------------------------------------------------------

int32_t particle_fx_bitmap_add(const char *file_name, uint32_t texture) {
    if (fx_state.bitmaps == nullptr) {
        particle_error("particle_fx_bitmap_add: not inited");
    }
    for (int32_t i = 0; i < PARTICLE_MAX_BITMAPS; i++) {
        PARTICLE_BITMAP &entry = fx_state.bitmaps[i];
        // A used entry holds its name (any texture name may come back from
        // the loader, UINT32_MAX too).
        if (entry.name == nullptr) {
            const size_t length = std::strlen(file_name) + 1;
            entry.name = static_cast<char *>(
                gen_mem_malloc(__FILE__, __LINE__, static_cast<uint32_t>(length), "particle bitmap filename"));
            std::memcpy(entry.name, file_name, length);
            entry.texture = texture;
            return i;
        }
    }
    particle_error("particle_fx_bitmap_add: not more free bitmaps left, increase PARTICLE_MAX_BITMAPS");
}

// The comparison is exact, case included. A result of -1 tells texture_bitmap that the picture
// still has to be loaded.
int32_t particle_fx_bitmap_search(const char *file_name) {
    if (fx_state.bitmaps == nullptr) {
        particle_error("particle_fx_bitmap_search: not inited");
    }
    for (int32_t i = 0; i < PARTICLE_MAX_BITMAPS; i++) {
        const PARTICLE_BITMAP &entry = fx_state.bitmaps[i];
        if (entry.name != nullptr && std::strcmp(entry.name, file_name) == 0) {
            return i;
        }
    }
    return -1;
}

PARTICLE_TEXTURE_LOADER particle_fx_set_texture_loader(PARTICLE_TEXTURE_LOADER loader) {
    PARTICLE_TEXTURE_LOADER previous = fx_state.loader;
    fx_state.loader = loader;
    return previous;
}

// ---- Reading ------------------------------------------------------------------

// Splits [p, end) at blanks into at most `capacity` words; the count of all
// words is returned (it may exceed the capacity).
static int split_words(const char *p, const char *end, WORD *words, int capacity) {
    int count = 0;
    while (true) {
        while (p < end && blank(*p)) {
            p++;
        }
        if (p >= end) {
            return count;
        }
        const char *begin = p;
        while (p < end && !blank(*p)) {
            p++;
        }
        if (count < capacity) {
            words[count] = WORD{begin, p};
        }
        count++;
    }
}

// The "@" line sizes the effect table, so it has to come before the first "!" line and is accepted
// once.
static void read_fx_count(const char *line) {
    if (fx_state.fx != nullptr) {
        particle_error("%s : the number of particle fx has been defined already", reader.name);
    }
    const int32_t count = text_int(line + 1, line + std::strlen(line));
    if (count < 1) {
        particle_error("%s : the number of particle fx has to be at least 1", reader.name);
    }
    fx_state.fx = static_cast<PARTICLE_FX *>(cleared_block(uint64_t(count), sizeof(PARTICLE_FX), "particle_fx memory"));
    // Stored after the allocation, so that a failure there cannot leave a count beside a null
    // table.
    fx_state.fx_count = count;
}

static void read_fx(const char *line) {
    if (fx_state.fx == nullptr) {
        particle_error("%s : the number of particle fx has to be defined before creating emiters", reader.name);
    }
    if (reader.fx_read >= fx_state.fx_count) {
        particle_error("%s: Too many particle fx, try increasing the number", reader.name);
    }
    // The definition count is a byte of the record.
    const uint8_t count = static_cast<uint8_t>(text_int(line + 1, line + std::strlen(line)));
    if (count < 1) {
        particle_error("%s : the number of emiters cant be less than 1 on particle fx number %i", reader.name,
                       reader.fx_read);
    }
    PARTICLE_FX &fx = fx_state.fx[reader.fx_read];
    fx.emiters =
        static_cast<PARTICLE_FX_EMITER *>(cleared_block(count, sizeof(PARTICLE_FX_EMITER), "particle_fx_emiter"));
    fx.count = count;
    // From here on fx_read - 1 is the current effect, and its "##" lines fill entries from 0
    // again.
    reader.fx_read++;
    reader.defs_read = 0;
}

// One value of a "#" line that takes exactly one (its message otherwise).
static void read_one_value(PARTICLE_NUM *num, const char *value, const char *end, const char *message, int fx,
                           int def) {
    WORD word;
    if (split_words(value, end, &word, 1) < 1) {
        // The message is itself the format, so each text passed in must take a string and two
        // integers in this order: file, effect, emitter.
        particle_error(message, reader.name, fx, def);
    }
    set_num(num, word.begin, word.end);
}

static void read_movement(PARTICLE_FX_EMITER *d, const char *value, const char *end, int fx, int def) {
    WORD words[6];
    const int count = split_words(value, end, words, 6);
    if (count < 1) {
        particle_error("%s: movement type requires at least 1 parameter, on particle fx %i, emiter %i", reader.name, fx,
                       def);
    }
    const int32_t type = text_int(words[0].begin, words[0].end);
    if (type < 0 || type > 5) {
        particle_error("%s: movement type out of range (%i), on particle fx %i, emiter %i", reader.name, type, fx, def);
    }
    // Type 0 takes no parameters, types 1 and 3 take five, and type 2 takes three. "2 10 20 30" is
    // four words, so three values, and passes; "2 10 20" is refused.
    static constexpr int kValues[6] = {0, 5, 3, 5, -1, -1};  // -1: any count
    const int values = count - 1;
    if (kValues[type] >= 0 && values != kValues[type]) {
        particle_error("%s: wrong number of parameters (%i) for that movement type, on particle fx %i, emiter %i",
                       reader.name, values, fx, def);
    }
    d->mov.type = type;
    // The bound of 5 matters for types 4 and 5, where split_words may report more words than the
    // array holds. Parameters that are not given keep the value they had.
    for (int i = 0; i < values && i < 5; i++) {
        set_num(&d->mov.p[i], words[i + 1].begin, words[i + 1].end);
    }
}

// Handles the lines of the current effect. "##" starts an emitter, and the letters A to J fill
// fields of the one started last. Other letters are passed over, as is a lone "#", whose second
// character is the terminating zero.
static void read_definition_line(const char *line) {
    if (reader.fx_read == 0) {
        particle_error("%s : No emiter defined yet", reader.name);
    }
    const int fx_index = reader.fx_read - 1;
    PARTICLE_FX &fx = fx_state.fx[fx_index];
    const size_t length = std::strlen(line);
    const char letter = line[1];
    // The value starts after "#", the letter and one separator; a shorter
    // line has none.
    const char *value = length >= 4 ? line + 3 : line + length;
    const char *end = line + length;
    if (letter == '#') {
        if (reader.defs_read >= fx.count) {
            particle_error("%s: Too many emiters for particle fx number %i, try increasing the number", reader.name,
                           fx_index);
        }
        fx.emiters[reader.defs_read].kind = static_cast<uint32_t>(text_int(value, end));
        reader.defs_read++;
        return;
    }
    if (letter < 'A' || letter > 'J') {
        return;
    }
    // Without an emitter the index below would be -1.
    if (reader.defs_read == 0) {
        particle_error("%s: no emiter started with ## yet, on particle fx %i", reader.name, fx_index);
    }
    const int def = reader.defs_read - 1;
    PARTICLE_FX_EMITER *d = &fx.emiters[def];
    switch (letter) {
        case 'A':
            read_one_value(&d->life, value, end,
                           "%s: life of particle or emiter creates requires a parameter, on particle fx %i, emiter %i",
                           fx_index, def);
            break;
        case 'B': {
            WORD words[2];
            if (split_words(value, end, words, 2) < 2) {
                particle_error(
                    "%s: position of emiter requires 2 parameters (x and y)separated by spaces, on particle "
                    "fx %i, emiter %i",
                    reader.name, fx_index, def);
            }
            set_num(&d->x, words[0].begin, words[0].end);
            set_num(&d->y, words[1].begin, words[1].end);
            break;
        }
        case 'C':
            d->slots = text_int(value, end);
            if (d->slots < 0) {
                particle_error("%s : particle slots must be more than 0 on particle fx %i, emiter %i", reader.name,
                               fx_index, def);
            }
            break;
        case 'D': d->total = text_int(value, end); break;
        case 'E': d->interval = text_int(value, end); break;
        case 'F':
            read_one_value(&d->start_creating, value, end,
                           "%s: time_before_start_creating requires a parameter, on particle fx %i, emiter %i",
                           fx_index, def);
            break;
        case 'G': read_movement(d, value, end, fx_index, def); break;
        case 'H':
            read_one_value(&d->start_moving, value, end,
                           "%s: time_before_start_moving requires a parameter, on particle fx %i, emiter %i", fx_index,
                           def);
            break;
        case 'I': {
            WORD words[PARTICLE_APPEARANCE_VALUES];
            if (split_words(value, end, words, PARTICLE_APPEARANCE_VALUES) < PARTICLE_APPEARANCE_VALUES) {
                particle_error("%s: appearance requires 11 parameters, on particle fx %i, emiter %i", reader.name,
                               fx_index, def);
            }
            for (int i = 0; i < PARTICLE_APPEARANCE_VALUES; i++) {
                set_num(&d->appearance[i], words[i].begin, words[i].end);
            }
            break;
        }
        case 'J':
            read_one_value(&d->particle_type, value, end,
                           "%s: type of particle emiter creates requires a parameters, on particle fx %i, emiter %i",
                           fx_index, def);
            break;
        default: break;
    }
}

// The registry entry of a picture, loaded at its first mention. `item` is a
// list item of a texture line; its blanks are removed.
static int32_t texture_bitmap(const char *begin, const char *end, int32_t number) {
    std::string name;
    for (const char *p = begin; p < end; p++) {
        if (!blank(*p)) {
            name += *p;
        }
    }
    const int32_t found = particle_fx_bitmap_search(name.c_str());
    if (found >= 0) {
        return found;
    }
    std::string load_name = name;  // the loader may edit its copy
    uint32_t texture = 0;
    PARTICLE_TEXTURE_LOADER loader = fx_state.loader != nullptr ? fx_state.loader : Load_Bitmap_Texture;
    if (!loader(&texture, load_name.data(), 1)) {
        particle_error("%s : cant load bitmap %s in texture num %i", reader.name, name.c_str(), number);
    }
    // Registers the stripped name and not the loader's copy, because later mentions are searched
    // under the stripped name. A picture that failed to load does not get this far.
    return particle_fx_bitmap_add(name.c_str(), texture);
}

static void read_texture(const char *line) {
    const char *end = line + std::strlen(line);
    const char *p = line + 1;
    while (p < end && blank(*p)) {
        p++;
    }
    // text_int gives 0 when there are no digits, so "%=a.png" would otherwise pass as texture 0. A
    // sign is let through here so that "-1" gets the range message instead.
    const char *digits = p + ((p < end && (*p == '-' || *p == '+')) ? 1 : 0);
    if (digits >= end || *digits < '0' || *digits > '9') {
        particle_error("%s : missing a texture num", reader.name);
    }
    const int32_t number = text_int(p, end);
    if (number < 0 || number >= PARTICLE_MAX_TEXTURES) {
        particle_error("%s : texture num %i is out of range", reader.name, number);
    }
    PARTICLE_TEXTURE &texture = fx_state.textures[number];
    // make_tables marks undefined entries with -1, so each number can be defined once per file.
    if (texture.frame_count != -1) {
        particle_error("%s : texture num %i is already defined", reader.name, number);
    }
    const char *equals = static_cast<const char *>(std::memchr(p, '=', static_cast<size_t>(end - p)));
    const char *list = equals != nullptr ? equals + 1 : end;
    bool empty = true;
    for (const char *q = list; q < end; q++) {
        empty = empty && blank(*q);
    }
    if (empty) {
        particle_error("%s : texture num %i is missing a filename", reader.name, number);
    }
    // The items between commas: one file, or file, duration, file, duration...
    int item_count = 1;
    for (const char *q = list; q < end; q++) {
        item_count += *q == ',' ? 1 : 0;
    }
    if (item_count == 1) {
        texture.bitmap = texture_bitmap(list, end, number);
        texture.frame_count = 1;
        return;
    }
    // Files and times come in pairs, so four items make two frames. An even count also guarantees
    // a comma after each file name, which is why the loop below uses file_end without a null test.
    if (item_count % 2 != 0) {
        particle_error("%s : texture num %i is missing a time parameter", reader.name, number);
    }
    if (item_count == 2) {
        particle_error("%s : texture num %i has only 1 frame so it doesnt need the time parameter", reader.name,
                       number);
    }
    if (item_count / 2 >= PARTICLE_MAX_FRAMES) {
        particle_error("%s : texture num %i has too many frames", reader.name, number);
    }
    int32_t frames = 0;
    // Each pass takes one pair. For "a.png,10,b.png,20" the first pass reads a.png and 10 and
    // moves q to b.png; the second finds no comma after 20, so the time runs to the end of the
    // line and the loop stops.
    for (const char *q = list; q < end;) {
        const char *file_end = static_cast<const char *>(std::memchr(q, ',', static_cast<size_t>(end - q)));
        const char *time = file_end + 1;
        const char *comma = static_cast<const char *>(std::memchr(time, ',', static_cast<size_t>(end - time)));
        const char *time_end = comma != nullptr ? comma : end;
        const int32_t duration = text_int(time, time_end);
        // A time that is empty or has no digits reads as 0 and is caught here, before its picture
        // is loaded.
        if (duration <= 0) {
            particle_error("%s : texture num %i has a wrong time parameter (has to be more than 0)", reader.name,
                           number);
        }
        reader.frames[frames].duration = duration;
        reader.frames[frames].bitmap = texture_bitmap(q, file_end, number);
        frames++;
        q = comma != nullptr ? comma + 1 : end;
    }
    const uint32_t bytes = static_cast<uint32_t>(frames * sizeof(PARTICLE_FRAME));
    texture.frames = static_cast<PARTICLE_FRAME *>(gen_mem_malloc(__FILE__, __LINE__, bytes, "texture animation"));
    std::memcpy(texture.frames, reader.frames, static_cast<size_t>(frames) * sizeof(PARTICLE_FRAME));
    // Set last, so an error in one of the frames leaves the entry marked as undefined.
    texture.frame_count = frames;
}

static void make_tables() {
    fx_state.textures = static_cast<PARTICLE_TEXTURE *>(
        cleared_block(PARTICLE_MAX_TEXTURES, sizeof(PARTICLE_TEXTURE), "particle textures"));
    for (int i = 0; i < PARTICLE_MAX_TEXTURES; i++) {
        fx_state.textures[i].frame_count = -1;
    }
    fx_state.bitmaps = static_cast<PARTICLE_BITMAP *>(
        cleared_block(PARTICLE_MAX_BITMAPS, sizeof(PARTICLE_BITMAP), "particle bitmaps"));
    for (int i = 0; i < PARTICLE_MAX_BITMAPS; i++) {
        fx_state.bitmaps[i].texture = UINT32_MAX;
    }
}

void particle_fx_parse(const char *file_name, const char *text, size_t size) {
    // Has to come before the reader is filled, because it resets the reader through free_reader.
    particle_fx_deinit();
    make_tables();
    reader.name = file_name;
    reader.line = static_cast<char *>(gen_mem_malloc(__FILE__, __LINE__, PARTICLE_LINE_BUFFER, "particle line"));
    reader.frames = static_cast<PARTICLE_FRAME *>(
        gen_mem_malloc(__FILE__, __LINE__, PARTICLE_MAX_FRAMES * sizeof(PARTICLE_FRAME), "particle frames"));
    size_t position = 0;
    while (Read_Line_From_Memory(text, size, &position, reader.line, PARTICLE_LINE_BUFFER) == 0) {
        const char *line = reader.line;
        while (*line != '\0' && blank(*line)) {
            line++;
        }
        // Leading blanks are gone, so a marker may be indented. The order of "@", "!" and "#"
        // lines matters, while texture lines may stand anywhere.
        switch (*line) {
            case '@': read_fx_count(line); break;
            case '!': read_fx(line); break;
            case '#': read_definition_line(line); break;
            case '%': read_texture(line); break;
            default:  // empty lines and comments
                break;
        }
    }
    free_reader();
}

void particle_fx_init(const char *file_name) {
    JX_FILE *file = jx_io_fopen(file_name, "rb");
    if (file == nullptr) {
        particle_error("Cant open %s file", file_name);
    }
    std::string text;
    Read_File_Bytes(file, &text);
    // Closed before parsing, so a parse error that leaves through the hook does not keep the file
    // open.
    jx_io_fclose(file);
    particle_fx_parse(file_name, text.data(), text.size());
}

// Runs before each parse, so it has to cope with tables that do not exist yet and with a parse
// that stopped halfway. Blocks owned by the records are freed before the arrays that hold them,
// and the pointers are nulled so that a second call finds nothing.
void particle_fx_deinit() {
    free_reader();
    if (fx_state.fx_count > 0 && fx_state.fx == nullptr) {
        particle_error("particle_fx_deinit: the pointer is null");
    }
    for (int32_t i = 0; fx_state.fx != nullptr && i < fx_state.fx_count; i++) {
        gen_mem_free(__FILE__, __LINE__, fx_state.fx[i].emiters);
    }
    gen_mem_free(__FILE__, __LINE__, fx_state.fx);
    fx_state.fx = nullptr;
    fx_state.fx_count = 0;
    for (int i = 0; fx_state.textures != nullptr && i < PARTICLE_MAX_TEXTURES; i++) {
        gen_mem_free(__FILE__, __LINE__, fx_state.textures[i].frames);
    }
    gen_mem_free(__FILE__, __LINE__, fx_state.textures);
    fx_state.textures = nullptr;
    for (int i = 0; fx_state.bitmaps != nullptr && i < PARTICLE_MAX_BITMAPS; i++) {
        gen_mem_free(__FILE__, __LINE__, fx_state.bitmaps[i].name);
    }
    gen_mem_free(__FILE__, __LINE__, fx_state.bitmaps);
    fx_state.bitmaps = nullptr;
}

int32_t particle_fx_count() { return fx_state.fx_count; }

PARTICLE_FX *particle_fx_table() { return fx_state.fx; }

// Indexed by texture number. frame_count is -1 for an undefined number, 1 for a single picture and
// larger for an animation, whose frames are then in their own block.
const PARTICLE_TEXTURE *particle_fx_textures() { return fx_state.textures; }

const PARTICLE_BITMAP *particle_fx_bitmaps() { return fx_state.bitmaps; }
