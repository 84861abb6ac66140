// LEAK_CHECK_OFF: while one lives, LeakSanitizer ignores new allocations.
// For what a driver keeps for the process's lifetime on purpose (Mesa's
// memory for a live OpenGL context), which is no leak of ours.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
struct LEAK_CHECK_OFF {
    LEAK_CHECK_OFF() { __lsan_disable(); }
    ~LEAK_CHECK_OFF() { __lsan_enable(); }
};
#else
struct LEAK_CHECK_OFF {
    LEAK_CHECK_OFF() {}
};
#endif
