// Platform: the single running copy.
//
// A copy of the program holds a lock named after its window class and the
// user; the kernel releases it when the process dies, so no stale lock can
// keep the game from starting. Beside the lock the holder listens on a Unix
// socket of the same name, which takes the only requests that a second copy
// may make: raise (or restore) the running copy, close it, and "is it alive".
// Requests are accepted only from the same user (checked with the peer's
// credentials) and only in their fixed form.
//
// Lock and socket live in XDG_RUNTIME_DIR, else in "jx-runtime" of the user's
// own cache folder ($XDG_CACHE_HOME, else ~/.cache), never in the shared
// temporary folder, where another user could make the folder first. Either
// must be a real folder (no symbolic link) of this user with mode 0700; one
// that is not is refused (acquire -1) and failure() says why.
// The name is made safe for a file name first ("/", "..", blanks and other
// unsafe characters become "_").
//
// The holder's requests arrive as posted messages to the served window:
// close as WM_CLOSE, raise as JX_WM_INSTANCE_RAISE (the engine restores a
// minimised window or raises it).
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/plat_events.h"

// Posted to the served window when a second copy asks to be brought forward.
inline constexpr uint32_t JX_WM_INSTANCE_RAISE = 0x8000 + 0x0101;  // WM_APP + 0x101

enum JX_INSTANCE_REQUEST : int {
    JX_INSTANCE_RAISE = 1,  // bring the running copy forward
    JX_INSTANCE_CLOSE = 2,  // post WM_CLOSE to the running copy
    JX_INSTANCE_ALIVE = 3,  // does the running copy have its window?
};

struct JX_PLAT_INSTANCE {
    // Takes the lock of `name`: 1 when this process holds it now, 0 when
    // another process holds it, -1 when the lock cannot be made.
    int (*acquire)(const char *name);
    // From now on requests of other copies go to `window` (NULL: answered
    // "not alive" and dropped). Needs the lock.
    void (*serve)(JX_HWND window);
    // Gives the lock and the socket up; safe when nothing is held.
    void (*release)();
    // Sends a request to the copy that holds `name`: 1 when it answered yes,
    // 0 when no copy answered or it has no window yet.
    int (*request)(const char *name, int request);
    // Why the last acquire returned -1 (naming the folder or file), "" when
    // it did not.
    const char *(*failure)();
};

const JX_PLAT_INSTANCE *jx_plat_instance();
// Installs a table (NULL: the real one); returns the previous one. Refuses
// (returns NULL, keeps the current) a table with any NULL entry.
const JX_PLAT_INSTANCE *jx_plat_instance_use(const JX_PLAT_INSTANCE *table);

// Writes `name` made safe for a file name into `out` (at most size - 1
// characters); an empty result becomes "_".
void jx_plat_instance_safe_name(const char *name, char *out, size_t size);
