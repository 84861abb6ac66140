// Shared by Vistrane's tests: a temporary folder made current, files in and
// out, and a fake host that records message boxes and plays a dialog.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "setup/setup_program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

// Supplies what surrounds the setup program in a test: byte-exact file access, a description text,
// a private folder and environment, and a host with scripted answers. A test fills in a FAKE_HOST,
// passes the result of host() to the program, then reads the recorded boxes and counters. The
// host's callbacks take no context argument, so they find their object through one static pointer;
// the latest host() call wins, and that object must live as long as the host is used. A file that
// cannot be opened reads as an empty string here, so existence needs its own check.
inline std::string slurp(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole file. Binary mode keeps CR LF pairs as given, and the parent folder must
// already exist because the stream does not create it.
inline void spit(const fs::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Lines joined with CR LF, as the content tools write them.
inline std::string crlf(std::initializer_list<const char *> lines) {
    // The last line gets its ending too, and an empty element becomes a blank line.
    std::string s;
    for (const char *l : lines) s += std::string(l) + "\r\n";
    return s;
}

// Holds its own copies of the strings, so a test can compare them after the program's buffers have
// gone.
struct RECORDED_BOX {
    SETUP_BOX kind;
    std::string caption, text;
};

// The fake system and windows of one test.
struct FAKE_HOST {
    // Served by index in this order; left empty, the first request already reports the end of the
    // list.
    std::vector<SETUP_MODE> modes;
    // When false, the desktop query returns 0 and leaves the caller's structure untouched.
    bool have_desktop = true;
    SETUP_MODE desktop{1024, 768, 32, 60, 0};
    SETUP_GL_INFO gl{true, true, "Fake Renderer 1.0", "GL_EXT_abgr GL_EXT_vertex_array GL_EXT_bgra"};
    int probes = 0;
    std::vector<RECORDED_BOX> boxes;
    // What the player does in the dialog; the default presses Ok.
    std::function<void(SETUP_STATE *)> play = [](SETUP_STATE *s) { setup_dialog_command(s, SETUP_COMMAND_OK); };
    // Counts dialog runs, so a test can tell a dialog that never opened from one that was closed
    // without changes.
    int dialogs = 0;

    SETUP_HOST host();
    static FAKE_HOST *current;
};

// Being inline, the definition can sit in a header that several test sources include.
inline FAKE_HOST *FAKE_HOST::current = nullptr;

inline SETUP_HOST FAKE_HOST::host() {
    current = this;
    // The returned host only points at this table and the next, so they are static and outlive the
    // call. Lambdas convert to plain function pointers only without captures, hence the use of
    // current inside them.
    static const SETUP_MODE_SOURCE modes_table = {
        .desktop =
            [](SETUP_MODE *out) {
                if (!current->have_desktop) return 0;
                *out = current->desktop;
                return 1;
            },
        .get =
            [](int32_t i, SETUP_MODE *out) {
                // The sign is tested before the cast to an unsigned type. With two modes, indexes
                // 0 and 1 succeed and 2 returns 0, which ends the enumeration.
                if (i < 0 || static_cast<size_t>(i) >= current->modes.size()) return 0;
                *out = current->modes[static_cast<size_t>(i)];
                return 1;
            },
    };
    static const SETUP_GL_PROBE probe_table = {
        .probe =
            [](SETUP_GL_INFO *out) {
                current->probes++;
                *out = current->gl;
            },
    };
    return SETUP_HOST{
        .modes = &modes_table,
        .probe = &probe_table,
        .message =
            [](SETUP_BOX kind, const char *caption, const char *text) {
                // A null caption is recorded as an empty string; the text has no such fallback and
                // must not be null.
                current->boxes.push_back(RECORDED_BOX{kind, caption ? caption : "", text});
            },
        .run_dialog =
            [](SETUP_STATE *s) {
                current->dialogs++;
                current->play(s);
                // The dialog always reports that it ran; what the player chose is carried by the
                // state that play changed.
                return 1;
            },
    };
}

// A temporary folder made current, with U3_APP_DATA_PATH unset and
// XDG_DATA_HOME pointed inside it.
class SetupTest : public ::testing::Test {
protected:
    // Declared first because root is initialised from it, and members are initialised in order of
    // declaration.
    JX_TEMP_DIR temp{JX_TEMP_DIR_XDG | JX_TEMP_DIR_RUNTIME | JX_TEMP_DIR_CHDIR};
    fs::path root = temp.path;
    std::string saved_u3;
    // Tells a variable that was unset from one that was set to an empty value.
    bool had_u3 = false;

    void SetUp() override {
        // The value is copied before the variable is removed, since the pointer from getenv need
        // not stay valid after that.
        if (const char *u3 = getenv("U3_APP_DATA_PATH")) had_u3 = true, saved_u3 = u3;
        unsetenv("U3_APP_DATA_PATH");
    }
    void TearDown() override {
        // Clears the file setting a test may have made, so that it does not carry over into the
        // next test.
        setup_files_use(nullptr);
        if (had_u3) setenv("U3_APP_DATA_PATH", saved_u3.c_str(), 1);
    }
    // Only builds the path under the temporary XDG_DATA_HOME; it does not create the folder.
    fs::path user_folder(const std::string &clean) const { return fs::path(temp.xdg_data) / "Tornvik" / clean; }
};

// A small description: two languages, one settings section.
inline std::string two_language_desc(const char *extra_application = "", const char *multi = "1") {
    // The counts must agree with the numbered keys below them: NumSection, NumLanguages and
    // NumKey. French leaves out Text_07 and Message_09, which English has, so tests can also meet
    // a partly translated language. The extra_application text lands at the end of the
    // [Application] section. The temporary string built from multi lives until the full expression
    // ends, by which time crlf has copied it.
    return crlf({"[Application]",
                 "Name=Kelmora",
                 "INIFile=Kelmora.ini",
                 "MinimumWidth=640",
                 "MinimumHeight=480",
                 "MinimumBPP=16",
                 "OptimalWidth=1024",
                 "OptimalHeight=768",
                 "OptimalBPP=32",
                 "NumSection=1",
                 "Section_01=Display",
                 extra_application,
                 "",
                 "[Languages]",
                 "NumLanguages=2",
                 "Default=1",
                 (std::string("MultiLanguages=") + multi).c_str(),
                 "Language_01=English",
                 "Included_01=1",
                 "Language_02=French",
                 "Included_02=1",
                 "",
                 "[English]",
                 "Name=English",
                 "Number=1",
                 "Text_07=Made for %dx%dx%d.",
                 "Message_07=Saved.",
                 "Message_08=Display Setup",
                 "Message_09=Nothing was changed.",
                 "",
                 "[French]",
                 "Name=Français",
                 "Number=2",
                 "Text_02=Choisissez la langue :",
                 "Message_07=Enregistré.",
                 "Message_08=Réglage",
                 "",
                 "[Display]",
                 "NumKey=4",
                 "Key_01=Resolution",
                 "Key_02=WindowPosition",
                 "Key_03=FullPosition",
                 "Key_04=FixTextureCoordinates",
                 "",
                 "[Display_hard]",
                 "Resolution=%dx%dx%d",
                 "WindowPosition=%d,%d,%d,%d",
                 "FullPosition=%d,%d,%d,%d",
                 "FixTextureCoordinates=%d"});
}
