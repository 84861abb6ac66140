// File layer: JX_FILE over the platform's C streams, and the read-only data pack.
#include "engine/core/jx_io.h"

#include <cstdarg>
#include <cstring>

#include "engine/core/jx_bytes.h"
#include "engine/core/jx_error.h"
#include "engine/core/jx_io_internal.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_message.h"
#include "engine/core/jx_string.h"
#include "platform/plat_files.h"

// Serves files from two sources behind one record type: entries of a read-only data pack, and
// loose files through the platform's C streams. jx_io_init reads the pack's table into memory and
// notes its path; jx_io_fopen then looks in the pack first and on disk after. A non-zero entry
// field in the record makes the read and position functions work on offsets inside the pack and
// undo its XOR, and makes writes fail. Records opened while the layer runs are listed in
// g_io.files, so jx_io_deinit can close those left over.
JX_IO_STATE g_io = {nullptr, -1, 0, 1, nullptr, {}, nullptr, 0, 0};
// Its names and records point into g_io.table_buffer, so the two blocks must be set and released
// together. Null means that no pack is in use.
JX_IO_PACK_ENTRY *g_io_pack_table = nullptr;
// Ends in a backslash, so a file name can be appended directly; empty when the current folder
// could not be read at init.
char g_io_start_folder[JX_IO_PATH_MAX];

namespace {

const char *const MESSAGES[] = {
    "malloc failed",
    "Could not open file",
    "Could not write to file",
    "Could not read from file",
    "Could not close file",
    "Could not rename file",
    "Could not remove file",
    "Passed NULL file pointer to jx_io_file_deinit",
    "One or more files were not closed",
    "Could not initialize the resource file",
    "Not enough memory for the resource table of content",
    "Could not open file in the resource",
    "",
    "Can't find the section in the string file",
    "Can't find the key in the string file",
    "Size of the key in the string file is greater than the size of the buffer",
    "Not enough free memory",
    "Buffer passed to this function is too small",
    "Invalid mode in call to jx_io_fopen",
    "This file is open in READ_ONLY",
    "This file is open in WRITE_ONLY",
    "Passed a NULL filename to jx_io_ini_set_mode()",
    "Called jx_io_ini_set_mode (KEEP_OPEN) with a file that is already open",
    "Called jx_io_ini_set_mode (KEEP_CLOSE) with a file that is not open",
    "Tried to write past the end of a file in the resource.",
    "Attempting to write into the resource. This is not allowed.",
    "File or path is too long (8.3 format)",
    "File path uses / which will break the resource build. Use \\ instead.",
    nullptr,
};

// Largest single line the readers grow a buffer to; a longer "line" is no text.
constexpr size_t LINE_MAX_BYTES = 64u << 20;

const JX_PLAT_FILES *sys() { return jx_plat_files(); }

// Folds ASCII letters only, whatever the locale, so the names in the pack's table and the names
// asked for are changed in the same way.
char upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

// XOR with one byte, 64 bytes a step in vector registers: an entry's reads
// must cost about what the C library's reads cost, so this pass cannot be a
// byte loop.
void unscramble(void *data, size_t n, uint8_t key) {
    typedef uint8_t V16 __attribute__((vector_size(16)));
    uint8_t *p = static_cast<uint8_t *>(data);
    // XOR with 0 changes nothing, so unscrambled data costs no pass at all.
    if (key == 0) return;
    V16 k;
    for (int i = 0; i < 16; i++) k[i] = key;
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        V16 a, b, c, d;
        // Loading and storing through memcpy lets the data start at any address, since a caller's
        // buffer need not be aligned to 16 bytes.
        memcpy(&a, p + i, 16);
        memcpy(&b, p + i + 16, 16);
        memcpy(&c, p + i + 32, 16);
        memcpy(&d, p + i + 48, 16);
        a ^= k;
        b ^= k;
        c ^= k;
        d ^= k;
        memcpy(p + i, &a, 16);
        memcpy(p + i + 16, &b, 16);
        memcpy(p + i + 32, &c, 16);
        memcpy(p + i + 48, &d, 16);
    }
    // Handles what is left after the 64-byte steps: of 150 bytes, 128 are done above and 22 here.
    // The key does not depend on the position, so data can be decoded from any offset.
    for (; i < n; i++) p[i] ^= key;
}

