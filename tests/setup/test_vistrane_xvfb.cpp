// Vistrane as a player meets it, under a private Xvfb (1280 x 1024 x 24, one
// mode, no window manager) with temporary XDG folders: the game's settings
// bootstrap starts it from the game's folder and waits; xdotool chooses the
// second language and the mode and presses Enter; the settings file is
// checked whole. Its mode list is compared with xrandr's and its OpenGL probe
// with glxinfo's; with the OpenGL library made unloadable, Ok keeps the
// dialog open and Escape ends it without writing. A screenshot of the dialog
// is kept as build/tests/setup/vistrane_dialog.png for a person to look at.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <sstream>
#include <thread>

#include "engine/core/jx_error.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_string.h"
#include "setup_fixture.h"
#include "support/run_command.h"
#include "support/xvfb.h"

namespace {

std::string output_of(const std::string &command) {
    int status = 0;
    return jx_test_run_command(command, &status);
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

std::set<std::string> words_of(const std::string &text) {
    std::set<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.insert(w);
    return words;
}

class VistraneXvfb : public SetupTest {
protected:
    JX_XVFB x;
    fs::path game;
    std::string env;  // for shell commands: the display and the folders

    void SetUp() override {
        SetupTest::SetUp();
        for (const char *tool : {"Xvfb", "xdotool", "xrandr", "glxinfo", "import"})
            if (!jx_test_have(tool)) GTEST_SKIP() << tool << " not found";
        if (!start_server()) GTEST_SKIP() << "the X server did not start";
        game = root / "game";
        fs::create_directories(game);
        fs::copy_file(fs::path(JX_SOURCE_DIR) / "content/JXSetup.ini", game / "JXSetup.ini");
        fs::copy_file(fs::path(JX_GAME_DIR) / "Vistrane", game / "Vistrane");
        // GTK and Mesa keep what they keep until exit: the sanitizer build's
        // leak check is not for this child.
        setenv("DISPLAY", x.display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("JX_NO_MESSAGE_BOX", "1", 1);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        env = "cd '" + game.string() + "' && ";
    }
    virtual bool start_server() { return x.start("1280x1024x24"); }
    void TearDown() override {
        unsetenv("SDL_OPENGL_LIBRARY");
        SetupTest::TearDown();
    }

    // The dialog's window, waited for up to 60 seconds (GTK's start on a
    // machine busy with the other tests can take long); "" when it never came.
    std::string dialog_window() {
        for (int i = 0; i < 600; i++) {
            std::string id = output_of("xdotool search --name '^Kelmora$' 2>/dev/null | head -1");
            if (!id.empty()) return id.substr(0, id.find('\n'));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "";
    }
    void keys(const std::string &window, const std::string &keys) {
        ASSERT_EQ(std::system(("xdotool windowfocus --sync " + window + " && xdotool key --delay 150 " + keys).c_str()),
                  0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    fs::path settings() const { return user_folder("Kelmora") / "Kelmora.ini"; }
    // Vistrane in the game's folder, its standard error into stderr.txt.
    pid_t start_vistrane() {
        pid_t pid = fork();
        if (pid == 0) {
            int log = open((root / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(log, 2);
            if (chdir(game.c_str()) == 0) execl("./Vistrane", "Vistrane", (char *)nullptr);
            _exit(127);
        }
        return pid;
    }
};

// xrandr's modes at or above the description's 640 x 480, the current one
// marked; the screen's depth 24 is a 4-byte format, which both programs call 32.
std::set<std::string> xrandr_modes() {
    std::set<std::string> modes;
    for (const std::string &l : lines_of(output_of("xrandr 2>/dev/null"))) {
        unsigned w = 0, h = 0;
        if (l.size() > 3 && l[0] == ' ' && sscanf(l.c_str(), " %ux%u", &w, &h) == 2 && w >= 640 && h >= 480)
            modes.insert(std::to_string(w) + " x " + std::to_string(h) + " x 32" +
                         (l.find('*') != std::string::npos ? " *" : ""));
    }
    return modes;
}

TEST_F(VistraneXvfb, ItsModeListIsXrandrsAndItsRendererIsGlxinfos) {
    std::set<std::string> want = xrandr_modes();
    ASSERT_FALSE(want.empty());
    std::vector<std::string> listed = lines_of(output_of(env + "./Vistrane --list-modes"));
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), want);

    std::string mine = output_of(env + "./Vistrane --gl-info"), glx = output_of("glxinfo 2>/dev/null");
    auto after = [](const std::string &text, const std::string &label) {
        size_t at = text.find(label);
        if (at == std::string::npos) return std::string();
        at += label.size();
        return text.substr(at, text.find('\n', at) - at);
    };
    std::string renderer = after(mine, "renderer: ");
    EXPECT_EQ(renderer, after(glx, "OpenGL renderer string: "));
    EXPECT_NE(renderer.find("llvmpipe"), std::string::npos) << renderer;
    // The compatibility profile's list ("OpenGL extensions:", up to the next
    // blank line), the one the game's context has.
    size_t at = glx.find("\nOpenGL extensions:\n");
    ASSERT_NE(at, std::string::npos);
    at += strlen("\nOpenGL extensions:\n");
    std::string compat = glx.substr(at, glx.find("\n\n", at) - at);
    for (char &c : compat)
        if (c == ',') c = ' ';
    std::set<std::string> ours = words_of(after(mine, "extensions: "));
    EXPECT_EQ(ours, words_of(compat));
    EXPECT_TRUE(ours.count("GL_EXT_vertex_array"));
}

TEST_F(VistraneXvfb, StartedByTheGameChoosesALanguageAndAModeAndWritesTheSettings) {
    // The game's start-up: the file layer, then the settings bootstrap, which
    // finds no settings and no Default.ini, and runs the setup program in the
    // game's folder and waits for it.
    JX_MODULE_CONFIG module{0};
    JX_MEM_CONFIG mem{0, 0};
    JX_IO_CONFIG io{0, nullptr, "Kelmora.ini"};
    fs::current_path(game);
    jx_mem_init(&mem);
    jx_error_init(&module);
    jx_list_init(&module);
    jx_string_init(&module);
    ASSERT_EQ(jx_io_init(&io), 1);
    fflush(stderr);
    int saved_stderr = dup(2), log = open((root / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(log, 2);
    int result = -99;
    std::thread bootstrap([&result] { result = jx_io_ensure_settings("Kelmora.ini", "Kelmora"); });

    std::string window = dialog_window();
    bool shown = !window.empty();
    if (shown) {
        keys(window, "Down");      // the language list has the focus: French
        keys(window, "Tab Down");  // the resolution list: its only mode stays
        std::system(("import -window root '" JX_BINARY_DIR "/tests/setup/vistrane_dialog.png'"));
        keys(window, "Return");
    }
    for (int i = 0; i < 200 && result == -99; i++) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (result == -99 && shown) {  // a hang must not hang the suite
        std::string pid = output_of("xdotool getwindowpid " + window);
        if (atoi(pid.c_str()) > 0) kill(atoi(pid.c_str()), SIGKILL);
    }
    bootstrap.join();
    // Read before the memory manager's deinit adds its [System] statistics.
    std::string written = slurp(settings());
    dup2(saved_stderr, 2);
    close(saved_stderr);
    close(log);
    jx_io_deinit();
    jx_string_deinit();
    jx_list_deinit();
    jx_error_deinit();
    jx_mem_deinit();
    fs::current_path(root);

    ASSERT_TRUE(shown) << "the dialog never appeared";
    EXPECT_EQ(result, 0) << "the setup program's exit status";
    EXPECT_EQ(written,
              "[Display]\nResolution=1280x1024x32\nWindowPosition=0,32,1280,960\nFullPosition=0,32,1280,960\n"
              "FixTextureCoordinates=0\n\n[Application]\nLanguage=2\n");
    std::string said = slurp(root / "stderr.txt");
    EXPECT_NE(said.find("Vistrane: Réglage de l'affichage: Vos réglages sont enregistrés."), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(game / "write.txt"));
}

TEST_F(VistraneXvfb, WhileOpenGLCannotLoadOkStaysAndEscapeEndsWithoutWriting) {
    setenv("SDL_OPENGL_LIBRARY", "/nonexistent/libGL.so.1", 1);
    pid_t pid = start_vistrane();
    std::string window = dialog_window();
    int status = -1;
    if (!window.empty()) {
        keys(window, "Return");
        EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "Ok must leave the dialog open while the check fails";
        keys(window, "Escape");
    }
    int code = jx_test_wait_exit(pid, 10000);
    ASSERT_FALSE(window.empty()) << "the dialog never appeared";
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(fs::exists(settings()));
    std::string said = slurp(root / "stderr.txt");
    EXPECT_EQ(said,
              "Vistrane: OpenGL cannot be loaded: is a graphics driver installed?\n"
              "Vistrane: Nothing was changed.\n");
}

// The real message boxes (no JX_NO_MESSAGE_BOX): the error box comes over
// the dialog and takes Enter, and the closing box does too. Its screenshot is
// kept as build/tests/setup/vistrane_message.png.
TEST_F(VistraneXvfb, MessageBoxesAreShownAndAnswered) {
    unsetenv("JX_NO_MESSAGE_BOX");
    setenv("SDL_OPENGL_LIBRARY", "/nonexistent/libGL.so.1", 1);
    pid_t pid = start_vistrane();
    auto visible = [pid] {
        return lines_of(output_of("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null")).size();
    };
    std::string window = dialog_window();
    size_t with_box = 0, after_box = 0;
    if (!window.empty()) {
        size_t alone = visible();
        keys(window, "Return");  // Ok: the check fails, its box comes
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        with_box = visible() - alone;
        std::system("import -window root '" JX_BINARY_DIR "/tests/setup/vistrane_message.png'");
        std::system("xdotool key Return");  // the box has the keyboard
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        after_box = visible() - alone;
        keys(window, "Escape");  // ends without confirmation: "Nothing was changed."
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::system("xdotool key Return");
    }
    int code = jx_test_wait_exit(pid, 10000);
    ASSERT_FALSE(window.empty()) << "the dialog never appeared";
    EXPECT_EQ(with_box, 1u);
    EXPECT_EQ(after_box, 0u);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(fs::exists(settings()));
}

// Xorg's dummy driver offers several modes: the list is xrandr's, and the
// one chosen with the keyboard is the one written.
class VistraneXorg : public VistraneXvfb {
protected:
    bool start_server() override { return x.start_xorg_dummy(root.string()); }
};

TEST_F(VistraneXorg, SeveralModesAndTheChosenOneIsWritten) {
    std::set<std::string> want = xrandr_modes();
    std::vector<std::string> listed = lines_of(output_of(env + "./Vistrane --list-modes"));
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), want);
    ASSERT_GE(listed.size(), 3u);
    // From the current mode, as many steps down the list as 800 x 600 stands below it.
    auto at = [&listed](const std::string &label) {
        for (size_t i = 0; i < listed.size(); i++)
            if (listed[i].rfind(label, 0) == 0) return static_cast<int>(i);
        return -1;
    };
    int current = -1;
    for (size_t i = 0; i < listed.size(); i++)
        if (listed[i].find('*') != std::string::npos) current = static_cast<int>(i);
    int target = at("800 x 600 x 32");
    ASSERT_GE(current, 0);
    ASSERT_GT(target, current);

    pid_t pid = start_vistrane();
    std::string window = dialog_window();
    if (!window.empty()) {
        std::string downs;
        for (int i = current; i < target; i++) downs += " Down";
        keys(window, "Tab" + downs + " Tab Tab space Return");  // the mode, then the check box, then Ok
    }
    int code = jx_test_wait_exit(pid, 15000);
    ASSERT_FALSE(window.empty()) << "the dialog never appeared";
    EXPECT_EQ(code, 0) << slurp(root / "stderr.txt");
    EXPECT_EQ(slurp(settings()),
              "[Display]\nResolution=800x600x32\nWindowPosition=0,0,800,600\nFullPosition=0,0,800,600\n"
              "FixTextureCoordinates=1\n\n[Application]\nLanguage=1\n");
}

}  // namespace
