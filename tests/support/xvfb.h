// A private X server for one test (Xvfb, or Xorg with the dummy driver), started with -displayfd so that tests running
// in parallel each get a free display; stopped at the end of the scope.
//
//   JX_XVFB x;
//   if (!x.start("1280x1024x24")) GTEST_SKIP() << "Xvfb did not start";
//   ... DISPLAY=x.display ...
#pragma once
#include <sys/types.h>

#include <string>

struct JX_XVFB {
    pid_t pid = -1;
    std::string display;   // ":N"
    bool start(const char *screen = "800x600x24");
    // Xorg with its dummy video driver instead, whose screen offers several
    // modes (1024 x 768 current, 800 x 600, 640 x 480 and the ones Xorg
    // derives); its configuration and log go into folder. False when Xorg or
    // the driver is missing or it does not start.
    bool start_xorg_dummy(const std::string &folder);
    void stop();
    ~JX_XVFB() { stop(); }
};

// True when the program is found on the PATH.
bool jx_test_have_tool(const char *tool);
