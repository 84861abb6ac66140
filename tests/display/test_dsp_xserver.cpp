// The display under a real X server: the probe program opens the display as
// the game does. With Xorg and its dummy video driver (several modes) the
// chosen mode must be set while the probe runs and the desktop mode be back
// after it ends, also after a fatal exit (checked with xrandr); under Xvfb,
// which has one mode, the same runs without a mode change. A second copy
// finds the first and ends; "-stop" closes the first within 11 seconds; a
// message in full screen lands in "Warning.txt" and no box waits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace fs = std::filesystem;

namespace {

bool executable(const char *path) { return access(path, X_OK) == 0; }

// One X server of this test: Xorg with the dummy driver when it is there
// (several modes), else Xvfb, each started with -displayfd on a free display.
struct X_SERVER {
    JX_XVFB server;
    std::string display;  // ":N"
    bool xorg = false;    // Xorg with the dummy driver (several modes), else Xvfb

    bool start(const std::string &folder) {
        xorg = server.start_xorg_dummy(folder);
        if (!xorg && !server.start("1024x768x24")) return false;
        display = server.display;
        return true;
    }
    void stop() { server.stop(); }
    // The current mode as xrandr reports it ("1024x768"), "" when unknown.
    std::string current_mode() const {
        std::string cmd = "DISPLAY=" + display + " xrandr 2>/dev/null";
        FILE *f = popen(cmd.c_str(), "r");
        if (!f) return "";
        char line[256];
        std::string mode;
        while (fgets(line, sizeof line, f))
            if (strchr(line, '*')) {
                char size[64];
                if (sscanf(line, " %63s", size) == 1) mode = size;
            }
        pclose(f);
        return mode;
    }
};

class XServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!executable("/usr/bin/xrandr")) GTEST_SKIP() << "xrandr (x11-xserver-utils) is not installed";
        dir = new JX_TEMP_DIR();
        work = dir->path + "/work";
        fs::create_directories(work);
        if (!server.start(dir->path)) GTEST_SKIP() << "no X server (Xorg with the dummy driver, or Xvfb) could start";
        std::ofstream(dir->u3 + "/Kelmora.ini") << "[Display]\r\nResolution=800x600x32\r\nFullscreen=1\r\n";
    }
    void TearDown() override {
        for (pid_t p : probes)
            if (p > 0 && waitpid(p, nullptr, WNOHANG) == 0) {
                kill(p, SIGKILL);
                waitpid(p, nullptr, 0);
            }
        server.stop();
        delete dir;
    }

    pid_t probe(const std::string &ready, const char *extra = nullptr) {
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(work.c_str()) != 0) _exit(126);
            setenv("DISPLAY", server.display.c_str(), 1);
            setenv("SDL_VIDEODRIVER", "x11", 1);
            unsetenv("JX_NO_MESSAGE_BOX");  // a box would wait: none may be shown
            setenv("PROBE_READY", ready.c_str(), 1);
            // System libraries that SDL loads and unloads under X (D-Bus for
            // the screen-saver inhibit) keep blocks to the end, which the leak
            // check of the sanitizer build cannot name; the engine's own
            // blocks are checked by the unit tests.
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            execl(JX_DISPLAY_PROBE, "display_probe", "KelmoraProbe", extra, (char *)nullptr);
            _exit(127);
        }
        probes.push_back(pid);
        return pid;
    }
    static bool wait_file(const std::string &path, int ms) {
        for (int t = 0; t < ms; t += 20) {
            if (fs::exists(path)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // The exit code within `ms`, or -1 (still running), -2 (killed by a signal).
    static int wait_exit(pid_t pid, int ms) {
        for (int t = 0; t < ms; t += 20) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    JX_TEMP_DIR *dir = nullptr;
    std::string work;
    X_SERVER server;
    std::vector<pid_t> probes;
};

TEST_F(XServerTest, TheModeIsSetWhileRunningAndTheDesktopComesBackAfterAFatalExit) {
    ASSERT_EQ(server.current_mode(), "1024x768");
    std::string ready = dir->path + "/ready";
    pid_t a = probe(ready);
    ASSERT_TRUE(wait_file(ready, 15000)) << "the probe did not open the display";
    // Xvfb has only its desktop mode: the game falls back to it.
    EXPECT_EQ(server.current_mode(), server.xorg ? "800x600" : "1024x768");
    std::ofstream(work + "/message") << "x";
    ASSERT_TRUE(wait_file(work + "/message.done", 10000)) << "a box is waiting";
    std::string log;
    jx_test_read_file(dir->u3 + "/Warning.txt", &log);
    EXPECT_EQ(log, "Error: probe message\r\n");
    std::ofstream(work + "/fatal") << "x";
    EXPECT_EQ(wait_exit(a, 10000), 1);
    EXPECT_EQ(server.current_mode(), "1024x768");
}

TEST_F(XServerTest, ASecondCopyEndsAndStopClosesTheFirst) {
    std::string ready = dir->path + "/ready";
    pid_t a = probe(ready);
    ASSERT_TRUE(wait_file(ready, 15000)) << "the probe did not open the display";
    pid_t b = probe(dir->path + "/ready_b");
    EXPECT_EQ(wait_exit(b, 10000), 3);
    auto start = std::chrono::steady_clock::now();
    pid_t c = probe(dir->path + "/ready_c", "-stop");
    EXPECT_EQ(wait_exit(a, 11000), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(11));
    EXPECT_EQ(wait_exit(c, 12000), 3);
    EXPECT_EQ(server.current_mode(), "1024x768");
    std::string ini;
    jx_test_read_file(dir->u3 + "/Kelmora.ini", &ini);
    EXPECT_NE(ini.find(server.xorg ? "Resolution=800x600x32" : "Resolution=1024x768x32"), std::string::npos) << ini;
}

}  // namespace
