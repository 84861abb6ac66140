// A private Xvfb for one test, started with -displayfd so that tests running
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
    void stop();
    ~JX_XVFB() { stop(); }
};

// True when the program is found on the PATH.
bool jx_test_have_tool(const char *tool);
