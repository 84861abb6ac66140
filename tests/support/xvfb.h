// Test support: a private Xvfb for one test, started with -displayfd on a
// free display (so tests run in parallel), one screen of the given geometry
// ("1024x768x24"), stopped with SIGTERM when the record goes (or by `stop`).
#pragma once
#include <sys/types.h>

#include <string>

struct JX_XVFB {
    pid_t pid = -1;
    std::string display;   // ":N" once started
    // Starts the server and waits (at most 15 s) for its display number.
    bool start(const char *geometry);
    void stop();
    ~JX_XVFB() { stop(); }
};
