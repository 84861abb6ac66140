/*
 * Runs an X server as a child process, and test programs as further children. Both start methods
 * build an argument list for start_server, which forks, execs the server and blocks on a pipe
 * until the display number arrives, filling pid and display. stop then needs that pid to end and
 * reap the server. A pid from jx_test_spawn goes to jx_test_wait_exit, which reaps that child in
 * turn.
 */
#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

namespace {

const char kXorgDummyConf[] =
    "Section \"ServerFlags\"\n  Option \"AutoAddDevices\" \"false\"\n  Option \"AutoEnableDevices\" "
    "\"false\"\nEndSection\n"
    "Section \"Device\"\n  Identifier \"dummy\"\n  Driver \"dummy\"\n  VideoRam 65536\nEndSection\n"
    "Section \"Monitor\"\n  Identifier \"monitor\"\n  HorizSync 5.0-1000.0\n  VertRefresh 5.0-200.0\n"
    "  Modeline \"1024x768\" 65.00 1024 1048 1184 1344 768 771 777 806 -hsync -vsync\n"
    "  Modeline \"800x600\" 40.00 800 840 968 1056 600 601 605 628 +hsync +vsync\n"
    "  Modeline \"640x480\" 25.175 640 656 752 800 480 490 492 525 -hsync -vsync\nEndSection\n"
    "Section \"Screen\"\n  Identifier \"screen\"\n  Device \"dummy\"\n  Monitor \"monitor\"\n  DefaultDepth 24\n"
    "  SubSection \"Display\"\n    Depth 24\n    Modes \"1024x768\" \"800x600\" \"640x480\"\n    Virtual 1024 768\n"
    "  EndSubSection\nEndSection\n";

// Starts the server of args (its -displayfd added) and reads its display.
bool start_server(const std::vector<std::string> &args, pid_t *pid, std::string *display) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    *pid = fork();
    if (*pid == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        // The pipe's write end stays open across exec because pipe sets no close-on-exec flag, so
        // its number can be passed to -displayfd.
        std::string fd = std::to_string(fds[1]);
        std::vector<char *> argv;
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(const_cast<char *>("-displayfd"));
        argv.push_back(fd.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached when exec fails; _exit leaves the parent's copied stdio buffers and exit
        // handlers alone.
        _exit(127);
    }
    // With this copy closed, a server that dies early gives end of file at once rather than a full
    // timeout.
    close(fds[1]);
    std::string number;
    // The 15 second limit in the loop holds for each byte: reading 9, 9 and a line feed gives :99.
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 15000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    *display = ":" + number;
    // On failure the pid stays set, so stop still reaps the child.
    return !number.empty();
}

}  // namespace

bool JX_XVFB::start(const char *screen) {
    return start_server({"Xvfb", "-screen", "0", screen, "-nolisten", "tcp"}, &pid, &display);
}

bool JX_XVFB::start_xorg_dummy(const std::string &folder) {
    if (access("/usr/bin/Xorg", X_OK) != 0 || access("/usr/lib/xorg/modules/drivers/dummy_drv.so", R_OK) != 0)
        return false;
    std::string conf = folder + "/xorg.conf", log = folder + "/xorg.log";
    std::ofstream(conf) << kXorgDummyConf;
    return start_server({"Xorg", "-config", conf, "-noreset", "-nolisten", "tcp", "-logfile", log}, &pid, &display);
}

void JX_XVFB::stop() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    // Makes a second stop, such as the destructor's after an explicit one, do nothing.
    pid = -1;
}

bool jx_test_have(const char *program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

int jx_test_run(const std::string &command) { return std::system(command.c_str()); }

pid_t jx_test_spawn(const std::string &env, const std::string &command) {
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", (env + " " + command).c_str(), (char *)nullptr);
        _exit(127);
    }
    return pid;
}

int jx_test_wait_exit(pid_t pid, int ms) {
    int status = 0;
    // With ms at 10000 this polls 200 times before killing the child.
    for (int waited = 0; waited < ms; waited += 50) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -2;
}
