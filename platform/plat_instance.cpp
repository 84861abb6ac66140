// Single running copy: flock on a lock file plus a Unix socket beside it, in a
// private per-user folder. The lock dies with its process; the socket file of
// a dead holder is replaced by the next holder, which owns the lock first.
#include "platform/plat_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/plat_table.h"
#include "platform/plat_window_fake.h"

namespace {

struct INSTANCE_STATE {
    int lock_fd = -1;
    int listen_fd = -1;
    int wake[2] = {-1, -1};
    std::thread listener;
    std::atomic<JX_HWND> window{nullptr};
    char socket_path[sizeof(sockaddr_un::sun_path)] = {};
};
INSTANCE_STATE g_inst;

char g_failure[512];  // why the last acquire gave -1, "" when it did not

int failed(const char *format, const char *folder, unsigned detail = 0) {
    // A reason cut short is still a reason.
    if (snprintf(g_failure, sizeof g_failure, format, folder, detail) >= static_cast<int>(sizeof g_failure))
        g_failure[sizeof g_failure - 1] = 0;
    return 0;
}

// 1 when `folder` is a real folder (no symbolic link) of this user that no one
// else may enter; else 0 with the reason in g_failure.
int safe_folder(const char *folder) {
    struct stat st {};
    if (lstat(folder, &st) != 0) return failed("the runtime folder %s cannot be read", folder);
    if (S_ISLNK(st.st_mode)) return failed("the runtime folder %s is a symbolic link", folder);
    if (!S_ISDIR(st.st_mode)) return failed("the runtime folder %s is not a folder", folder);
    if (st.st_uid != getuid())
        return failed("the runtime folder %s belongs to user %u, not to this user", folder, st.st_uid);
    if ((st.st_mode & 077) != 0)
        return failed("the runtime folder %s is not private (mode %03o; 700 is needed)", folder, st.st_mode & 0777);
    return 1;
}

// The folder of locks: XDG_RUNTIME_DIR when set, else "jx-runtime" in the
// user's own cache folder (XDG_CACHE_HOME, else ~/.cache), never the shared
// temporary folder, where another user could make it first. Either must be
// a real private folder of ours. 1, or 0 with the reason in g_failure.
int private_folder(char *out, size_t size) {
    const char *xdg = getenv("XDG_RUNTIME_DIR");
    if (xdg && xdg[0]) {
        if (snprintf(out, size, "%s", xdg) >= static_cast<int>(size))
            return failed("the runtime folder %s is too long", xdg);
        return safe_folder(out);
    }
    char cache[4096];
    const char *cache_home = getenv("XDG_CACHE_HOME"), *home = getenv("HOME");
    int n = -1;
    if (cache_home && cache_home[0] == '/')
        n = snprintf(cache, sizeof cache, "%s", cache_home);
    else if (home && home[0] == '/')
        n = snprintf(cache, sizeof cache, "%s/.cache", home);
    if (n < 0 || n >= static_cast<int>(sizeof cache))
        return failed("there is none: %s", "XDG_RUNTIME_DIR, XDG_CACHE_HOME and HOME are unset or too long");
    if (mkdir(cache, 0700) != 0 && errno != EEXIST) return failed("the cache folder %s cannot be made", cache);
    if (snprintf(out, size, "%s/jx-runtime", cache) >= static_cast<int>(size))
        return failed("the runtime folder in %s is too long", cache);
    if (mkdir(out, 0700) != 0 && errno != EEXIST) return failed("the runtime folder %s cannot be made", out);
    return safe_folder(out);
}

// Lock and socket paths of a name; 1, or 0 when they do not fit.
int make_paths(const char *name, char *lock_path, size_t lock_size, char *sock_path, size_t sock_size) {
    char folder[4096];
    char safe[128];
    if (!private_folder(folder, sizeof folder)) return 0;
    jx_plat_instance_safe_name(name, safe, sizeof safe);
    if (snprintf(lock_path, lock_size, "%s/%s.lock", folder, safe) >= static_cast<int>(lock_size)) return 0;
    if (snprintf(sock_path, sock_size, "%s/%s.sock", folder, safe) >= static_cast<int>(sock_size)) return 0;
    return 1;
}

int same_user(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return 0;
    return cred.uid == getuid();
}

// Reads one line of at most 15 bytes within `ms`; 1 with the line in `out`.
int read_line(int fd, char *out, size_t size, int ms) {
    size_t n = 0;
    while (n + 1 < size) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return 0;
        ssize_t r = read(fd, out + n, 1);
        if (r <= 0) return 0;
        if (out[n++] == '\n') {
            out[n] = 0;
            return 1;
        }
    }
    return 0;
}

