// Platform: process-wide services of the operating system.
#pragma once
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
};

// The table in use: the real back end unless a test installed another.
const JX_PLAT_SYSTEM *jx_plat_system();
// Installs a table (NULL: the real one); returns the previous one. Refuses
// (returns NULL, keeps the current) a table with any NULL entry.
const JX_PLAT_SYSTEM *jx_plat_system_use(const JX_PLAT_SYSTEM *table);
