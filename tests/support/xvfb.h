// Test fixture: a private Xvfb for one test (started with -displayfd on a
// free display, so that tests run in parallel), and the child processes an
// end-to-end test runs against it.
//
//   JX_XVFB x;
//   ASSERT_TRUE(x.start("800x600x24"));
//   pid_t p = jx_test_spawn("DISPLAY=" + x.display + " ...", "exec ./program ...");
//   EXPECT_EQ(jx_test_wait_exit(p, 10000), 0);
//
// The server is stopped when the fixture goes out of scope.
#pragma once
#include <sys/types.h>

#include <string>

struct JX_XVFB {
    pid_t pid = -1;
    std::string display;  // ":N"
    // Starts Xvfb with one screen of the given geometry; false when it does not come up.
    bool start(const char *screen = "800x600x24");
    // Xorg with its dummy video driver instead, whose screen offers several
    // modes (1024 x 768 current, 800 x 600, 640 x 480 and the ones Xorg
    // derives); its configuration and log go into folder. False when Xorg or
    // the driver is missing or it does not come up.
    bool start_xorg_dummy(const std::string &folder);
    // Stops the server (also at the end of the scope).
    void stop();
    ~JX_XVFB() { stop(); }
};

// 1 when the program is on the PATH.
bool jx_test_have(const char *program);
// Runs `command` through /bin/sh; its exit status.
int jx_test_run(const std::string &command);
// Starts "env command" through /bin/sh in a child; its process id.
pid_t jx_test_spawn(const std::string &env, const std::string &command);
// Waits up to `ms` milliseconds for the child: its exit code, -1 when it was
// killed by a signal, -2 when it had to be killed for taking too long.
int jx_test_wait_exit(pid_t pid, int ms);