void detail(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Fills the shared detail text, cut to its size. It has to be called before the report it belongs
// to.
void detail(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(g_error_detail, sizeof g_error_detail, format, args);
    va_end(args);
}

// Mode flags of a C mode text.
uint32_t mode_flags(const char *mode) {
    // "rb" gives readable only, "r+" and "w+" give both flags, "w" gives writable only. A text
    // with none of these letters gives 0, which jx_io_fopen reports as an invalid mode.
    uint32_t flags = 0;
    if (strchr(mode, '+') || strchr(mode, 'w') || strchr(mode, 'a')) flags |= JX_IO_WRITABLE;
    if (strchr(mode, 'r') || strstr(mode, "w+")) flags |= JX_IO_READABLE;
    return flags;
}

int readable(JX_FILE *file, const char *function) {
    if (file->mode & JX_IO_READABLE) return 1;
    detail("File: %s in %s", file->name ? file->name : "(null)", function);
    io_report(IO_ERR_WRITE_ONLY);
    return 0;
}

// Reported through io_report_always, so the debug flag has no say in it. The -1 is passed on as
// the result of the write functions.
int refuse_pack_write(JX_FILE *file) {
    detail("%s", file->name ? file->name : "(null)");
    io_report_always(IO_ERR_PACK_WRITE);
    return -1;
}

// jx_mem_free(NULL) is a report of its own (Memory 0), which would hide the
// report a caller is about to read: only real blocks are freed.
void release(void *block) {
    if (block) jx_mem_free(block);
}

// The entries go together with the buffer they point into, and the zero count and empty path leave
// nothing for a lookup to find. Works on a half-loaded pack and when repeated, since release skips
// null.
void release_pack() {
    release(g_io_pack_table);
    release(g_io.table_buffer);
    g_io_pack_table = nullptr;
    g_io.table_buffer = nullptr;
    g_io.pack_count = 0;
    g_io.pack_path[0] = 0;
}

// Reads and checks the pack's trailer and table. Every bound is checked before
// it is used: the trailer needs 13 bytes, the count must fit the table (each
// entry takes at least two terminators and its record), every name and record
// must end inside the table, and every entry's data must lie before the table.
// NULL when the pack is sound, else what is wrong with it (for the report).
const char *read_pack(JX_FILE *pack) {
    // Static because the pointer is returned to the caller; the text lasts until the next damaged
    // entry is described.
    static char reason[96];
    FILE *s = pack->stream;
    if (sys()->seek(s, 0, SEEK_END) != 0) return "it cannot be read";
    int64_t size = sys()->tell(s);
    if (size == 0) return "the file is empty";
    if (size < (int64_t)JX_IO_PACK_TRAILER_SIZE) return "the file is shorter than its 13-byte trailer";
    uint8_t trailer[JX_IO_PACK_TRAILER_SIZE];
    if (sys()->seek(s, size - (int64_t)JX_IO_PACK_TRAILER_SIZE, SEEK_SET) != 0 ||
        sys()->read(trailer, 1, sizeof trailer, s) != sizeof trailer)
        return "its trailer cannot be read";
    uint32_t magic = jx_le32(trailer), table_offset = jx_le32(trailer + 4);
    uint32_t count = jx_le32(trailer + 8);
    uint8_t table_xor = trailer[12];
    int64_t table_end = size - (int64_t)JX_IO_PACK_TRAILER_SIZE;
    if (magic != JX_IO_PACK_MAGIC) return "wrong trailer: the file is not a data pack, or is cut short";
    if ((int64_t)table_offset >= table_end) return "the table starts past the end of the file";
    uint64_t table_size = (uint64_t)(table_end - table_offset);
    const uint64_t min_entry = 2 + JX_IO_PACK_RECORD_SIZE;
    // The order of the tests matters: once the count is known to fit a table of at most UINT32_MAX
    // bytes, count + 1 cannot wrap in 32 bits. The limits to UINT32_MAX keep the sizes valid for
    // the allocator's 32-bit parameters.
    if (count > table_size / min_entry || table_size > UINT32_MAX ||
        (uint64_t)(count + 1) * sizeof(JX_IO_PACK_ENTRY) > UINT32_MAX)
        return "the number of entries does not fit the table";
    uint8_t *table = static_cast<uint8_t *>(jx_mem_malloc((uint32_t)table_size));
    // One entry more than the count is allocated, so the table ends in a zeroed entry and is not
    // of size 0 for an empty pack.
    JX_IO_PACK_ENTRY *entries = static_cast<JX_IO_PACK_ENTRY *>(jx_mem_calloc(count + 1, sizeof(JX_IO_PACK_ENTRY)));
    if (!table || !entries) {
        release(table);
        release(entries);
        io_report(IO_ERR_PACK_MEMORY);
        return "not enough memory for its table";
    }
    // Stored before the table is read, so that after any later error return jx_io_init can free
    // both blocks through release_pack.
    g_io.table_buffer = table;
    g_io_pack_table = entries;
    if (sys()->seek(s, table_offset, SEEK_SET) != 0 || sys()->read(table, 1, table_size, s) != table_size)
        return "its table cannot be read";
    // Only the table is scrambled with this byte; the trailer was read as it stands, and each
    // entry's data has a key of its own in its record.
    unscramble(table, table_size, table_xor);
    uint64_t pos = 0;
    for (uint32_t i = 0; i < count; i++) {
        const char *names[2];
        for (const char *&name : names) {
            // The search is bounded by the table's end. When no terminator is found, pos is set to
            // table_size and the test below rejects the entry before the unset name is used.
            uint8_t *end = static_cast<uint8_t *>(memchr(table + pos, 0, table_size - pos));
            if (end) {
                name = reinterpret_cast<const char *>(table + pos);
                // Upper-cased in place once, so that lookups fold only the name asked for and then
                // compare with strcmp.
                for (uint8_t *c = table + pos; c < end; c++) *c = (uint8_t)upper((char)*c);
            }
            pos = end ? (uint64_t)(end - table) + 1 : table_size;
            // A name that ends exactly at the table's end is refused as well, because at least the
            // record must still follow.
            if (pos >= table_size) {
                snprintf(reason, sizeof reason, "entry %u: a name runs past the table", i + 1);
                return reason;
            }
        }
        if (table_size - pos < JX_IO_PACK_RECORD_SIZE) {
            snprintf(reason, sizeof reason, "entry %u: its record runs past the table", i + 1);
            return reason;
        }
        const uint8_t *record = table + pos;
        pos += JX_IO_PACK_RECORD_SIZE;
        // Added in 64 bits, since a 32-bit sum could wrap and pass: 0xFFFFFFF0 + 0x20 would become
        // 0x10.
        if ((uint64_t)jx_le32(record) + jx_le32(record + 4) > table_offset) {
            snprintf(reason, sizeof reason, "entry %u: its data runs into the table", i + 1);
            return reason;
        }
        entries[i] = {names[0], names[1], record};
    }
    // Set last, so the count stays 0 until each entry has been checked.
    g_io.pack_count = count;
    return nullptr;
}

// Opens entry `index` (1-based) of the pack, read-only from where init found
// it: no mode of the caller may truncate or append to the pack.
FILE *open_entry(JX_FILE *file, uint32_t index) {
    // Each opened entry gets a stream of its own, so several entries can be read side by side
    // without moving each other's position.
    FILE *s = sys()->open(g_io.pack_path, "rb");
    if (!s) return nullptr;
    const uint8_t *record = g_io_pack_table[index - 1].record;
    // Of the record, bytes 0-3 hold the offset in the pack, 4-7 the size and 12 the XOR key; the
    // position kept from here on is relative to that offset.
    file->entry_offset = jx_le32(record);
    file->entry_size = jx_le32(record + 4);
    file->entry_xor = record[12];
    file->entry_pos = 0;
    if (sys()->seek(s, (int64_t)file->entry_offset, SEEK_SET) != 0) {
        sys()->close(s);
        return nullptr;
    }
    return s;
}

// Grows by doubling from 256, so adding characters one at a time stays cheap: a need of 700 gives
// 1024. The limit is itself 256 doubled 18 times, so the capacity cannot pass it and fits the
// 32-bit size. On failure the line keeps its old text pointer and capacity.
int line_reserve(IO_LINE *line, size_t need) {
    if (need <= line->capacity) return 1;
    if (need > LINE_MAX_BYTES) return 0;
    size_t cap = line->capacity ? line->capacity : 256;
    while (cap < need) cap *= 2;
    char *text = static_cast<char *>(jx_mem_realloc(line->text, (uint32_t)cap));
    if (!text) return 0;
    line->text = text;
    line->capacity = cap;
    return 1;
}

int line_add(IO_LINE *line, char c) {
    // Room for the character and the terminator, so the text is a valid string after each step.
    if (!line_reserve(line, line->length + 2)) return 0;
    line->text[line->length++] = c;
    line->text[line->length] = 0;
    return 1;
}

// Next unscrambled byte of an entry, or -1 at its end.
int entry_getc(JX_FILE *file) {
    // The entry's size is the only thing that marks its end here; the stream itself runs on into
    // whatever follows in the pack.
    if (file->entry_pos >= file->entry_size) return -1;
    uint8_t b;
    if (sys()->read(&b, 1, 1, file->stream) != 1) return -1;
    file->entry_pos++;
    // Gives 0 to 255, so no byte of data can be taken for the -1 of the end.
    return b ^ file->entry_xor;
}

// After a CR or LF in an entry: swallows the other one when it follows.
void entry_line_end(JX_FILE *file, int end) {
    // CR LF and LF CR count as one line end, while two equal characters are two ends and so give
    // an empty line between them.
    int next = entry_getc(file);
    if (next < 0) return;
    if ((end == '\n' && next == '\r') || (end == '\r' && next == '\n')) return;
    // Puts the byte back by seeking. With an entry at 1000 holding "a\nb", reading b moves the
    // position to 3; the seek goes to 1002 and the position returns to 2. It is lowered only when
    // the seek worked, so it stays in step with the stream.
    if (sys()->seek(file->stream, (int64_t)(file->entry_offset + file->entry_pos - 1), SEEK_SET) == 0)
        file->entry_pos--;
}

}  // namespace

