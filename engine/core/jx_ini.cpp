// File layer: INI files ("string files"), read by section and key and written
// by rewriting the whole file.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/core/jx_error.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_io_internal.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_string.h"
#include "platform/plat_files.h"

uint32_t g_io_ini_flags = 0;

namespace {

JX_LIST *g_kept = nullptr;  // JX_INI_HANDLE records of kept-open files

const JX_PLAT_FILES *sys() { return jx_plat_files(); }

// "[" + section + "]" at the start of the line.
bool is_section(const char *line, const char *section) {
    size_t n = strlen(section);
    return line[0] == '[' && strncmp(line + 1, section, n) == 0 && line[n + 1] == ']';
}

bool is_any_section(const char *line) { return line[0] == '['; }

// key + "=" at the start of the line.
bool is_key(const char *line, const char *key) {
    size_t n = strlen(key);
    return strncmp(line, key, n) == 0 && line[n] == '=';
}

bool is_empty_line(const char *line) { return line[0] == '\n' || line[0] == '\r' || line[0] == 0; }

JX_INI_HANDLE *find_kept(const char *file) {
    if (!g_kept || !file) return nullptr;
    for (JX_LIST_NODE *n = g_kept->head; n; n = n->next) {
        JX_INI_HANDLE *h = static_cast<JX_INI_HANDLE *>(n->data);
        if (h->file && h->file->name && strcmp(h->file->name, file) == 0) return h;
    }
    return nullptr;
}

void report_missing(int32_t code, uint32_t quiet_flag) {
    g_error_code = code;
    g_error_module = g_io.module;
    bool debug = (g_io.config && g_io.config->debug) || g_error_show_all;
    if (debug && !(g_io_ini_flags & quiet_flag)) jx_error_detail();
}

// Reads lines until a section line for section; from the current position to
// the end (and, with wrap, once more from the start). 1 when found.
int find_section(JX_FILE *f, const char *section, IO_LINE *line, bool wrap) {
    for (int pass = 0; pass < (wrap ? 2 : 1); pass++) {
        if (pass == 1 && jx_io_fseek(f, 0, SEEK_SET) != 0) return 0;
        while (io_read_line(f, line))
            if (is_section(line->text, section)) return 1;
    }
    return 0;
}

// Reads lines until the key's line or the next section line. 1 when found.
int find_key(JX_FILE *f, const char *key, IO_LINE *line) {
    while (io_read_line(f, line)) {
        if (is_any_section(line->text)) return 0;
        if (is_key(line->text, key)) return 1;
    }
    return 0;
}

int read_value(const char *section, const char *key, char *out, int size, const char *file) {
    JX_INI_HANDLE *kept = find_kept(file);
    JX_FILE *f = kept ? kept->file : jx_io_fopen(file, "rb");
    if (!f) return 0;
    IO_LINE line = {};
    int found = 0;
    bool cached = kept && kept->section && strcmp(kept->section, section) == 0;
    if (!cached) {
        found = find_section(f, section, &line, kept != nullptr);
        if (found && kept) {
            char *copy = nullptr;
            if (jx_string_create(&copy, section, 0)) {
                if (kept->section) jx_string_destroy(kept->section);
                kept->section = copy;
                kept->section_offset = jx_io_ftell(f);
            }
        }
        if (!found) {
            jx_error_set_detail("%s,[%s]%s", file, section, key);
            report_missing(IO_ERR_NO_SECTION, JX_INI_QUIET_SECTIONS);
            io_line_free(&line);
            if (!kept) jx_io_fclose(f);
            return 0;
        }
    }
    found = find_key(f, key, &line);
    // A kept-open file searches on from the last value read, then once from
    // the section's start; a miss leaves it at the section's start so that the
    // next search cannot begin inside another section.
    if (!found && cached && jx_io_fseek(f, kept->section_offset, SEEK_SET) == 0) found = find_key(f, key, &line);
    if (!found && kept && kept->section && strcmp(kept->section, section) == 0)
        jx_io_fseek(f, kept->section_offset, SEEK_SET);
    int stored = 0;
    if (!found) {
        jx_error_set_detail("%s,[%s]%s", file, section, key);
        report_missing(IO_ERR_NO_KEY, JX_INI_QUIET_KEYS);
    } else {
        const char *value = line.text + strlen(key) + 1;
        size_t length = strlen(value);
        stored = length > (size_t)size ? size : (int)length;
        memcpy(out, value, (size_t)stored);
        out[stored] = 0;
        if (length > (size_t)size) {
            jx_error_set_detail("[%s]%s=%s", section, key, value);
            io_report(IO_ERR_VALUE_SIZE);
        }
    }
    io_line_free(&line);
    if (!kept) jx_io_fclose(f);
    return stored;
}

// A copy of text with CR and LF made blanks, so that no value can add lines.
char *one_line(const char *text) {
    char *copy = nullptr;
    if (!jx_string_create(&copy, text, 0)) return nullptr;
    for (char *c = copy; *c; c++)
        if (*c == '\r' || *c == '\n') *c = ' ';
    return copy;
}

int put(FILE *out, const char *text) {
    size_t n = strlen(text);
    return n == 0 || sys()->write(text, 1, n, out) == n;
}

// Only LF ends a line of a file on disk, for the reader as for the writer: a
// lone CR at the end of the last line is no line end, so a key appended after
// it gets an LF first and is read back.
bool ends_line(const IO_LINE &line) { return line.length && line.text[line.length - 1] == '\n'; }

// The new text of the file: the lines of `in` (NULL: no old file) with
// [S] K=V set. Whole lines of any length are compared, never pieces.
int rewrite(FILE *in, FILE *out, const char *s, const char *k, const char *v) {
    IO_LINE line = {};
    int ok = 1;
    auto put_kv = [&]() { return put(out, k) && put(out, "=") && put(out, v) && put(out, "\n"); };
    if (!in) {
        ok = put(out, "[") && put(out, s) && put(out, "]\n") && put_kv();
        return ok;
    }
    bool found = false, last_ended = true;
    while (ok && io_read_raw_line(in, &line)) {
        ok = put(out, line.text);
        last_ended = ends_line(line);
        if (is_section(line.text, s)) {
            found = true;
            break;
        }
    }
    if (ok && !found) {
        if (!last_ended) ok = put(out, "\n");
        ok = ok && put(out, "\n[") && put(out, s) && put(out, "]\n") && put_kv();
        io_line_free(&line);
        return ok;
    }
    // Inside the section's first block: copy until an empty line, a section
    // line or the key's old line.
    bool held = false;  // line holds the line that stopped the search
    bool old_key = false;
    while (ok && io_read_raw_line(in, &line)) {
        if (is_empty_line(line.text) || is_any_section(line.text) || is_key(line.text, k)) {
            held = true;
            old_key = is_key(line.text, k);
            break;
        }
        ok = put(out, line.text);
        last_ended = ends_line(line);
    }
    if (ok && !last_ended) ok = put(out, "\n");
    ok = ok && put_kv();
    if (ok && held && !old_key) ok = put(out, line.text);
    while (ok && io_read_raw_line(in, &line)) ok = put(out, line.text);
    io_line_free(&line);
    return ok;
}

// Copies the file at from to to whole; 1, or 0 (to removed).
int copy_disk(const char *from, const char *to) {
    FILE *in = sys()->open(from, "rb");
    if (!in) return 0;
    FILE *out = sys()->open(to, "wb");
    if (!out) {
        sys()->close(in);
        return 0;
    }
    char buffer[65536];
    int ok = 1;
    size_t n;
    while (ok && (n = sys()->read(buffer, 1, sizeof buffer, in)) > 0) ok = sys()->write(buffer, 1, n, out) == n;
    ok = !ok ? 0 : sys()->eof(in) != 0;
    ok = sys()->flush(out) == 0 && ok;
    ok = sys()->close(out) == 0 && ok;
    sys()->close(in);
    if (!ok) sys()->remove(to);
    return ok;
}

// The old settings: where a bare name is read from disk (U3 or per-user
// folder, then the current folder), else the target itself.
int find_old(const char *file, const char *target, char *out, size_t size) {
    const char *folder = io_disk_folder();
    auto present = [](const char *path) {
        FILE *s = sys()->open(path, "rb");
        if (s) sys()->close(s);
        return s != nullptr;
    };
    if (io_join(out, size, "", target) && present(out)) return 1;
    if (folder && io_bare_name(file) && io_join(out, size, folder, file) && present(out)) return 1;
    if (io_join(out, size, "", file) && present(out)) return 1;
    out[0] = 0;
    return 0;
}

// Replaces [S] K in an INI file that lives in the data pack: always refused,
// since the pack is read-only, but checked the same way as before.
int write_in_pack(const char *s, const char *k, const char *v, const char *file) {
    JX_FILE *f = jx_io_fopen(file, "r+t");
    if (!f) {
        jx_error_set_detail("%s", file);
        io_report(IO_ERR_OPEN);
        return 0;
    }
    IO_LINE line = {};
    int result = 0;
    bool in_section = false;
    while (io_read_line(f, &line))
        if (line.text[0] == '[' && strncmp(line.text + 1, s, strlen(s)) == 0) {
            in_section = true;
            break;
        }
    if (!in_section) {
        jx_error_set_detail("%s, [%s]", file, s);
        io_report(IO_ERR_NO_SECTION);
    } else {
        int64_t start = jx_io_ftell(f);
        bool found = false;
        while (io_read_line(f, &line)) {
            if (line.text[0] == 0 || line.text[0] == '[') break;
            if (strncmp(line.text, k, strlen(k)) == 0) {
                found = true;
                break;
            }
            start = jx_io_ftell(f);
        }
        if (!found) {
            jx_error_set_detail("%s, [%s]%s", file, s, k);
            io_report(IO_ERR_NO_KEY);
        } else if (strlen(k) + 1 + strlen(v) != line.length) {
            jx_error_set_detail("%s, [%s]%s=%s", file, s, k, v);
            io_report(IO_ERR_VALUE_SIZE);
        } else {
            char text[JX_IO_PATH_MAX];
            snprintf(text, sizeof text, "%s=%s", k, v);
            if (jx_io_fseek(f, start, SEEK_SET) == 0 && jx_io_fputs(text, f) >= 0) result = 1;
        }
    }
    io_line_free(&line);
    jx_io_fclose(f);
    return result;
}

int write_file(const char *s, const char *k, const char *v, const char *file) {
    char target[JX_IO_PATH_MAX], backup[JX_IO_PATH_MAX], temp[JX_IO_PATH_MAX], old[JX_IO_PATH_MAX];
    int where = jx_io_get_write_folder(file, target, sizeof target);
    if (where < 0 || (where == 1 && !io_join(target, sizeof target, target, file)) ||
        !io_join(backup, sizeof backup, target, ".bak") || !io_join(temp, sizeof temp, target, ".new"))
        return 0;
    // A stale backup from an interrupted run must not bring old settings back.
    sys()->remove(backup);
    bool have_old = find_old(file, target, old, sizeof old);
    if (have_old && !copy_disk(old, backup)) return 0;
    FILE *in = have_old ? sys()->open(backup, "rb") : nullptr;
    if (have_old && !in) {
        sys()->remove(backup);
        return 0;
    }
    FILE *out = sys()->open(temp, "wb");
    int ok = out != nullptr;
    if (ok) ok = rewrite(in, out, s, k, v);
    if (out) {
        ok = sys()->flush(out) == 0 && ok;
        ok = sys()->close(out) == 0 && ok;
    }
    if (in) sys()->close(in);
    // The new text replaces the old in one rename: a crash leaves one or the other.
    ok = ok && sys()->rename(temp, target) == 0;
    if (!ok) sys()->remove(temp);
    sys()->remove(backup);
    return ok;
}

}  // namespace

