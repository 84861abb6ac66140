// Test fixtures for programs under X: a private Xvfb for one test, started with -displayfd on a
// free display (so that tests run in parallel), stopped at the end of the
// scope.
//
//   JX_XVFB x;
//   ASSERT_TRUE(x.start("800x600x24")) << "Xvfb did not start";
//   ... "DISPLAY=" + x.display ...
#pragma once
#include <sys/types.h>

#include <string>

struct JX_XVFB {
    JX_XVFB() = default;
    ~JX_XVFB();
    JX_XVFB(const JX_XVFB &) = delete;
    JX_XVFB &operator=(const JX_XVFB &) = delete;

    // Starts Xvfb with one screen of `screen` ("WxHxD"); true once it told
    // its display number (within 15 seconds).
    bool start(const char *screen);

    pid_t pid = -1;
    std::string display;   // ":N"
};

// 1 when `tool` is found on the PATH.
bool jx_have_tool(const char *tool);
// Runs `command` with /bin/sh in a child; its pid.
pid_t jx_start_shell(const std::string &command);
// The child's exit code once it ended; -1 when a signal ended it; -2 when it
// still ran after `limit_ms` (it is then killed).
int jx_wait_exit(pid_t pid, int limit_ms);