void io_report(int32_t code) {
    // Without a config the debug flag counts as 0.
    JX_MODULE_CONFIG flags = {g_io.config ? g_io.config->debug : 0u};
    jx_error_raise(&flags, g_io.module, code);
}

void io_report_always(int32_t code) {
    // Sets the error globals itself instead of going through jx_error_raise, which would be handed
    // the debug flag.
    g_error_code = code;
    g_error_module = g_io.module;
    jx_error_detail();
}

// Returns the 1-based number of the first entry with either name equal to the one asked for,
// ignoring ASCII case. That leaves 0 for no pack, a null name, a name too long for the key and no
// match.
uint32_t io_pack_find(const char *name) {
    if (!g_io_pack_table || !name) return 0;
    char key[JX_IO_PATH_MAX];
    size_t n = strlen(name);
    if (n + 1 > sizeof key) return 0;
    for (size_t i = 0; i <= n; i++) key[i] = upper(name[i]);
    for (uint32_t i = 0; i < g_io.pack_count; i++)
        if (strcmp(g_io_pack_table[i].name1, key) == 0 || strcmp(g_io_pack_table[i].name2, key) == 0) return i + 1;
    return 0;
}

// Only names without a separator are looked up in the folder given by io_disk_folder; a name with
// a path is opened as it stands.
int io_bare_name(const char *name) { return !strchr(name, '\\') && !strchr(name, '/'); }

