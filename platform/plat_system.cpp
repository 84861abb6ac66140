// Platform: process-wide services, the real back end (POSIX and Linux).
#include "platform/plat_system.h"

#include "platform/plat_table.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace {

// Read inside a signal handler: a lock-free atomic is safe there.
std::atomic<JX_SIGNAL_HANDLER> g_fatal_handler{nullptr};
static_assert(std::atomic<JX_SIGNAL_HANDLER>::is_always_lock_free);

// Runs the engine's handler, then raises the signal again. SA_RESETHAND has
// put back the default action, so the process ends once this returns: a
// fault that would run again ends at its second delivery, and a signal sent
// by raise() or kill() (which would otherwise just continue) ends as well.
void on_fatal_signal(int signal_number) {
    JX_SIGNAL_HANDLER handler = g_fatal_handler.load(std::memory_order_relaxed);
    if (handler != nullptr) handler(signal_number);
    raise(signal_number);
}

int real_signals_install(JX_SIGNAL_HANDLER handler) {
    g_fatal_handler.store(handler, std::memory_order_relaxed);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_fatal_signal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    int result = 1;
    for (int signal_number : {SIGFPE, SIGSEGV, SIGILL}) {
        if (sigaction(signal_number, &action, nullptr) != 0) result = 0;
    }
    return result;
}

void real_write_stderr(const char *text) {
    if (text == nullptr) return;
    size_t left = strlen(text);
    while (left > 0) {
        ssize_t written = write(STDERR_FILENO, text, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text += written;
        left -= static_cast<size_t>(written);
    }
}

// MemTotal and MemAvailable of /proc/meminfo (in kB there); 1 when both were
// found. MemAvailable counts the page cache that the kernel would give up,
// which is what "available" means to a program.
int read_meminfo(uint64_t *total, uint64_t *available) {
    FILE *file = std::fopen("/proc/meminfo", "r");
    if (file == nullptr) return 0;
    char line[256];
    int found = 0;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        unsigned long long kb = 0;
        if (std::sscanf(line, "MemTotal: %llu kB", &kb) == 1) {
            *total = static_cast<uint64_t>(kb) * 1024;
            found |= 1;
        } else if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
            *available = static_cast<uint64_t>(kb) * 1024;
            found |= 2;
        }
    }
    std::fclose(file);
    return found == 3;
}

int real_physical_memory(uint64_t *total, uint64_t *available) {
    uint64_t t = 0, a = 0;
    int ok = read_meminfo(&t, &a);
    if (!ok) {
        struct sysinfo info;
        if (sysinfo(&info) == 0) {
            t = static_cast<uint64_t>(info.totalram) * info.mem_unit;
            a = static_cast<uint64_t>(info.freeram) * info.mem_unit;
            ok = 1;
        }
    }
    if (!ok) t = a = 0;
    if (total != nullptr) *total = t;
    if (available != nullptr) *available = a;
    return ok;
}

const char *real_get_env(const char *name) { return name != nullptr ? std::getenv(name) : nullptr; }

int real_program_folder(char *out, size_t size) {
    if (out == nullptr || size == 0) return 0;
    out[0] = '\0';
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return 0;
    path[n] = '\0';
    char *slash = std::strrchr(path, '/');
    if (slash == nullptr) return 0;
    *slash = '\0';
    const char *folder = slash == path ? "/" : path;
    if (std::strlen(folder) + 1 > size) return 0;
    std::strcpy(out, folder);
    return 1;
}

const JX_PLAT_SYSTEM k_real = {
    .signals_install = real_signals_install,
    .write_stderr = real_write_stderr,
    .physical_memory = real_physical_memory,
    .get_env = real_get_env,
    .program_folder = real_program_folder,
};

std::atomic<const JX_PLAT_SYSTEM *> g_system{&k_real};

}  // namespace

const JX_PLAT_SYSTEM *jx_plat_system() { return g_system.load(std::memory_order_acquire); }

const JX_PLAT_SYSTEM *jx_plat_system_use(const JX_PLAT_SYSTEM *table) {
    return jx_plat_table_use(&g_system, &k_real, table);
}
