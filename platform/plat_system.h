// Platform: process-wide services of the operating system.
//
// The real back end uses POSIX and Linux (sigaction, write, /proc/meminfo);
// the fake installs nothing, keeps what is written to standard error, and
// answers memory and environment questions with what the test set.
#pragma once
#include <cstddef>
#include <cstdint>

using JX_SIGNAL_HANDLER = void (*)(int signal_number);

struct JX_PLAT_SYSTEM {
    // Installs `handler` for SIGFPE (8), SIGSEGV (11) and SIGILL (4), in that
    // order, with SA_RESETHAND: after the handler returns, the signal's default
    // action ends the process. Returns 1, or 0 when an install failed.
    int (*signals_install)(JX_SIGNAL_HANDLER handler);
    // Writes a text to standard error with write(2); async-signal-safe.
    void (*write_stderr)(const char *text);
    // Total and available physical memory in bytes; 1, or 0 (both set to 0).
    int (*physical_memory)(uint64_t *total, uint64_t *available);
    // The value of an environment variable, or NULL.
    const char *(*get_env)(const char *name);
    // The folder that holds the running program ("/" form, no trailing "/")
    // into out; 1, or 0 when it is unknown or does not fit (out empty).
    int (*program_folder)(char *out, size_t size);
};

// The table in use: the real back end unless a test installed another.
const JX_PLAT_SYSTEM *jx_plat_system();
// Installs a table (NULL: the real one); returns the previous one. Refuses
// (returns NULL, keeps the current) a table with any NULL entry.
const JX_PLAT_SYSTEM *jx_plat_system_use(const JX_PLAT_SYSTEM *table);

// The fake. Install it with jx_plat_system_use(jx_plat_system_fake()).
const JX_PLAT_SYSTEM *jx_plat_system_fake();
// Forgets everything the fake recorded or was told (environment included).
void jx_plat_system_fake_reset();
// Everything written to "standard error" since the reset (the first 64 KB).
const char *jx_plat_system_fake_stderr();
// The handler of the last signals_install, and how many installs were made.
JX_SIGNAL_HANDLER jx_plat_system_fake_handler();
int jx_plat_system_fake_install_count();
// What physical_memory answers: the two sizes and its result (1 or 0).
void jx_plat_system_fake_set_memory(uint64_t total, uint64_t available, int result);
// Sets (value NULL: removes) a variable of the fake's environment, which
// starts empty; 1, or 0 when the fake's 16 places are taken or a text is too
// long (255 bytes).
int jx_plat_system_fake_set_env(const char *name, const char *value);
// What program_folder answers (NULL: unknown, the start).
void jx_plat_system_fake_set_program_folder(const char *folder);