int io_join(char *out, size_t size, const char *a, const char *b) {
    size_t la = strlen(a), lb = strlen(b);
    if (la + lb + 1 > size) {
        if (size) out[0] = 0;
        return 0;
    }
    // memmove because out and a may be the same buffer, as when the file remover in jx_io_init
    // appends a name to its own path. b must not overlap out. When the result does not fit, out is
    // emptied, which then empties a too.
    memmove(out, a, la);
    memcpy(out + la, b, lb + 1);
    return 1;
}

void io_line_free(IO_LINE *line) {
    if (line->text) jx_mem_free(line->text);
    *line = IO_LINE{};
}

// Returns 1 for a line, even an empty one, and 0 at the end, on an unreadable record or without
// memory. The caller's buffer is reused from call to call and holds no line end.
int io_read_line(JX_FILE *file, IO_LINE *line) {
    line->length = 0;
    // Done before the file is checked, so the text is a valid empty string even when there is
    // nothing to read.
    if (!line_reserve(line, 1)) return 0;
    line->text[0] = 0;
    if (!file || !file->stream || !(file->mode & JX_IO_READABLE)) return 0;
    g_io.line_reads++;
    if (file->entry) {
        int c = entry_getc(file);
        if (c < 0) return 0;
        for (; c >= 0; c = entry_getc(file)) {
            if (c == '\n' || c == '\r') {
                entry_line_end(file, c);
                return 1;
            }
            if (!line_add(line, (char)c)) return 0;
        }
        // The last line of an entry counts even when no line end follows it.
        return 1;
    }
    if (!io_read_raw_line(file->stream, line)) return 0;
    while (line->length && (line->text[line->length - 1] == '\n' || line->text[line->length - 1] == '\r'))
        line->text[--line->length] = 0;
    return 1;
}

// Unlike io_read_line, keeps the line end in the text. A line longer than the buffer is gathered
// in pieces until a newline or the end of the file.
int io_read_raw_line(FILE *stream, IO_LINE *line) {
    line->length = 0;
    if (!line_reserve(line, 256)) return 0;
    line->text[0] = 0;
    for (;;) {
        size_t room = line->capacity - line->length;
        // A read needs room for one character and the terminator. With a capacity of 256 the first
        // piece holds up to 255 characters, which leaves 1 byte, so the buffer doubles before the
        // next piece. If it cannot grow, what has been gathered is returned as a line.
        if (room < 2) {
            if (!line_reserve(line, line->capacity * 2)) return line->length > 0;
            room = line->capacity - line->length;
        }
        int ask = room > 65536 ? 65536 : (int)room;
        if (!sys()->gets(line->text + line->length, ask, stream)) return line->length > 0;
        line->length += strlen(line->text + line->length);
        if (line->length && line->text[line->length - 1] == '\n') return 1;
    }
}

