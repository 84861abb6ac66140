// Platform: files and folders on POSIX and the C library, and the
// fault-injection table that tests install to make single calls fail.
#include "platform/plat_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/plat_system.h"
#include "platform/plat_table.h"

namespace {

// Gives the engine file access through a table of functions, translating its backslash names to
// POSIX paths and falling back to a case-blind search where an existing file or folder is wanted.
// The second table wraps open, close, read, write, gets, rename, remove and make_dir with injected
// failures and passes the other entries straight to the real functions. Its wrappers remember the
// name each stream was opened under, so that a fault can be aimed at one file. The fault counters
// and names share one mutex, while the choice of table is a separate atomic pointer.
constexpr size_t SYS_PATH_MAX = 4096;

// The system form of an engine name: every "\" becomes "/". 0 when too long.
int to_system(const char *name, char *out, size_t size) {
    size_t n = strlen(name);
    if (n + 1 > size) return 0;
    // Runs up to and including n, so the terminator is copied as well.
    for (size_t i = 0; i <= n; i++) out[i] = name[i] == '\\' ? '/' : name[i];
    return 1;
}

// Uses stat, which follows links, so a link whose target is gone does not count as existing.
int exists(const char *path) {
    struct stat st;
    return stat(path, &st) == 0;
}

int is_dir(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Finds an existing path that equals `path` (system form) but for the case of
// its components, one component at a time; an exact component is preferred.
// 1 and the path in out, or 0.
int resolve_case(const char *path, char *out, size_t size) {
    size_t n = strlen(path);
    if (n + 1 > size) return 0;
    // An exact match is taken whole, without reading any folder.
    if (exists(path)) {
        memcpy(out, path, n + 1);
        return 1;
    }
    // len is the length of the part already resolved in out; base is where the next component
    // starts, after a slash if one is needed.
    size_t len = 0;
    const char *p = path;
    if (*p == '/') out[len++] = '/';
    out[len] = 0;
    while (*p == '/') p++;
    while (*p) {
        const char *end = strchr(p, '/');
        size_t clen = end ? (size_t)(end - p) : strlen(p);
        size_t base = len;
        if (base > 0 && out[base - 1] != '/') out[base++] = '/';
        // Checked once for both copies below, because a matching entry has the same length as the
        // component it replaces.
        if (base + clen + 1 > size) return 0;
        memcpy(out + base, p, clen);
        out[base + clen] = 0;
        bool dots = (clen == 1 && p[0] == '.') || (clen == 2 && p[0] == '.' && p[1] == '.');
        if (!exists(out)) {
            // The dot names have no other spelling, so a missing one ends the search.
            if (dots) return 0;
            // Cuts out back to the resolved parent, whose folder is then listed. With "/data"
            // resolved (len 5) and "maps" missing, base is 6; an entry "Maps" is written there and
            // len becomes 10. An empty parent means the current folder.
            out[len] = 0;
            DIR *d = opendir(len ? out : ".");
            bool found = false;
            if (d) {
                while (struct dirent *e = readdir(d)) {
                    // The first entry that matches wins, so with both "Maps" and "MAPS" present
                    // the folder's own order decides. The choice is not revisited if a later
                    // component is then missing.
                    if (strlen(e->d_name) == clen && strncasecmp(e->d_name, p, clen) == 0) {
                        if (base > len) out[len] = '/';
                        memcpy(out + base, e->d_name, clen);
                        out[base + clen] = 0;
                        found = true;
                        break;
                    }
                }
                closedir(d);
            }
            if (!found) return 0;
        }
        len = base + clen;
        p += clen;
        while (*p == '/') p++;
    }
    // Zero only when there was no component and no leading slash, as for an empty path.
    return len > 0;
}

bool read_only_mode(const char *mode) { return !strchr(mode, 'w') && !strchr(mode, 'a') && !strchr(mode, '+'); }

FILE *real_open(const char *name, const char *mode) {
    if (!name || !mode) return nullptr;
    char path[SYS_PATH_MAX];
    char sys_mode[16];
    size_t m = 0;
    // Drops the Windows text flag "t", which is not a standard fopen mode: "rt" becomes "r". Text
    // gets no line-end translation here.
    for (const char *c = mode; *c && m + 1 < sizeof sys_mode; c++)
        if (*c != 't') sys_mode[m++] = *c;
    sys_mode[m] = 0;
    if (!to_system(name, path, sizeof path)) return nullptr;
    FILE *f = fopen(path, sys_mode);
    // Only plain reading falls back to the case-blind search; modes that can write keep the exact
    // name, so they cannot land on a file spelled differently. Other errors, such as denied
    // access, are not retried.
    if (!f && read_only_mode(sys_mode) && (errno == ENOENT || errno == ENOTDIR)) {
        char resolved[SYS_PATH_MAX];
        if (resolve_case(path, resolved, sizeof resolved)) f = fopen(resolved, sys_mode);
    }
    // A folder opens for reading on Linux but is no file to the engine.
    struct stat st;
    if (f && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        fclose(f);
        // Set after fclose, which may itself change errno.
        errno = EISDIR;
        return nullptr;
    }
    return f;
}

// Guards against null, which fclose does not accept.
int real_close(FILE *stream) { return stream ? fclose(stream) : EOF; }
size_t real_read(void *buffer, size_t size, size_t count, FILE *stream) { return fread(buffer, size, count, stream); }
size_t real_write(const void *buffer, size_t size, size_t count, FILE *stream) {
    return fwrite(buffer, size, count, stream);
}
char *real_gets(char *buffer, int size, FILE *stream) { return fgets(buffer, size, stream); }
// Uses the off_t variants here and in real_tell, so that positions are not limited to the range of
// long.
int real_seek(FILE *stream, int64_t offset, int origin) { return fseeko(stream, (off_t)offset, origin) == 0 ? 0 : -1; }
int64_t real_tell(FILE *stream) { return (int64_t)ftello(stream); }
int real_eof(FILE *stream) { return feof(stream); }
int real_flush(FILE *stream) { return fflush(stream); }

// Needs the exact case: unlike opening for reading, removing and renaming do not search for
// another spelling.
int real_remove(const char *name) {
    char path[SYS_PATH_MAX];
    if (!name || !to_system(name, path, sizeof path)) return -1;
    return remove(path) == 0 ? 0 : -1;
}

int real_rename(const char *from, const char *to) {
    char a[SYS_PATH_MAX], b[SYS_PATH_MAX];
    if (!from || !to || !to_system(from, a, sizeof a) || !to_system(to, b, sizeof b)) return -1;
    return rename(a, b) == 0 ? 0 : -1;
}

int real_get_cwd(char *buffer, size_t size) {
    char path[SYS_PATH_MAX];
    if (!buffer || size == 0) return 0;
    // Leaves an empty string behind when a later step fails.
    buffer[0] = 0;
    if (!getcwd(path, sizeof path)) return 0;
    size_t n = strlen(path);
    if (n + 1 > size) return 0;
    for (size_t i = 0; i <= n; i++) buffer[i] = path[i] == '/' ? '\\' : path[i];
    return 1;
}

int real_set_cwd(const char *name) {
    char path[SYS_PATH_MAX], resolved[SYS_PATH_MAX];
    if (!name || !to_system(name, path, sizeof path)) return -1;
    // The exact name is tried first; any failure leads to the case-blind search, and the result of
    // the second chdir is final.
    if (chdir(path) == 0) return 0;
    if (!resolve_case(path, resolved, sizeof resolved)) return -1;
    return chdir(resolved) == 0 ? 0 : -1;
}

int real_make_dir(const char *name) {
    char path[SYS_PATH_MAX];
    if (!name || !to_system(name, path, sizeof path)) return 0;
    // Trailing slashes are removed but a lone "/" is kept: "saves\" arrives as "saves/" and is
    // created as "saves".
    size_t n = strlen(path);
    while (n > 1 && path[n - 1] == '/') path[--n] = 0;
    if (mkdir(path, 0777) == 0) return 1;
    // A folder that is already there counts as success, but a plain file of that name does not.
    // Missing parents are not created.
    return errno == EEXIST && is_dir(path);
}

// Gives back the system form with "/" and the spelling found on disk; 0 when nothing matches or
// out is too small.
int real_resolve(const char *name, char *out, size_t size) {
    char path[SYS_PATH_MAX];
    if (!name || !out || !to_system(name, path, sizeof path)) return 0;
    return resolve_case(path, out, size);
}

// The user's application-data folder: $XDG_DATA_HOME when it is an absolute
// path (the base-directory rules ignore a relative one), else
// $HOME/.local/share. Handed to the engine in "\" form.
int real_data_home(char *buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    buffer[0] = 0;
    const char *folder = nullptr;
    char path[SYS_PATH_MAX];
    const char *xdg = jx_plat_system()->get_env("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') {
        folder = xdg;
    } else {
        const char *home = jx_plat_system()->get_env("HOME");
        // A missing or relative HOME gives no folder, and the buffer stays empty.
        if (!home || home[0] != '/') return 0;
        int n = snprintf(path, sizeof path, "%s/.local/share", home);
        if (n < 0 || (size_t)n >= sizeof path) return 0;
        folder = path;
    }
    size_t n = strlen(folder);
    while (n > 1 && folder[n - 1] == '/') n--;
    if (n + 1 > size) return 0;
    for (size_t i = 0; i < n; i++) buffer[i] = folder[i] == '/' ? '\\' : folder[i];
    buffer[n] = 0;
    return 1;
}

const JX_PLAT_FILES k_real = {
    .open = real_open,
    .close = real_close,
    .read = real_read,
    .write = real_write,
    .gets = real_gets,
    .seek = real_seek,
    .tell = real_tell,
    .eof = real_eof,
    .flush = real_flush,
    .remove = real_remove,
    .rename = real_rename,
    .get_cwd = real_get_cwd,
    .set_cwd = real_set_cwd,
    .make_dir = real_make_dir,
    .resolve = real_resolve,
    .data_home = real_data_home,
};

// Starts at the real table, so callers can use it without installing anything.
std::atomic<const JX_PLAT_FILES *> current{&k_real};

// ---- Fault injection ----

struct FAULT_ARM {
    // One entry per operation: arming the same operation again replaces its match, skip and times.
    bool armed;
    char match[256];
    int skip;
    int times;
    // Counts every call that reaches fault_hit for the operation, armed or not, matching or not;
    // failures counts only the injected ones.
    int calls;
    int failures;
};

// When all slots are taken, a further stream is opened without a remembered name, and only a fault
// armed without a match can then hit it.
constexpr int MAX_STREAMS = 128;
struct STREAM_NAME {
    FILE *stream;
    char name[256];
};

struct FAULT_STATE {
    std::mutex lock;  // guards everything below: tests may read on two threads
    FAULT_ARM arms[JX_FILE_OP_COUNT];
    STREAM_NAME streams[MAX_STREAMS];
};
FAULT_STATE g_fault;

// The bound 256 is the size of each name array passed as dest; longer names are cut, and null
// becomes an empty string.
void copy_name(char *dest, const char *src) { snprintf(dest, 256, "%s", src ? src : ""); }

// Counts a call of op on name; true when it must fail.
bool fault_hit(JX_PLAT_FILE_OP op, const char *name) {
    std::lock_guard<std::mutex> guard(g_fault.lock);
    FAULT_ARM &a = g_fault.arms[op];
    a.calls++;
    if (!a.armed) return false;
    // The match is a substring of the engine's own name, before slashes are translated, and is
    // case-sensitive. Calls that do not match leave skip and times untouched.
    if (a.match[0] && (!name || !strstr(name, a.match))) return false;
    // Skip is used up before times: with skip 2 and times 1, only the third matching call fails.
    if (a.skip > 0) {
        a.skip--;
        return false;
    }
    if (a.times == 0) return false;
    // A negative times is never counted down, so the fault lasts until it is armed anew or reset.
    if (a.times > 0) a.times--;
    a.failures++;
    return true;
}

// Copies the name out under the lock, so the caller does not hold a pointer into a slot that
// another thread may reuse. The result is empty for an unknown stream.
const char *stream_name(FILE *stream, char *out) {
    std::lock_guard<std::mutex> guard(g_fault.lock);
    out[0] = 0;
    for (STREAM_NAME &s : g_fault.streams)
        if (s.stream == stream) {
            copy_name(out, s.name);
            break;
        }
    return out;
}

// fault_hit for a call on an open stream, matched by the name it was opened
// under.
bool fault_hit_stream(JX_PLAT_FILE_OP op, FILE *stream) {
    char name[256];
    // stream_name releases the lock before fault_hit takes it; the mutex is not recursive, so
    // holding it across both would deadlock.
    return fault_hit(op, stream_name(stream, name));
}

// A slot is free when its stream is null; the old name may linger in it until it is overwritten
// here.
void remember_stream(FILE *stream, const char *name) {
    std::lock_guard<std::mutex> guard(g_fault.lock);
    for (STREAM_NAME &s : g_fault.streams)
        if (!s.stream) {
            s.stream = stream;
            copy_name(s.name, name);
            return;
        }
}

void forget_stream(FILE *stream) {
    std::lock_guard<std::mutex> guard(g_fault.lock);
    for (STREAM_NAME &s : g_fault.streams)
        if (s.stream == stream) s.stream = nullptr;
}

FILE *fault_open(const char *name, const char *mode) {
    // An injected failure comes before the real open, so a mode that creates or truncates leaves
    // the disk alone.
    if (fault_hit(JX_FILE_OP_OPEN, name)) return nullptr;
    FILE *f = real_open(name, mode);
    if (f) remember_stream(f, name);
    return f;
}

// The stream is closed even when a failure is injected, so a test does not leak it; only the
// result changes.
int fault_close(FILE *stream) {
    bool fail = fault_hit_stream(JX_FILE_OP_CLOSE, stream);
    // Forgotten before the close, because the C library may hand the same FILE address to another
    // thread's open as soon as it is closed.
    forget_stream(stream);
    int r = real_close(stream);
    return fail ? EOF : r;
}

size_t fault_read(void *buffer, size_t size, size_t count, FILE *stream) {
    if (fault_hit_stream(JX_FILE_OP_READ, stream)) return 0;
    return real_read(buffer, size, count, stream);
}

size_t fault_write(const void *buffer, size_t size, size_t count, FILE *stream) {
    if (fault_hit_stream(JX_FILE_OP_WRITE, stream)) return 0;
    return real_write(buffer, size, count, stream);
}

// Shares the read operation's counter and fault, so an armed read failure can strike either call.
char *fault_gets(char *buffer, int size, FILE *stream) {
    if (fault_hit_stream(JX_FILE_OP_READ, stream)) return nullptr;
    return real_gets(buffer, size, stream);
}

int fault_rename(const char *from, const char *to) {
    // Matched against the destination name, not the source.
    if (fault_hit(JX_FILE_OP_RENAME, to)) return -1;
    return real_rename(from, to);
}

int fault_remove(const char *name) {
    if (fault_hit(JX_FILE_OP_REMOVE, name)) return -1;
    return real_remove(name);
}

int fault_make_dir(const char *name) {
    if (fault_hit(JX_FILE_OP_MKDIR, name)) return 0;
    return real_make_dir(name);
}

const JX_PLAT_FILES k_fault = {
    .open = fault_open,
    .close = fault_close,
    .read = fault_read,
    .write = fault_write,
    .gets = fault_gets,
    .seek = real_seek,
    .tell = real_tell,
    .eof = real_eof,
    .flush = real_flush,
    .remove = fault_remove,
    .rename = fault_rename,
    .get_cwd = real_get_cwd,
    .set_cwd = real_set_cwd,
    .make_dir = fault_make_dir,
    .resolve = real_resolve,
    .data_home = real_data_home,
};

}  // namespace

const JX_PLAT_FILES *jx_plat_files() { return current.load(); }

// Null brings back the real table.
const JX_PLAT_FILES *jx_plat_files_use(const JX_PLAT_FILES *table) {
    return jx_plat_table_use(&current, &k_real, table);
}

const JX_PLAT_FILES *jx_plat_files_fault() { return &k_fault; }

// Arming does not clear the call and failure counts; only the reset does. An operation outside the
// enumeration is ignored.
void jx_plat_files_fault_arm(JX_PLAT_FILE_OP op, const char *match, int skip, int times) {
    if (op < 0 || op >= JX_FILE_OP_COUNT) return;
    std::lock_guard<std::mutex> guard(g_fault.lock);
    FAULT_ARM &a = g_fault.arms[op];
    a.armed = true;
    copy_name(a.match, match);
    a.skip = skip;
    a.times = times;
}

// Disarms the faults and zeroes the counts but keeps the stream names, since files opened earlier
// may still be in use.
void jx_plat_files_fault_reset() {
    std::lock_guard<std::mutex> guard(g_fault.lock);
    for (FAULT_ARM &a : g_fault.arms) a = FAULT_ARM{};
}

int jx_plat_files_fault_calls(JX_PLAT_FILE_OP op) {
    if (op < 0 || op >= JX_FILE_OP_COUNT) return 0;
    std::lock_guard<std::mutex> guard(g_fault.lock);
    return g_fault.arms[op].calls;
}

int jx_plat_files_fault_failures(JX_PLAT_FILE_OP op) {
    if (op < 0 || op >= JX_FILE_OP_COUNT) return 0;
    std::lock_guard<std::mutex> guard(g_fault.lock);
    return g_fault.arms[op].failures;
}
