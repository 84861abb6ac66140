// Per-user folder, U3 folder, write folders, existence tests, copies, starting
// programs and the settings bootstrap.
#include <sys/stat.h>

#include <cstring>

#include "files_fixture.h"
#include "platform/plat_system.h"
#include "support/folder_table.h"

namespace {

// Runs the file layer against real files in a test tree and checks where it reads, writes, copies
// and starts things. A test plants files and environment variables, calls start_io, and then
// brings in the per-user folder through jx_io_init_user_folder or jx_io_ensure_settings. The order
// matters, because the same bare name leads to the start folder before that call and to the
// per-user folder after it. Results are read back from the disk, from g_error_code, or from notes
// left by small shell scripts that stand in for the setup programs.
class FolderTest : public FilesTest {
protected:
    // A stand-in program: a shell script that notes its folder and exits.
    void make_program(const fs::path &path, int status) {
        // The folder is written with ">" and the name with ">>", so "ran" holds the folder of the
        // last program started while "which" collects the names in the order they ran. The name is
        // fixed when the script is made, and the status is what the caller should get back.
        write_bytes(path, "#!/bin/sh\npwd > \"" + (root / "ran").string() + "\"\necho " + path.filename().string() +
                              " >> \"" + (root / "which").string() + "\"\nexit " + std::to_string(status) + "\n");
        // A file fresh from write_bytes still needs the execute bit, or it is found but cannot
        // start, which RunProgramWaitsAndRestoresTheFolder checks on its own.
        fs::permissions(path, fs::perms::owner_all);
    }
    // The bootstrap test compares this with "" when no program may run, so a missing file has to
    // read as empty text.
    std::string which() { return read_bytes(root / "which"); }
};

TEST_F(FolderTest, TitleBecomesOneSafeFolderName) {
    // Shared with the setup program's rule: both must name the same folder.
    const auto &cases = JX_FOLDER_NAME_CASES;
    ASSERT_EQ(start_io(), 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        // The layer is started once and the folder set again for each title, so every call has to
        // replace the folder left by the one before.
        ASSERT_EQ(jx_io_init_user_folder("Kelmora.ini", c.title), 1);
        EXPECT_TRUE(fs::is_directory(user_folder(c.folder)));
        ASSERT_NE(g_io_user_folder, nullptr);
        // The global holds the engine form of the path with a closing backslash, so a bare file
        // name can be put straight behind it.
        EXPECT_EQ(std::string(g_io_user_folder), engine_path(user_folder(c.folder)) + "\\");
    }
    // Nothing was made beside the Tornvik folder.
    int entries = 0;
    // The comparison adds 1 for each entry with another name, so a title that got out of the
    // Tornvik folder into data_home would be counted here.
    for (auto &e : fs::directory_iterator(data_home)) entries += e.path().filename() != "Tornvik";
    EXPECT_EQ(entries, 0);
}

TEST_F(FolderTest, SettingsPathAndWriteFolders) {
    ASSERT_EQ(start_io(nullptr, "Kelmora.ini"), 1);
    const std::string start = engine_path(cwd) + "\\";
    char out[JX_IO_PATH_MAX];
    // Before the per-user folder exists: the bare name, written to the start folder.
    EXPECT_STREQ(jx_io_get_settings_path(), "Kelmora.ini");
    // Result 1 means that the buffer now holds the folder to put the bare name in.
    EXPECT_EQ(jx_io_get_write_folder("Warning.txt", out, sizeof out), 1);
    EXPECT_EQ(std::string(out), start);

    ASSERT_EQ(jx_io_init_user_folder("Kelmora.ini", "Kelmora"), 1);
    const std::string user = engine_path(user_folder("Kelmora")) + "\\";
    EXPECT_EQ(std::string(jx_io_get_settings_path()), user + "Kelmora.ini");
    EXPECT_EQ(jx_io_get_write_folder("Warning.txt", out, sizeof out), 1);
    EXPECT_EQ(std::string(out), user);
    // A name that already has a folder part gets result 0 and comes back unchanged, since the
    // choice of a write folder applies to bare names.
    EXPECT_EQ(jx_io_get_write_folder("data\\x.txt", out, sizeof out), 0);
    EXPECT_STREQ(out, "data\\x.txt");
    // Four bytes cannot hold the path, and the result is -1 with an emptied buffer rather than a
    // cut path that could name some other folder.
    EXPECT_EQ(jx_io_get_write_folder("Warning.txt", out, 4), -1);
    EXPECT_STREQ(out, "");

    // The path survives deinit for the modules stopped later.
    const std::string kept = jx_io_get_settings_path();
    stop_io();
    // Checked for null first because building a std::string from a null pointer is undefined. The
    // text was copied before stop_io, so the comparison does not depend on the old pointer.
    ASSERT_NE(jx_io_get_settings_path(), nullptr);
    EXPECT_EQ(std::string(jx_io_get_settings_path()), kept);
}

TEST_F(FolderTest, U3FolderTakesBareNames) {
    fs::create_directories(u3);
    // Must be set before start_io, as g_io_u3_folder is expected to be filled as soon as that
    // returns.
    setenv("U3_APP_DATA_PATH", u3.c_str(), 1);
    ASSERT_EQ(start_io(nullptr, "Kelmora.ini"), 1);
    ASSERT_NE(g_io_u3_folder, nullptr);
    EXPECT_EQ(std::string(g_io_u3_folder), engine_path(u3) + "\\");
    ASSERT_EQ(jx_io_init_user_folder("Kelmora.ini", "Kelmora"), 1);
    EXPECT_TRUE(fs::is_directory(user_folder("Kelmora")));  // still made
    // The U3 folder wins over the per-user folder even though both exist by now.
    EXPECT_EQ(std::string(jx_io_get_settings_path()), engine_path(u3) + "\\Kelmora.ini");
    char out[JX_IO_PATH_MAX];
    EXPECT_EQ(jx_io_get_write_folder("highscor.dat", out, sizeof out), 1);
    EXPECT_EQ(std::string(out), engine_path(u3) + "\\");
    // The same name with different contents goes into both folders, so the text read back shows
    // which one is searched first.
    write_bytes(u3 / "highscor.dat", "u3");
    write_bytes(user_folder("Kelmora") / "highscor.dat", "user");
    JX_FILE *f = jx_io_fopen("highscor.dat", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(slurp(f), "u3");
    jx_io_fclose(f);
    f = jx_io_fopen("new.dat", "wb");
    jx_io_fclose(f);
    EXPECT_TRUE(fs::exists(u3 / "new.dat"));
}

TEST_F(FolderTest, NameInThePackIsWrittenToTheStartFolder) {
    // The pack holds the name in capitals and the test asks in small letters, so the match has to
    // ignore case.
    write_bytes(cwd / "resource.dat", make_pack({{"HIGHSCOR.DAT", "HIGHSCOR.DAT", "packed", 0x55}}));
    ASSERT_EQ(start_io("resource.dat"), 1);
    ASSERT_EQ(jx_io_init_user_folder("Kelmora.ini", "Kelmora"), 1);
    char out[JX_IO_PATH_MAX];
    // The per-user folder is set, and a bare name such as Warning.txt would go there. Being in the
    // pack is what sends highscor.dat to the start folder instead.
    EXPECT_EQ(jx_io_get_write_folder("highscor.dat", out, sizeof out), 1);
    EXPECT_EQ(std::string(out), engine_path(cwd) + "\\");
}

TEST_F(FolderTest, UnsafeOrOverlongSettingsNamesAreUnavailable) {
    for (const char *name : {"..\\Kelmora.ini", "a/b.ini", "sub\\x.ini", "..", ""}) {
        SCOPED_TRACE(name);
        // A refused settings name does not stop the layer from starting; it leaves the settings
        // path null.
        ASSERT_EQ(start_io(nullptr, name), 1);
        EXPECT_EQ(jx_io_get_settings_path(), nullptr);
        // With a default file to copy from, the 0 below must come from the name and not from a
        // missing source.
        write_bytes(cwd / "Default.ini", "[S]\nK=1\n");
        EXPECT_EQ(jx_io_ensure_settings(name, "Kelmora"), 0);
        EXPECT_FALSE(fs::exists(root / "Kelmora.ini"));
        // This is one level above the per-user folder, where "..\Kelmora.ini" would end up if it
        // were simply appended to that folder.
        EXPECT_FALSE(fs::exists(data_home / "Tornvik" / "Kelmora.ini"));
        stop_io();
    }
    // A data folder too long for the settings path acts as no per-user folder.
    std::string deep = data_home.string();
    while (deep.size() < JX_IO_PATH_MAX - 40) deep += "/dddddddddddddddddddddddddddddddddddddddddddddddd";
    // The loop ends with at least JX_IO_PATH_MAX - 40 characters, so 100 more for the title go
    // past the limit however far the last step overshot.
    setenv("XDG_DATA_HOME", deep.c_str(), 1);
    ASSERT_EQ(start_io(nullptr, "Kelmora.ini"), 1);
    EXPECT_EQ(jx_io_init_user_folder("Kelmora.ini", std::string(100, 'T').c_str()), 0);
    EXPECT_EQ(g_io_user_folder, nullptr);
    // After the failure the settings path is the bare name again, just as it is before a per-user
    // folder is set.
    EXPECT_STREQ(jx_io_get_settings_path(), "Kelmora.ini");
}

TEST_F(FolderTest, ExistenceByWhere) {
    write_bytes(cwd / "resource.dat",
                make_pack({{"BOTH.TXT", "BOTH.TXT", "p", 0x55}, {"PACKED.TXT", "PACKED.TXT", "p", 0x56}}));
    ASSERT_EQ(start_io("resource.dat"), 1);
    ASSERT_EQ(jx_io_init_user_folder("Kelmora.ini", "Kelmora"), 1);
    write_bytes(user_folder("Kelmora") / "both.txt", "u");
    write_bytes(cwd / "loose.txt", "l");
    // The result is made of bits, 1 for the pack and 2 for the disk. A where of 1 stops at the
    // first hit, pack before disk: both.txt gives 1, and loose.txt, which is not in the pack,
    // gives 2. A where of 2 looks at the disk alone, so packed.txt gives 0. A where of 3 reports
    // both places, so both.txt gives 1 + 2 = 3.
    struct {
        const char *name;
        int where;
        int result;
    } cases[] = {
        {"both.txt", 3, 3},   {"both.txt", 1, 1},  {"both.txt", 2, 2},  {"packed.txt", 3, 1},
        {"packed.txt", 2, 0}, {"loose.txt", 1, 2}, {"loose.txt", 2, 2}, {"missing.txt", 3, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.where));
        // Cleared for each case so that a code left by an earlier one is not taken for a report of
        // this one.
        g_error_code = 0;
        EXPECT_EQ(jx_io_file_exists(c.name, c.where), c.result);
        EXPECT_EQ(g_error_code, 0);  // no report for a missing file
    }
    EXPECT_EQ(jx_io_file_exists(nullptr, 3), 0);
}

TEST_F(FolderTest, CopyReadsThePackAndNeverLeavesAHalfFile) {
    write_bytes(cwd / "resource.dat", make_pack({{"DATA\\HIGHSCOR.ORI", "X", "scores", 0x77}}));
    ASSERT_EQ(start_io("resource.dat"), 1);
    ASSERT_EQ(jx_io_init_user_folder("Kelmora.ini", "Kelmora"), 1);
    // The source is looked up in the pack without regard to case, while the bare target name goes
    // to the per-user folder.
    EXPECT_EQ(jx_io_copy_file("highscor.dat", "data\\highscor.ori", JX_IO_LOOKUP), 1);
    EXPECT_EQ(read_bytes(user_folder("Kelmora") / "highscor.dat"), "scores");  // unscrambled
    write_bytes(cwd / "empty.txt", "");
    EXPECT_EQ(jx_io_copy_file("empty.copy", "empty.txt", JX_IO_DISK), 1);
    // Needed beside the next check, because an empty file and a missing one both read as "".
    EXPECT_TRUE(fs::exists(user_folder("Kelmora") / "empty.copy"));
    EXPECT_EQ(read_bytes(user_folder("Kelmora") / "empty.copy"), "");
    for (int where : {JX_IO_DISK, JX_IO_LOOKUP, JX_IO_DISK | JX_IO_LOOKUP}) {
        SCOPED_TRACE(where);
        g_error_code = 0;
        EXPECT_EQ(jx_io_copy_file("x", "missing.txt", where), 0);
        EXPECT_EQ(g_error_code, 0);  // a missing source is an answer, not a report
        // Shows that the silence of the copy ends with it and does not carry over to ordinary
        // opens.
        EXPECT_EQ(jx_io_fopen("missing.txt", "rb"), nullptr);
        EXPECT_EQ(g_error_code, 1);  // the next open reports it again
    }
    // A where of 0 names no place to look, so even a file that exists is not copied.
    EXPECT_EQ(jx_io_copy_file("x", "empty.txt", 0), 0);
    EXPECT_EQ(jx_io_copy_file(nullptr, "empty.txt", 2), 0);

    jx_plat_files_use(jx_plat_files_fault());
    // The match also covers "highscor.dat.new", the name under which the new text is written
    // before it replaces the target.
    jx_plat_files_fault_arm(JX_FILE_OP_WRITE, "highscor.dat", 0, -1);
    EXPECT_EQ(jx_io_copy_file("highscor.dat", "empty.txt", JX_IO_DISK), 1);  // nothing to write
    write_bytes(cwd / "big.txt", "new scores");
    EXPECT_EQ(jx_io_copy_file("highscor.dat", "big.txt", JX_IO_DISK), 0);
    jx_plat_files_fault_reset();
    // The empty text comes from the copy of empty.txt, which succeeded and replaced "scores". The
    // failed copy of big.txt must leave that result alone, with neither part of "new scores" in
    // the target nor a ".new" file beside it.
    EXPECT_EQ(read_bytes(user_folder("Kelmora") / "highscor.dat"), "");
    EXPECT_FALSE(fs::exists(user_folder("Kelmora") / "highscor.dat.new"));
}

TEST_F(FolderTest, RunProgramWaitsAndRestoresTheFolder) {
    ASSERT_EQ(start_io(), 1);
    ASSERT_EQ(jx_io_init_user_folder("Kelmora.ini", "Kelmora"), 1);
    fs::create_directories(cwd / "bin");
    make_program(cwd / "bin" / "seven", 7);
    // The exit status of the program is the result, so 7 also proves that the call waited for it
    // to end.
    EXPECT_EQ(jx_io_run_program("bin\\seven"), 7);
    EXPECT_EQ(fs::current_path(), cwd);
    EXPECT_EQ(read_bytes(root / "ran"), (cwd / "bin").string() + "\n");  // ran in its folder
    EXPECT_EQ(jx_io_run_program("bin\\seven.exe"), 7);                   // ".exe" names it too
    // A program that is not found gives 0, unlike the -1 further down for one that is found but
    // cannot start.
    EXPECT_EQ(jx_io_run_program("missing.exe"), 0);
    EXPECT_EQ(jx_io_run_program(nullptr), 0);
    // A program found in the per-user folder is the one started.
    make_program(user_folder("Kelmora") / "Tool", 5);
    // "Tool" was made in the per-user folder alone, and the folder noted in "ran" confirms that it
    // also ran there.
    EXPECT_EQ(jx_io_run_program("Tool.exe"), 5);
    EXPECT_EQ(read_bytes(root / "ran"), user_folder("Kelmora").string() + "\n");
    // Not executable: found, but cannot start.
    write_bytes(cwd / "plain", "#!/bin/sh\nexit 0\n");
    fs::permissions(cwd / "plain", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(jx_io_run_program("plain"), -1);
    EXPECT_EQ(fs::current_path(), cwd);
}

TEST_F(FolderTest, SettingsBootstrapCases) {
    // Each row lists what the game folder holds and what must come of it. A Default.ini is copied
    // before any program is tried. Without it, JXSetup.ini leads to Vistrane and then to Vistrac,
    // and JXConfig.ini leads to Prelkin. The "nothing" row has a program but no such file, so the
    // program must stay unstarted.
    struct CASE {
        const char *what;
        std::vector<std::string> files;  // in the game folder
        std::vector<std::pair<std::string, int>> programs;
        bool settings_present;
        // 1 when settings were there or were copied, the exit status when a program ran, and 0
        // when there was nothing to use. The statuses 3, 4 and 6 keep these apart.
        int result;
        const char *started;
    } cases[] = {
        {"settings present", {"Default.ini", "JXSetup.ini"}, {{"Vistrane", 3}}, true, 1, ""},
        {"default copied", {"Default.ini", "JXSetup.ini"}, {{"Vistrane", 3}}, false, 1, ""},
        {"setup program fallback", {"JXSetup.ini"}, {{"Vistrac", 3}}, false, 3, "Vistrac\n"},
        {"setup program first", {"JXSetup.ini"}, {{"Vistrane", 4}, {"Vistrac", 3}}, false, 4, "Vistrane\n"},
        {"configuration tool", {"JXConfig.ini"}, {{"Prelkin", 6}}, false, 6, "Prelkin\n"},
        {"nothing", {}, {{"Vistrane", 3}}, false, 0, ""},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(cwd);
        fs::remove_all(data_home);
        fs::remove(root / "which");
        fs::create_directories(cwd);
        // The process was standing in the folder that was just removed, so it has to enter the new
        // one of the same name before relative names work again.
        fs::current_path(cwd);
        // Width is 640 here and 800 in settings that already exist, so the text read back tells a
        // copied file from a kept one.
        for (const std::string &f : c.files) write_bytes(cwd / f, "[Display]\nWidth=640\n");
        for (const auto &p : c.programs) make_program(cwd / p.first, p.second);
        fs::path settings = user_folder("Kelmora") / "Kelmora.ini";
        if (c.settings_present) write_bytes(settings, "[Display]\nWidth=800\n");
        ASSERT_EQ(start_io(nullptr, "Kelmora.ini"), 1);
        // No call to jx_io_init_user_folder comes first; the bootstrap sets up the per-user folder
        // itself.
        EXPECT_EQ(jx_io_ensure_settings("Kelmora.ini", "Kelmora"), c.result);
        EXPECT_EQ(fs::current_path(), cwd);
        EXPECT_EQ(which(), c.started);
        if (c.settings_present)
            EXPECT_EQ(read_bytes(settings), "[Display]\nWidth=800\n");
        else if (c.result == 1)
            EXPECT_EQ(read_bytes(settings), "[Display]\nWidth=640\n");
        else
            EXPECT_FALSE(fs::exists(settings));
        stop_io();
    }
}

// Settings that can be written nowhere are said once, on standard error and
// in the warning log, naming what was tried: the per-user folder could not be
// made (its parent is a file) and the game folder refuses the copy.
TEST_F(FolderTest, UnwritableSettingsAreSaidOnce) {
    // A plain file as the parent makes creating the folder fail for any user, even one whom
    // permissions would not stop.
    write_bytes(root / "not-a-folder", "x");
    setenv("XDG_DATA_HOME", (root / "not-a-folder").c_str(), 1);
    write_bytes(cwd / "Default.ini", "[Sound]\r\nMusic=1\r\n");
    jx_plat_system_fake_reset();
    // The fake system answers from its own variables, so the values set in the real environment
    // have to be given to it as well.
    jx_plat_system_fake_set_env("XDG_DATA_HOME", (root / "not-a-folder").c_str());
    jx_plat_system_fake_set_env("HOME", home.c_str());
    const JX_PLAT_SYSTEM *previous_system = jx_plat_system_use(jx_plat_system_fake());
    jx_plat_files_use(jx_plat_files_fault());
    // Any path containing Kelmora.ini now fails to open, which blocks the copy into the game
    // folder too.
    jx_plat_files_fault_arm(JX_FILE_OP_OPEN, "Kelmora.ini", 0, -1);
    ASSERT_EQ(start_io(nullptr, "Kelmora.ini"), 1);
    EXPECT_EQ(jx_io_ensure_settings("Kelmora.ini", "Kelmora"), 0);
    // A second failure on the same settings file, which must not bring the message up again.
    EXPECT_EQ(jx_io_ini_write_int("Display", "Fullscreen", 1, jx_io_get_settings_path()), 0);
    const std::string said = jx_plat_system_fake_stderr();
    jx_plat_system_use(previous_system);
    jx_plat_files_fault_reset();
    jx_plat_files_use(nullptr);
    const std::string tried = (root / "not-a-folder" / "Tornvik" / "Kelmora").string();
    EXPECT_NE(said.find("neither the per-user folder " + tried + " could be made nor " +
                        (cwd / "Kelmora.ini").string() + " written"),
              std::string::npos)
        << said;
    // The first and the last match are at the same place only if the words do not occur twice.
    EXPECT_EQ(said.find("cannot be written"), said.rfind("cannot be written")) << "said once: " << said;
    EXPECT_NE(read_bytes(cwd / "Warning.txt").find("Settings: The settings file cannot be written"), std::string::npos);
}

// The game and its tools run in the folder that holds them; names from the
// command line stay relative to the folder the user was in.
TEST_F(FolderTest, ProgramFolderBecomesTheCurrentFolder) {
    const fs::path game = root / "installed game";
    fs::create_directories(game);
    jx_plat_system_fake_reset();
    jx_plat_system_fake_set_program_folder(game.c_str());
    const JX_PLAT_SYSTEM *previous = jx_plat_system_use(jx_plat_system_fake());
    char user[JX_IO_PATH_MAX];
    // The folder the user was in is handed out before it is lost, in engine form with a closing
    // backslash, ready for jx_io_user_name.
    EXPECT_EQ(jx_io_enter_program_folder(user, sizeof user), 1);
    EXPECT_EQ(fs::current_path(), game);
    EXPECT_EQ(std::string(user), engine_path(cwd) + "\\");
    jx_plat_system_fake_set_program_folder(nullptr);  // unknown: nothing changes
    EXPECT_EQ(jx_io_enter_program_folder(user, sizeof user), 0);
    EXPECT_EQ(fs::current_path(), game);
    jx_plat_system_use(previous);
    struct {
        const char *name;
        std::string want;
    } names[] = {
        {"pic.png", "\\home\\me\\pic.png"},
        {"gfx/pic.png", "\\home\\me\\gfx\\pic.png"},
        {"/tmp/pic.png", "\\tmp\\pic.png"},
    };
    // Relative names are put behind the user's folder with their slashes turned, while
    // "/tmp/pic.png" is already absolute and ignores that folder.
    for (const auto &n : names) {
        char out[JX_IO_PATH_MAX];
        EXPECT_EQ(jx_io_user_name("\\home\\me\\", n.name, out, sizeof out), 1);
        EXPECT_EQ(std::string(out), n.want) << n.name;
    }
    char tiny[8];
    // The joined name takes 9 + 7 = 16 characters and a terminator, which 8 bytes cannot hold, so
    // the call fails.
    EXPECT_EQ(jx_io_user_name("\\home\\me\\", "pic.png", tiny, sizeof tiny), 0);
    fs::current_path(cwd);
}

TEST_F(FolderTest, StartUpOnAnEmptyHomeMakesTheFolderAndCopiesTheDefaults) {
    // Without this variable the data folder has to be found from HOME, as .local/share below it.
    unsetenv("XDG_DATA_HOME");
    write_bytes(cwd / "Default.ini", "[Sound]\r\nMusic=1\r\n");
    ASSERT_EQ(start_io(nullptr, "Kelmora.ini"), 1);
    EXPECT_EQ(jx_io_ensure_settings("Kelmora.ini", "Kelmora"), 1);
    const fs::path folder = home / ".local" / "share" / "Tornvik" / "Kelmora";
    EXPECT_EQ(read_bytes(folder / "Kelmora.ini"), "[Sound]\r\nMusic=1\r\n");
    int32_t music = 0;
    // The 1 returned is the length of the value text, not the value, which arrives in music.
    EXPECT_EQ(jx_io_ini_get_int("Sound", "Music", &music, jx_io_get_settings_path()), 1);
    EXPECT_EQ(music, 1);
}

TEST_F(FolderTest, DebugFlagDeletesTheOldWarningLog) {
    // Filled by hand because the leading 1 turns on debug mode, which this test is about. Setting
    // io_running tells the fixture that the layer is up, since start_io is bypassed.
    io = {1, nullptr, "Kelmora.ini"};
    io_running = true;
    ASSERT_EQ(jx_io_init(&io), 1);
    write_bytes(user_folder("Kelmora") / "Warning.txt", "old");
    write_bytes(cwd / "Warning.txt", "not ours");
    // The old log is deleted at this point, when the per-user folder becomes known, and the log in
    // the start folder stays.
    ASSERT_EQ(jx_io_init_user_folder("Kelmora.ini", "Kelmora"), 1);
    EXPECT_FALSE(fs::exists(user_folder("Kelmora") / "Warning.txt"));
    EXPECT_TRUE(fs::exists(cwd / "Warning.txt"));
    // The error module's deletion goes to the same folder through the file layer.
    write_bytes(user_folder("Kelmora") / "Warning.txt", "old");
    // The setter returns the previous remover, so setting null and then putting the old one back
    // is a way to read it.
    JX_ERROR_FILE_REMOVER remover = jx_error_set_file_remover(nullptr);
    jx_error_set_file_remover(remover);
    ASSERT_NE(remover, nullptr);
    EXPECT_EQ(remover("Warning.txt"), 1);
    EXPECT_FALSE(fs::exists(user_folder("Kelmora") / "Warning.txt"));
    EXPECT_TRUE(fs::exists(cwd / "Warning.txt"));
}

TEST_F(FolderTest, MemoryStatisticsGoToTheSettingsFile) {
    ASSERT_EQ(start_io(nullptr, "Kelmora.ini"), 1);
    // There is nothing to copy or start, hence 0, but the per-user folder and the settings path
    // are set up all the same.
    ASSERT_EQ(jx_io_ensure_settings("Kelmora.ini", "Kelmora"), 0);
    stop_io();
    // The memory manager stops after the file layer and writes [System].
    stop_modules();
    const std::string text = read_bytes(user_folder("Kelmora") / "Kelmora.ini");
    // The search may match at position 0 alone, so this asks whether the text starts with
    // [System]. That holds because the file is new and gets no empty line before its first
    // section.
    EXPECT_EQ(text.rfind("[System]\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nUsedHeap="), std::string::npos) << text;
    // The modules are started again so that the fixture finds them running as it left them.
    start_modules();
}

}  // namespace