// ---- Records ----

JX_FILE *jx_io_file_init() {
    // Zeroed memory means no stream, no names and entry 0, the value that marks a file outside the
    // pack.
    JX_FILE *file = static_cast<JX_FILE *>(jx_mem_calloc(1, sizeof(JX_FILE)));
    if (!file) {
        io_report(IO_ERR_MALLOC);
        return nullptr;
    }
    // Records made while the layer is not running are not listed, so jx_io_deinit cannot find them
    // and their owner has to close them.
    if (g_io.running && g_io.files && !jx_list_add(g_io.files, file)) {
        jx_mem_free(file);
        io_report(IO_ERR_MALLOC);
        return nullptr;
    }
    return file;
}

int jx_io_file_deinit(JX_FILE *file) {
    if (!file) {
        io_report(IO_ERR_NULL_FILE);
        return 0;
    }
    // Frees the record and its names but does not close the stream; jx_io_fclose does that first
    // and then comes here.
    if (g_io.files) jx_list_remove(g_io.files, file);
    if (file->name) jx_string_destroy(file->name);
    if (file->full_path) jx_string_destroy(file->full_path);
    jx_mem_free(file);
    return 1;
}

// ---- Module ----

int jx_io_init(JX_IO_CONFIG *config) {
    if (g_io.running) jx_io_deinit();
    g_io.config = config;
    g_io.module = jx_error_add_module("File I/O", MESSAGES);
    g_io.report_not_found = 1;
    g_io.files = nullptr;
    jx_list_create(&g_io.files);
    // Set before the pack is opened below, because jx_io_file_init lists a record only while the
    // layer runs.
    g_io.running = 1;
    if (!jx_io_get_current_dir(g_io_start_folder, sizeof g_io_start_folder)) g_io_start_folder[0] = 0;
    io_folder_init();
    jx_io_init_u3_folder();
    // The memory manager stops last and writes its [System] statistics into
    // the settings file; the file layer owns that path and keeps serving it
    // after its own deinit, so the connection is made here, once, for every
    // program that starts the file layer.
    jx_mem_set_stat_writer([](const char *section, const char *key, int32_t value) {
        const char *path = jx_io_get_settings_path();
        if (path) jx_io_ini_write_int(section, key, value, path);
    });
    // The error module deletes "Warning.txt" where bare names are written.
    jx_error_set_file_remover([](const char *bare_name) {
        char path[JX_IO_PATH_MAX];
        // A result of 1 gives a folder to which the name must still be joined, a negative one is a
        // failure, and for others the path is used as it is.
        int where = jx_io_get_write_folder(bare_name, path, sizeof path);
        if (where < 0 || (where == 1 && !io_join(path, sizeof path, path, bare_name))) return 0;
        return jx_plat_files()->remove(path) == 0 ? 1 : 0;
    });
    if (!config || !config->pack_name) return 1;

    JX_FILE *pack = jx_io_fopen(config->pack_name, "rb");
    if (!pack) {
        detail("%s", config->pack_name);
        io_report_always(IO_ERR_OPEN);
        // The 0 speaks only of the pack: the layer keeps running, and loose files can be opened.
        return 0;
    }
    // Entries are reopened from this absolute path, so a later change of the
    // current folder cannot lose the pack.
    const char *found = pack->full_path ? pack->full_path : config->pack_name;
    int ok;
    // A path with a leading separator or one already joined with the disk folder is copied as it
    // is; otherwise the start folder goes in front.
    if (found[0] == '\\' || found[0] == '/' || pack->full_path)
        ok = io_join(g_io.pack_path, sizeof g_io.pack_path, "", found);
    else
        ok = io_join(g_io.pack_path, sizeof g_io.pack_path, g_io_start_folder, found);
    const char *damage = ok ? read_pack(pack) : "its path is too long";
    // The pack's own stream is not needed any more: the table is in memory and open_entry opens
    // the file anew from pack_path.
    jx_io_fclose(pack);
    if (damage) {
        // Shown like a missing pack: the game goes on with the loose files.
        release_pack();
        detail("%s: %s", config->pack_name, damage);
        io_report_always(IO_ERR_PACK);
        return 0;
    }
    return 1;
}

