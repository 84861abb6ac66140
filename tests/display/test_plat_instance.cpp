// The single running copy with two real processes: the lock, the fixed
// requests of a second copy, and the lock's release when its holder dies.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/plat_instance.h"
#include "support/temp_dir.h"

namespace {

// Forks real child processes that hold the lock while the test process plays the second copy,
// because a lock between copies can only be tried across process boundaries. A child reports
// through pipes: one byte on a private pipe once it has tried the lock, then a byte on the test's
// pipe for a raise request. The test process sends requests by class name and learns of the
// child's end through waitpid. Both sides work in the same temporary runtime folder, so a test
// must wait for the holder to end before it expects the lock to be free.
class PlatInstance : public ::testing::Test {
protected:
    // A private runtime folder (0700) under TMPDIR, removed at the end.
    void SetUp() override {
        temp_ = std::make_unique<JX_TEMP_DIR>();
        dir_ = temp_->runtime;
        jx_plat_instance_use(nullptr);
    }
    void TearDown() override {
        // Several tests end while this process still holds a lock. It is given back before the
        // folder is deleted, so the next test starts without it.
        jx_plat_instance()->release();
        temp_.reset();
    }

    std::unique_ptr<JX_TEMP_DIR> temp_;

    // A child that holds the lock of `name` and serves a window. It writes
    // 'R' to `report` for every raise request and ends at WM_CLOSE (or after
    // ten seconds). With `serve` 0 it holds the lock without a window.
    pid_t start_holder(const char *name, int report, int serve) {
        // This pipe makes the parent wait until the child has tried the lock; without it the test
        // could ask for the lock first and win.
        int ready[2];
        if (pipe(ready) != 0) return -1;
        pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            // The lock is taken after the fork, so it belongs to the child and ends with it. Any
            // result but 1 becomes 'N', which fails the check in the parent.
            char ok = jx_plat_instance()->acquire(name) == 1 ? 'Y' : 'N';
            // The handle is just the address of a local, a non-null value that stands for a
            // window. Serving begins before the ready byte is written, so a request sent after
            // start_holder returns finds it in place.
            if (serve) jx_plat_instance()->serve(reinterpret_cast<JX_HWND>(&ok));
            if (write(ready[1], &ok, 1) != 1) _exit(3);
            // 1000 rounds with a 10 ms sleep give the ten seconds. The exit code tells the endings
            // apart: 0 after WM_CLOSE, 2 after the time limit, 3 or 4 when a pipe write failed.
            for (int i = 0; i < 1000; ++i) {
                JX_MSG msg{};
                while (jx_plat_events()->peek(&msg)) {
                    if (msg.message == JX_WM_INSTANCE_RAISE && write(report, "R", 1) != 1) _exit(4);
                    if (msg.message == WM_CLOSE) {
                        jx_plat_instance()->release();
                        // _exit leaves at once, so the child neither returns into the test
                        // framework nor flushes output buffers copied from the parent.
                        _exit(0);
                    }
                }
                usleep(10000);
            }
            _exit(2);
        }
        // The parent's write end must be closed before the read: if the child dies without
        // writing, the read then returns 0 and the check on 'Y' fails, where an open end would
        // block it forever.
        close(ready[1]);
        char ok = 0;
        if (read(ready[0], &ok, 1) != 1) ok = 0;
        close(ready[0]);
        EXPECT_EQ(ok, 'Y');
        return pid;
    }

    std::string dir_;
};

TEST_F(PlatInstance, SecondCopyFindsRaisesAndClosesTheFirst) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t first = start_holder("Kelmora Class", report[1], 1);
    ASSERT_GT(first, 0);
    EXPECT_EQ(jx_plat_instance()->acquire("Kelmora Class"), 0);
    EXPECT_EQ(jx_plat_instance()->request("Kelmora Class", JX_INSTANCE_ALIVE), 1);
    EXPECT_EQ(jx_plat_instance()->request("Kelmora Class", JX_INSTANCE_RAISE), 1);
    char c = 0;
    // Blocks until the child has taken the raise message from its queue, which shows that the
    // request arrived and was not merely accepted.
    ASSERT_EQ(read(report[0], &c, 1), 1);
    EXPECT_EQ(c, 'R');
    EXPECT_EQ(jx_plat_instance()->request("Kelmora Class", JX_INSTANCE_CLOSE), 1);
    int status = -1;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    // Exit code 0 is reached only through WM_CLOSE, so this tells an orderly close from the time
    // limit.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(jx_plat_instance()->request("Kelmora Class", JX_INSTANCE_ALIVE), 0);
    EXPECT_EQ(jx_plat_instance()->acquire("Kelmora Class"), 1);
    close(report[0]);
    close(report[1]);
}