void write_all(int fd, const char *text) {
    size_t len = strlen(text);
    while (len > 0) {
        ssize_t w = send(fd, text, len, MSG_NOSIGNAL);
        if (w <= 0) return;
        text += w;
        len -= static_cast<size_t>(w);
    }
}

// One request of another copy: only the fixed lines, only from our user.
void answer(int fd) {
    char line[16];
    if (!same_user(fd) || !read_line(fd, line, sizeof line, 1000)) return;
    JX_HWND window = g_inst.window.load();
    int ok = 0;
    if (window) {
        if (strcmp(line, "RAISE\n") == 0) {
            ok = jx_plat_events()->post(window, JX_WM_INSTANCE_RAISE, 0, 0);
        } else if (strcmp(line, "CLOSE\n") == 0) {
            ok = jx_plat_events()->post(window, WM_CLOSE, 0, 0);
        } else if (strcmp(line, "ALIVE\n") == 0) {
            ok = 1;
        }
    }
    write_all(fd, ok ? "OK\n" : "NO\n");
}

void listen_loop(int listen_fd, int wake_fd) {
    for (;;) {
        pollfd p[2] = {{listen_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (p[1].revents) return;
        if (p[0].revents & POLLIN) {
            int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            answer(fd);
            close(fd);
        }
    }
}

void real_release() {
    if (g_inst.listener.joinable()) {
        char c = 1;
        if (write(g_inst.wake[1], &c, 1) < 0) { /* the listener also ends at close */
        }
        g_inst.listener.join();
    }
    for (int *fd : {&g_inst.listen_fd, &g_inst.wake[0], &g_inst.wake[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    if (g_inst.socket_path[0]) unlink(g_inst.socket_path);
    g_inst.socket_path[0] = 0;
    if (g_inst.lock_fd >= 0) close(g_inst.lock_fd);  // closing releases the flock
    g_inst.lock_fd = -1;
    g_inst.window.store(nullptr);
}

int real_acquire(const char *name) {
    // A copy that ends by exit() (a fatal error) stops its listener first.
    static int hook = atexit(real_release);
    (void)hook;
    if (g_inst.lock_fd >= 0) real_release();
    char lock_path[4200];
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    g_failure[0] = 0;
    if (!name) return -1;
    if (!make_paths(name, lock_path, sizeof lock_path, addr.sun_path, sizeof addr.sun_path)) {
        if (!g_failure[0]) failed("the lock path of %s does not fit", name);
        return -1;
    }
    int fd = open(lock_path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        failed("the lock file %s cannot be opened", lock_path);
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int busy = errno == EWOULDBLOCK;
        close(fd);
        return busy ? 0 : -1;
    }
    g_inst.lock_fd = fd;
    unlink(addr.sun_path);  // a dead holder's socket file
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0 || bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(s, 4) != 0 ||
        pipe2(g_inst.wake, O_CLOEXEC) != 0) {
        if (s >= 0) close(s);
        real_release();
        failed("the request socket %s cannot be made", addr.sun_path);
        return -1;
    }
    chmod(addr.sun_path, 0600);
    g_inst.listen_fd = s;
    snprintf(g_inst.socket_path, sizeof g_inst.socket_path, "%s", addr.sun_path);
    g_inst.listener = std::thread(listen_loop, s, g_inst.wake[0]);
    return 1;
}

void real_serve(JX_HWND window) { g_inst.window.store(window); }

int real_request(const char *name, int request) {
    const char *line = request == JX_INSTANCE_RAISE   ? "RAISE\n"
                       : request == JX_INSTANCE_CLOSE ? "CLOSE\n"
                       : request == JX_INSTANCE_ALIVE ? "ALIVE\n"
                                                      : nullptr;
    char lock_path[4200];
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (!line || !name || !make_paths(name, lock_path, sizeof lock_path, addr.sun_path, sizeof addr.sun_path)) return 0;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    int ok = 0;
    char reply[16];
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 && same_user(fd)) {
        write_all(fd, line);
        ok = read_line(fd, reply, sizeof reply, 2000) && strcmp(reply, "OK\n") == 0;
    }
    close(fd);
    return ok;
}

const char *real_failure() { return g_failure; }

const JX_PLAT_INSTANCE k_real = {
    .acquire = real_acquire,
    .serve = real_serve,
    .release = real_release,
    .request = real_request,
    .failure = real_failure,
};
std::atomic<const JX_PLAT_INSTANCE *> g_table{&k_real};

// The fake: a scripted other copy, and every request recorded.
JX_PLAT_INSTANCE_FAKE g_fake;

int fake_acquire(const char *name) {
    snprintf(g_fake.name, sizeof g_fake.name, "%s", name ? name : "");
    if (g_fake.failure[0]) return -1;
    if (g_fake.other_holds_lock) return 0;
    g_fake.held = 1;
    return 1;
}
void fake_serve(JX_HWND window) { g_fake.served = window; }
void fake_release() {
    g_fake.held = 0;
    g_fake.served = nullptr;
}
int fake_request(const char *, int request) {
    if (g_fake.request_count < static_cast<int>(sizeof g_fake.requests / sizeof g_fake.requests[0]))
        g_fake.requests[g_fake.request_count++] = request;
    if (!g_fake.other_alive) return 0;
    if (request == JX_INSTANCE_CLOSE) g_fake.close_received = 1;
    if (request == JX_INSTANCE_ALIVE && g_fake.close_received) {
        if (g_fake.alive_after_close <= 0) {
            g_fake.other_alive = 0;
            return 0;
        }
        --g_fake.alive_after_close;
    }
    return 1;
}

const char *fake_failure() { return g_fake.failure; }

const JX_PLAT_INSTANCE k_fake = {
    .acquire = fake_acquire,
    .serve = fake_serve,
    .release = fake_release,
    .request = fake_request,
    .failure = fake_failure,
};

}  // namespace

void jx_plat_instance_safe_name(const char *name, char *out, size_t size) {
    if (!out || size == 0) return;
    size_t n = 0;
    for (const char *p = name ? name : ""; *p && n + 1 < size; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        int safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                   (c == '.' && n > 0 && p[-1] != '.' && p[1] != '.');
        out[n++] = safe ? static_cast<char>(c) : '_';
    }
    if (n == 0 && size > 1) out[n++] = '_';
    out[n] = 0;
}

const JX_PLAT_INSTANCE *jx_plat_instance() { return g_table.load(std::memory_order_acquire); }

const JX_PLAT_INSTANCE *jx_plat_instance_use(const JX_PLAT_INSTANCE *table) {
    return jx_plat_table_use(&g_table, &k_real, table);
}

const JX_PLAT_INSTANCE *jx_plat_instance_fake_table() { return &k_fake; }
JX_PLAT_INSTANCE_FAKE *jx_plat_instance_fake() { return &g_fake; }
void jx_plat_instance_fake_reset() { g_fake = JX_PLAT_INSTANCE_FAKE{}; }