int jx_io_deinit() {
    if (!g_io.running) return 1;
    if (g_io.files && g_io.files->count) {
        io_report(IO_ERR_NOT_CLOSED);
        int show = (g_io.config && g_io.config->debug) || g_error_show_all;
        // The loop ends because jx_io_fclose takes the head record off the list, even when closing
        // its stream fails. The name must be shown before that call, which frees it.
        while (g_io.files->count) {
            JX_FILE *file = static_cast<JX_FILE *>(g_io.files->head->data);
            if (show) {
                char text[JX_IO_PATH_MAX + 64];
                snprintf(text, sizeof text, "Name: '%s' File not closed.", file->name ? file->name : "");
                jx_dsp_message(text, "File I/O Info", 0);
            }
            jx_io_fclose(file);
        }
    }
    io_ini_deinit();
    jx_list_destroy(g_io.files);
    // Cleared so that a record released after this point does not touch the destroyed list.
    g_io.files = nullptr;
    release_pack();
    io_folder_deinit();
    jx_error_set_file_remover(nullptr);
    g_io.running = 0;
    return 1;
}

// ---- Opening and closing ----

JX_FILE *jx_io_fopen(const char *name, const char *mode) {
    if (!name || !name[0]) {
        detail("(null)");
        io_report(IO_ERR_OPEN);
        return nullptr;
    }
    // The length limit also protects the upper-cased key below, which has room for JX_IO_PATH_MAX
    // characters with the terminator.
    if (strlen(name) + 1 > JX_IO_PATH_MAX || !mode) {
        detail("%s", name);
        io_report(IO_ERR_OPEN);
        return nullptr;
    }
    if (strchr(name, '/')) {
        detail("%s", name);
        // Only a report: the open goes on with the slash in the name.
        io_report(IO_ERR_SLASH);
    }
    JX_FILE *file = jx_io_file_init();
    if (!file) return nullptr;
    if (!jx_string_create(&file->name, name, 0)) {
        jx_io_file_deinit(file);
        io_report(IO_ERR_MALLOC);
        return nullptr;
    }

    // The pack comes first, so an entry hides a loose file of the same name. An entry that cannot
    // be opened is reported, and the search goes on through the remaining entries and then to the
    // disk.
    if (g_io_pack_table) {
        char key[JX_IO_PATH_MAX];
        size_t n = strlen(name);
        for (size_t i = 0; i <= n; i++) key[i] = upper(name[i]);
        for (uint32_t i = 0; i < g_io.pack_count && !file->stream; i++) {
            const JX_IO_PACK_ENTRY &e = g_io_pack_table[i];
            if (strcmp(e.name1, key) != 0 && strcmp(e.name2, key) != 0) continue;
            file->stream = open_entry(file, i + 1);
            if (file->stream) {
                file->entry = i + 1;
            } else {
                detail("%s", name);
                io_report(IO_ERR_PACK_OPEN);
            }
        }
    }
    const char *folder = io_disk_folder();
    if (!file->stream && folder && io_bare_name(name)) {
        char path[JX_IO_PATH_MAX];
        if (io_join(path, sizeof path, folder, name)) {
            file->stream = sys()->open(path, mode);
            // The joined path is kept so that jx_io_remove deletes the very file that was opened.
            // Failing to store it does not fail the open.
            if (file->stream && !jx_string_create(&file->full_path, path, 0)) file->full_path = nullptr;
        }
    }
    // Last attempt with the name as given, which for a relative name means the current folder.
    if (!file->stream) file->stream = sys()->open(name, mode);
    if (!file->stream) {
        if (g_io.report_not_found) {
            detail("%s", name);
            io_report(IO_ERR_OPEN);
        }
        jx_io_file_deinit(file);
        return nullptr;
    }
    file->open = 1;
    // Taken from the caller's mode even for a pack entry, whose stream is always read-only; the
    // write functions therefore test the entry field.
    file->mode = mode_flags(mode);
    if (!file->mode) {
        detail("%s", name);
        io_report(IO_ERR_MODE);
    }
    return file;
}

int jx_io_fclose(JX_FILE *file) {
    if (!file) {
        io_report(IO_ERR_NULL_FILE);
        return EOF;
    }
    // The result is kept in a local because the record is freed before the return. A record
    // without a stream closes with 0.
    int result = file->stream ? sys()->close(file->stream) : 0;
    file->stream = nullptr;
    // The stream is gone whether or not the close succeeded, so the record goes
    // too: keeping it would invite a second close of a released stream.
    if (result != 0) {
        detail("%s", file->name ? file->name : "(null)");
        io_report(IO_ERR_CLOSE);
    }
    jx_io_file_deinit(file);
    return result;
}

// ---- Reading ----