// The kept-open files themselves were reported and closed with every other
// file left open; only their handles remain.
void io_ini_deinit() {
    if (!g_kept) return;
    while (g_kept->head) {
        JX_INI_HANDLE *h = static_cast<JX_INI_HANDLE *>(g_kept->head->data);
        jx_list_remove(g_kept, h);
        if (h->section) jx_string_destroy(h->section);
        jx_mem_free(h);
    }
    jx_list_destroy(g_kept);
    g_kept = nullptr;
}

int jx_io_ini_get_string(const char *section, const char *key, char *out, int size, const char *file) {
    if (!out || size < 0) return 0;
    out[0] = 0;
    if (!section || !key || !file) return 0;
    return read_value(section, key, out, size, file);
}

int jx_io_ini_get_int(const char *section, const char *key, int32_t *value, const char *file) {
    char text[257];
    int result = jx_io_ini_get_string(section, key, text, 256, file);
    if (!value) return result;
    *value = 0;
    if (result == 0) return 0;
    jx_string_trim(text);
    errno = 0;
    long n = strtol(text, nullptr, 10);
    if (n > INT32_MAX) n = INT32_MAX;
    if (n < INT32_MIN) n = INT32_MIN;
    *value = (int32_t)n;
    return result;
}

int jx_io_ini_write_string(const char *section, const char *key, const char *value, const char *file) {
    // A key that starts with "[" would read as a section line: never found.
    if (!section || !key || !value || !file || !file[0] || key[0] == '[') return 0;
    char *s = one_line(section), *k = one_line(key), *v = one_line(value);
    int result = 0;
    if (s && k && v) {
        if (g_io.running && jx_io_file_exists(file, JX_IO_LOOKUP) == 1) {
            result = write_in_pack(s, k, v, file);
        } else {
            result = write_file(s, k, v, file);
            const char *settings = jx_io_get_settings_path();
            if (!result && settings && strcmp(settings, file) == 0) io_settings_unwritable(file);
        }
    }
    if (s) jx_string_destroy(s);
    if (k) jx_string_destroy(k);
    if (v) jx_string_destroy(v);
    return result;
}