TEST_F(PlatInstance, LockWithoutWindowAnswersNotAliveAndDiesWithItsHolder) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t first = start_holder("Kelmora", report[1], 0);
    ASSERT_GT(first, 0);
    // The lock is held, so acquire gives 0, yet the requests below also give 0 because no window
    // is served: a held lock alone does not count as alive.
    EXPECT_EQ(jx_plat_instance()->acquire("Kelmora"), 0);
    EXPECT_EQ(jx_plat_instance()->request("Kelmora", JX_INSTANCE_ALIVE), 0);
    EXPECT_EQ(jx_plat_instance()->request("Kelmora", JX_INSTANCE_CLOSE), 0);
    // SIGKILL gives the child no chance to call release. The waitpid after it makes sure the
    // process is gone before the lock is tried again.
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    EXPECT_EQ(jx_plat_instance()->acquire("Kelmora"), 1);  // the kernel released it
    close(report[0]);
    close(report[1]);
}

// Slashes, spaces and "!" become underscores one for one, so "../../etc/x" gives six underscores
// before "etc_x". The dot in "v1.2" stays, while ".." becomes "__", and an empty name still gives
// a usable "_".
TEST_F(PlatInstance, UnsafeClassNamesStayInsideTheFolder) {
    struct CASE {
        const char *name, *safe;
    } cases[] = {
        {"Kelmora", "Kelmora"},
        {"../../etc/x", "______etc_x"},
        {"a/b", "a_b"},
        {"..", "__"},
        {"", "_"},
        {"Kel mora!", "Kel_mora_"},
        {"v1.2", "v1.2"},
    };
    for (const CASE &c : cases) {
        char out[64];
        jx_plat_instance_safe_name(c.name, out, sizeof out);
        EXPECT_STREQ(out, c.safe) << c.name;
    }
    EXPECT_EQ(jx_plat_instance()->acquire("../escape"), 1);
    struct stat st {};
    EXPECT_EQ(stat((dir_ + "/___escape.lock").c_str(), &st), 0);
}

// A runtime folder that is not a private folder of this user is refused and
// said as such (never taken for another copy); without XDG_RUNTIME_DIR the
// lock goes to the user's own cache folder, never the shared temporary one.
TEST_F(PlatInstance, RuntimeFolderRules) {
    const std::string base = temp_->path;
    mkdir((base + "/open").c_str(), 0755);
    // mkdir's mode is reduced by the umask; chmod sets exactly 755, which the expected message
    // quotes.
    chmod((base + "/open").c_str(), 0755);
    symlink(dir_.c_str(), (base + "/link").c_str());
    {
        FILE *f = std::fopen((base + "/file").c_str(), "w");
        if (f) std::fclose(f);
    }
    mkdir((base + "/theirs").c_str(), 0700);
    // Only root can give a folder to another user, so the cases with a foreign owner run only
    // then.
    const bool root = geteuid() == 0;
    if (root && chown((base + "/theirs").c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown";
    struct {
        const char *what;
        std::string folder;
        const char *said;
    } refused[] = {
        {"others may enter", base + "/open", "is not private (mode 755"},
        {"a symbolic link", base + "/link", "is a symbolic link"},
        {"not a folder", base + "/file", "is not a folder"},
        {"another user's", base + "/theirs", "belongs to user 65534"},
    };
    for (const auto &c : refused) {
        if (!root && std::string(c.what) == "another user's") continue;
        SCOPED_TRACE(c.what);
        setenv("XDG_RUNTIME_DIR", c.folder.c_str(), 1);
        // -1 means the folder was refused, as distinct from 0 for another copy holding the lock.
        EXPECT_EQ(jx_plat_instance()->acquire("Kelmora"), -1);
        const std::string why = jx_plat_instance()->failure();
        EXPECT_NE(why.find(c.folder), std::string::npos) << why;
        EXPECT_NE(why.find(c.said), std::string::npos) << why;
    }
    unsetenv("XDG_RUNTIME_DIR");
    setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    EXPECT_EQ(jx_plat_instance()->acquire("Kelmora"), 1) << jx_plat_instance()->failure();
    // A success clears the text left by the refusals above.
    EXPECT_STREQ(jx_plat_instance()->failure(), "");
    struct stat st {};
    ASSERT_EQ(lstat((base + "/cache/jx-runtime/Kelmora.lock").c_str(), &st), 0);
    ASSERT_EQ(lstat((base + "/cache/jx-runtime").c_str(), &st), 0);
    // The test did not create this folder, so acquire made it, and with access for its owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    jx_plat_instance()->release();
    // Made first by someone else: refused.
    if (root) {
        mkdir((base + "/cache2").c_str(), 0700);
        mkdir((base + "/cache2/jx-runtime").c_str(), 0700);
        if (chown((base + "/cache2/jx-runtime").c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown";
        setenv("XDG_CACHE_HOME", (base + "/cache2").c_str(), 1);
        EXPECT_EQ(jx_plat_instance()->acquire("Kelmora"), -1);
    }
    unsetenv("XDG_CACHE_HOME");
    const char *home = getenv("HOME");
    // Copied because the setenv below may invalidate the pointer that getenv returned.
    const std::string saved_home = home ? home : "";
    setenv("HOME", (base + "/home").c_str(), 1);
    mkdir((base + "/home").c_str(), 0700);
    EXPECT_EQ(jx_plat_instance()->acquire("Kelmora"), 1);
    EXPECT_EQ(lstat((base + "/home/.cache/jx-runtime/Kelmora.lock").c_str(), &st), 0);
    jx_plat_instance()->release();
    if (home) setenv("HOME", saved_home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
}

}  // namespace