size_t jx_io_fread(void *buffer, size_t size, size_t count, JX_FILE *file) {
    if (!file || !file->stream || !buffer) return 0;
    if (!readable(file, "jx_io_fread")) return 0;
    // Nothing to read is a success of count items, so size 0 with count 5 returns 5.
    if (size == 0 || count == 0) return count;
    if (!file->entry) return sys()->read(buffer, size, count, file->stream);
    if (file->entry_pos >= file->entry_size) return 0;
    uint64_t left = file->entry_size - file->entry_pos;
    // Only whole items are read, and dividing avoids an overflow of size * count. With 10 bytes
    // left, size 4 and count 5, the count becomes 2 and the last 2 bytes stay unread.
    if (count > left / size) count = (size_t)(left / size);
    if (count < 1) return 0;
    size_t got = sys()->read(buffer, size, count, file->stream);
    unscramble(buffer, got * size, file->entry_xor);
    file->entry_pos += (uint64_t)got * size;
    // A short read may have moved the stream through part of an item, which got does not show, so
    // the position is taken from the stream again.
    if (got < count) {
        int64_t at = sys()->tell(file->stream);
        if (at >= (int64_t)file->entry_offset) file->entry_pos = (uint64_t)at - file->entry_offset;
    }
    return got;
}

int jx_io_fgetc(JX_FILE *file) {
    if (!file || !file->stream) return -1;
    if (!readable(file, "jx_io_fgetc")) return -1;
    if (file->entry) return entry_getc(file);
    uint8_t b;
    return sys()->read(&b, 1, 1, file->stream) == 1 ? b : -1;
}