int jx_io_ini_write_int(const char *section, const char *key, int32_t value, const char *file) {
    char text[16];
    snprintf(text, sizeof text, "%d", (int)value);
    return jx_io_ini_write_string(section, key, text, file);
}

int jx_io_ini_set_mode(const char *file, uint8_t mode) {
    switch (mode) {
        case JX_INI_QUIET_KEYS: g_io_ini_flags |= JX_INI_QUIET_KEYS; return 1;
        case JX_INI_TOGGLE_KEYS: g_io_ini_flags ^= JX_INI_QUIET_KEYS; return 1;
        case JX_INI_QUIET_SECTIONS: g_io_ini_flags |= JX_INI_QUIET_SECTIONS; return 1;
        case JX_INI_TOGGLE_SECTIONS: g_io_ini_flags ^= JX_INI_QUIET_SECTIONS; return 1;
        case KEEP_OPEN:
        case KEEP_CLOSE: break;
        default: return 0;
    }
    if (!file) {
        io_report(IO_ERR_MODE_NULL);
        return 0;
    }
    JX_INI_HANDLE *kept = find_kept(file);
    if (mode == KEEP_OPEN) {
        if (kept) {
            jx_error_set_detail("%s", file);
            io_report(IO_ERR_KEEP_OPEN);
            return 0;
        }
        if (!g_kept && !jx_list_create(&g_kept)) return 0;
        JX_INI_HANDLE *h = static_cast<JX_INI_HANDLE *>(jx_mem_calloc(1, sizeof(JX_INI_HANDLE)));
        if (!h) {
            io_report(IO_ERR_MALLOC);
            return 0;
        }
        if (g_io.config && g_io.config->debug) jx_mem_name(h, file);
        h->file = jx_io_fopen(file, "rb");
        if (!h->file || !jx_list_add(g_kept, h)) {
            if (h->file) jx_io_fclose(h->file);
            jx_mem_free(h);
            return 0;
        }
        return 1;
    }
    if (!kept) {
        jx_error_set_detail("%s", file);
        io_report(IO_ERR_KEEP_CLOSE);
        return 0;
    }
    jx_list_remove(g_kept, kept);
    jx_io_fclose(kept->file);
    if (kept->section) jx_string_destroy(kept->section);
    jx_mem_free(kept);
    return 1;
}
