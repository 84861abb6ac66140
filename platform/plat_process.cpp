// Platform: starting a program with posix_spawn and waiting for it.
#include "platform/plat_process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/plat_files.h"
#include "platform/plat_table.h"

extern char **environ;

namespace {

constexpr size_t SYS_PATH_MAX = 4096;

int is_file(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// The path as given, else (for "X.exe") the program X beside it.
int real_find(const char *path, char *out, size_t size) {
    if (!path || !out || size == 0) return 0;
    out[0] = 0;
    char name[SYS_PATH_MAX];
    size_t n = strlen(path);
    if (n + 1 > sizeof name) return 0;
    memcpy(name, path, n + 1);
    const JX_PLAT_FILES *files = jx_plat_files();
    if (files->resolve(name, out, size) && is_file(out)) return 1;
    if (n > 4 && strcasecmp(name + n - 4, ".exe") == 0) {
        name[n - 4] = 0;
        if (files->resolve(name, out, size) && is_file(out)) return 1;
    }
    out[0] = 0;
    return 0;
}

// Starts the program in its own folder: the caller's folder is changed for
// the spawn only and set back before the wait, so that relative lookups of
// the game keep working whatever the program does.
int real_run_and_wait(const char *path) {
    char found[SYS_PATH_MAX], absolute[PATH_MAX], folder[PATH_MAX], saved[PATH_MAX];
    if (!real_find(path, found, sizeof found)) return -1;
    if (!realpath(found, absolute)) return -1;
    if (!getcwd(saved, sizeof saved)) return -1;
    strcpy(folder, absolute);
    char *slash = strrchr(folder, '/');
    if (slash == folder)
        slash[1] = 0;
    else if (slash)
        *slash = 0;
    if (chdir(folder) != 0) return -1;
    char *argv[] = {absolute, nullptr};
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, absolute, nullptr, nullptr, argv, environ);
    int restored = chdir(saved);
    if (spawned != 0) return -1;
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (restored != 0 || r != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

const JX_PLAT_PROCESS k_real = {
    .find = real_find,
    .run_and_wait = real_run_and_wait,
};
std::atomic<const JX_PLAT_PROCESS *> current{&k_real};

}  // namespace

const JX_PLAT_PROCESS *jx_plat_process() { return current.load(); }

const JX_PLAT_PROCESS *jx_plat_process_use(const JX_PLAT_PROCESS *table) {
    return jx_plat_table_use(&current, &k_real, table);
}