// Unlike the C function, removes the line end. A line too long for the buffer continues in the
// next call: with size 4, "abc\r\n" gives "abc" and then an empty string.
char *jx_io_fgets(char *buffer, int size, JX_FILE *file) {
    if (!buffer || size < 1 || !file || !file->stream) return nullptr;
    if (!readable(file, "jx_io_fgets")) return nullptr;
    g_io.line_reads++;
    buffer[0] = 0;
    if (!file->entry) {
        if (!sys()->gets(buffer, size, file->stream)) {
            buffer[0] = 0;
            return nullptr;
        }
        size_t n = strlen(buffer);
        while (n && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r')) buffer[--n] = 0;
        return buffer;
    }
    if (file->entry_pos >= file->entry_size) return nullptr;
    // There is room only for the terminator, so nothing is read and the position stays.
    if (size == 1) return buffer;
    int stored = 0;
    bool any = false;
    while (stored < size - 1) {
        int c = entry_getc(file);
        if (c < 0) break;
        // Tells an empty line, which is returned as an empty string, from the end of the entry,
        // which returns null.
        any = true;
        if (c == '\n' || c == '\r') {
            entry_line_end(file, c);
            break;
        }
        buffer[stored++] = (char)c;
    }
    buffer[stored] = 0;
    return any ? buffer : nullptr;
}

// ---- Writing ----

int64_t jx_io_fwrite(const void *buffer, size_t size, size_t count, JX_FILE *file) {
    if (!file || !file->stream || !buffer) return 0;
    // The count is returned as a signed number because a refused write to the pack gives -1.
    if (file->entry) return refuse_pack_write(file);
    return (int64_t)sys()->write(buffer, size, count, file->stream);
}

int jx_io_fputc(int character, JX_FILE *file) {
    if (!file || !file->stream) return EOF;
    if (file->entry) return refuse_pack_write(file);
    // Only the low byte is written, and it is returned as 0 to 255, so a written byte cannot be
    // taken for EOF.
    uint8_t b = (uint8_t)character;
    if (sys()->write(&b, 1, 1, file->stream) != 1) {
        detail("%s", file->name ? file->name : "(null)");
        io_report(IO_ERR_WRITE);
        return EOF;
    }
    return b;
}

int jx_io_fputs(const char *text, JX_FILE *file) {
    if (!file || !file->stream || !text) return EOF;
    if (file->entry) return refuse_pack_write(file);
    size_t n = strlen(text);
    // Empty text writes nothing and succeeds. The return value is 1, not a count, and no line end
    // is added.
    if (n && sys()->write(text, 1, n, file->stream) != n) {
        detail("%s", file->name ? file->name : "(null)");
        io_report(IO_ERR_WRITE);
        return EOF;
    }
    return 1;
}

// ---- Positions ----

int jx_io_fseek(JX_FILE *file, int64_t offset, int origin) {
    if (!file || !file->stream) return -1;
    if (!file->entry) return sys()->seek(file->stream, offset, origin);
    int64_t base;
    if (origin == SEEK_SET)
        base = 0;
    else if (origin == SEEK_CUR)
        base = (int64_t)file->entry_pos;
    else if (origin == SEEK_END)
        base = (int64_t)file->entry_size;
    else
        return -1;
    // A target past the entry's end is allowed; reads there give nothing and jx_io_feof reports
    // the end. Refused are negative targets and sums that overflow, also after the entry's offset
    // is added.
    int64_t target;
    if (__builtin_add_overflow(base, offset, &target) || target < 0 || target > INT64_MAX - (int64_t)file->entry_offset)
        return -1;
    // For an entry of 200 bytes at offset 1000, -50 from the end gives target 150 and stream
    // position 1150. The entry's position changes only after the seek worked, so the two stay in
    // step.
    if (sys()->seek(file->stream, (int64_t)file->entry_offset + target, SEEK_SET) != 0) return -1;
    file->entry_pos = (uint64_t)target;
    return 0;
}

int64_t jx_io_ftell(JX_FILE *file) {
    if (!file || !file->stream) return -1;
    if (file->entry) return (int64_t)file->entry_pos;
    return sys()->tell(file->stream);
}

int jx_io_feof(JX_FILE *file) {
    if (!file || !file->stream) return 0;
    // True as soon as the last byte has been read, whereas a C stream reports its end only after a
    // read has run into it. An empty entry is at its end from the start.
    if (file->entry) return file->entry_pos >= file->entry_size ? JX_IO_ENTRY_EOF : 0;
    return sys()->eof(file->stream);
}

// ---- Names and folders ----

JX_FILE *io_open_quietly(const char *name) {
    // Silences only the report of a file that was not found. The old setting is put back, not
    // simply switched on, so a caller that had turned it off keeps it so.
    int report = g_io.report_not_found;
    g_io.report_not_found = 0;
    JX_FILE *file = jx_io_fopen(name, "rb");
    g_io.report_not_found = report;
    return file;
}

int jx_io_remove(const char *name) {
    if (!name) return 0;
    // Opening the file settles which one the name stands for, by the same search as any other
    // open, and shows whether it is a pack entry, which is left alone.
    JX_FILE *file = io_open_quietly(name);
    if (!file) return 0;
    char path[JX_IO_PATH_MAX];
    int disk = !file->entry;
    // Copied before the close, which frees the record and its full path.
    io_join(path, sizeof path, "", file->full_path ? file->full_path : name);
    jx_io_fclose(file);
    if (!disk) return 0;
    int result = sys()->remove(path);
    if (result != 0) {
        detail("%s", name);
        io_report(IO_ERR_REMOVE);
    }
    return result;
}

// Copies everything up to and including the last separator: "data\maps\a.txt" gives "data\maps\"
// and returns 10. A path without a separator, or with its only one at the start, gives 0 and an
// empty text; a buffer too small gives -1 and a report.
int jx_io_fgetdir(const char *path, char *out, int size) {
    if (!path || !out || size <= 0) return 0;
    out[0] = 0;
    const char *sep = nullptr;
    for (const char *c = path; *c; c++)
        if (*c == '\\' || *c == '/' || *c == ':') sep = c;
    if (!sep || sep == path) return 0;
    size_t length = (size_t)(sep - path) + 1;
    if (length + 1 > (size_t)size) {
        detail("jx_io_fgetdir (%s)", path);
        io_report(IO_ERR_BUFFER);
        return -1;
    }
    memcpy(out, path, length);
    out[length] = 0;
    return (int)length;
}

int jx_io_get_current_dir(char *buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    char folder[JX_IO_PATH_MAX];
    buffer[0] = 0;
    // Asking for one byte less than the buffer holds leaves room for the backslash that may be
    // added below.
    if (!sys()->get_cwd(folder, sizeof folder - 1)) return 0;
    size_t n = strlen(folder);
    if (n == 0 || folder[n - 1] != '\\') {
        folder[n++] = '\\';
        folder[n] = 0;
    }
    // The caller's buffer is written only when the whole path fits; otherwise it stays the empty
    // string set above.
    if (n + 1 > size) return 0;
    memcpy(buffer, folder, n + 1);
    return 1;
}

// Affects names opened relative to the current folder from now on, but not the start folder noted
// at init or the pack's path.
int jx_io_set_current_dir(const char *path) {
    if (!path) return -1;
    return sys()->set_cwd(path);
}

// Valid until the layer is stopped or started again, since both release the table.
const JX_IO_PACK_ENTRY *jx_io_pack_table() { return g_io_pack_table; }
uint32_t jx_io_pack_count() { return g_io.pack_count; }
// Counts the attempts to read a line through io_read_line and jx_io_fgets, including those that
// find the end of the file.
uint64_t jx_io_line_reads() { return g_io.line_reads; }
