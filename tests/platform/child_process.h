// Runs a body in a forked child with its standard error captured, and says
// how the child ended. A child that is still running after the time limit is
// killed and reported as timed out (a fault handler that loops).
#pragma once
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

struct CHILD_RESULT {
    bool timed_out;
    bool signaled;
    int signal_number;  // when signaled
    int exit_code;      // when it exited
    std::string err;    // what it wrote to standard error
};

inline CHILD_RESULT run_child(void (*body)(), int limit_ms = 2000) {
    CHILD_RESULT result{};
    int fds[2];
    if (pipe(fds) != 0) {
        result.timed_out = true;
        return result;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDERR_FILENO);
        body();
        _exit(0);
    }
    close(fds[1]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    bool open = true;
    while (open) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd p = {fds[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[512];
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            open = false;
        else if (result.err.size() < 65536)
            result.err.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!result.timed_out) {
        result.signaled = WIFSIGNALED(status);
        result.signal_number = result.signaled ? WTERMSIG(status) : 0;
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return result;
}
