// Vistrane and the game meet only through the settings file, so the two
// independent implementations must agree: the same writes on the game's files
// give byte-identical files, the same product names give the same folder and
// settings path, and the same SDL formats the same bits per pixel.
#include <SDL.h>

#include "engine/core/jx_error.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_string.h"
#include "platform/plat_window.h"
#include "setup_fixture.h"
#include "support/folder_table.h"

namespace {

// The game's file layer started around each test, in a temporary tree.
class AgreementTest : public SetupTest {
protected:
    // These structures are members rather than locals of SetUp, so the addresses handed to the
    // init calls stay valid until the test object is destroyed, which is after TearDown.
    JX_MODULE_CONFIG module{0};
    JX_MEM_CONFIG mem{0, 0};
    JX_IO_CONFIG io{0, nullptr, "Kelmora.ini"};
    // The base class comes first, then the layers from memory up to the file layer. TearDown
    // undoes them in exactly the reverse order, so a layer added here needs its deinit at the
    // mirrored place there.
    void SetUp() override {
        SetupTest::SetUp();
        jx_mem_init(&mem);
        jx_error_init(&module);
        jx_list_init(&module);
        jx_string_init(&module);
        // A fatal failure here makes GoogleTest skip the test body, but TearDown still runs.
        ASSERT_EQ(jx_io_init(&io), 1);
    }
    void TearDown() override {
        jx_io_deinit();
        jx_string_deinit();
        jx_list_deinit();
        jx_error_deinit();
        jx_mem_deinit();
        SetupTest::TearDown();
    }
    // Works on a copy of the path and turns each "/" into a backslash, the form the game's
    // functions are given here: "/tmp/a/game.ini" becomes "\tmp\a\game.ini". Vistrane's functions
    // get the path unchanged, so both sides name one file in two spellings.
    static std::string game_form(const fs::path &p) {
        std::string s = p.string();
        for (char &c : s)
            if (c == '/') c = '\\';
        return s;
    }
};

TEST_F(AgreementTest, BothWritersGiveTheSameBytesOnTheGameFiles) {
    const std::string defaults = slurp(fs::path(JX_SOURCE_DIR) / "content/Default.ini");
    // An empty text would let the first case pass without having tried the real default settings.
    ASSERT_FALSE(defaults.empty());
    const std::pair<const char *, std::string> starts[] = {
        {"Default.ini", defaults},
        {"no file", ""},
        {"settings written before", "[Display]\nResolution=800x600x32\nFullscreen=1\n\n[Application]\nLanguage=3\n"},
        {"blank lines and CR LF", "\r\n[Sound]\r\nMusic=1\r\n\r\n\r\n[Display]\r\n\r\nResolution=1x1x1\r\n"},
    };
    // What Vistrane writes for 1280 x 800, then what the game's menus write.
    const std::array<const char *, 3> writes[] = {
        {"Display", "Resolution", "1280x800x32"},
        {"Display", "WindowPosition", "107,0,1066,800"},
        {"Display", "FullPosition", "107,0,1066,800"},
        {"Display", "FixTextureCoordinates", "1"},
        {"Application", "Language", "2"},
        {"Sound", "MusicVolume", "40"},
        {"Preferences", "Textured_Sky", "0"},
        {"Display", "Resolution", "1024x768x32"},
        {"System", "Statistics", "12 34"},
        {"Display", "Fullscreen", "0"},
    };
    // The ten writes accumulate on one pair of files per starting text, so later writes meet the
    // sections and keys the earlier ones left.
    for (const auto &[name, bytes] : starts) {
        SCOPED_TRACE(name);
        fs::path game = root / "game.ini", setup = root / "setup.ini";
        // Both files still hold the previous case's result; without the removal "no file" would
        // start from it.
        fs::remove(game);
        fs::remove(setup);
        // The name is compared as a std::string because two const char pointers would be compared
        // by address.
        if (name != std::string("no file")) spit(game, bytes), spit(setup, bytes);
        for (const auto &w : writes) {
            SCOPED_TRACE(std::string(w[0]) + " " + w[1]);
            ASSERT_EQ(jx_io_ini_write_string(w[0], w[1], w[2], game_form(game).c_str()), 1);
            ASSERT_EQ(setup_ini_write_string(w[0], w[1], w[2], setup.c_str()), 1);
            // Comparing after each write, not once at the end, makes the trace name the first
            // write on which the two differ.
            ASSERT_EQ(slurp(setup), slurp(game));
        }
        // And each reads back what the other wrote.
        char value[64];
        std::string mine;
        // The values are compared with each other and not with w[2]: Resolution is written twice,
        // so its first entry also reads back 1024x768x32, not 1280x800x32.
        for (const auto &w : writes) {
            jx_io_ini_get_string(w[0], w[1], value, 63, game_form(setup).c_str());
            setup_ini_read_string(w[0], w[1], &mine, game.c_str());
            EXPECT_EQ(mine, value);
        }
    }
    // Neither leaves a backup or a temporary file behind.
    for (auto &e : fs::directory_iterator(root))
        EXPECT_TRUE(e.path().extension() != ".bak" && e.path().extension() != ".new") << e.path();
}

TEST_F(AgreementTest, BothNameTheSameFolderAndSettingsFile) {
    for (const JX_FOLDER_NAME_CASE &c : JX_FOLDER_NAME_CASES) {
        SCOPED_TRACE(c.title);
        ASSERT_EQ(jx_io_init_user_folder("Kelmora.ini", c.title), 1);
        std::string folder, path;
        ASSERT_EQ(setup_user_folder(&folder, c.title), 1);
        EXPECT_EQ(game_form(folder), g_io_user_folder);
        // The table's folder is the independent answer; without it both programs could share one
        // mistake and still agree. Vistrane's folder text ends in "/".
        EXPECT_EQ(folder, user_folder(c.folder).string() + "/");
        ASSERT_EQ(setup_settings_path(&path, c.title, "Kelmora.ini"), 1);
        EXPECT_EQ(game_form(path), jx_io_get_settings_path());
    }
    // With U3_APP_DATA_PATH set, both take that folder instead.
    fs::create_directories(root / "u3");
    // The variable carries a trailing slash here, and the expected path further down still has a
    // single separator before the file name.
    setenv("U3_APP_DATA_PATH", (root / "u3/").c_str(), 1);
    jx_io_init_u3_folder();
    std::string path;
    ASSERT_EQ(setup_settings_path(&path, "Kelmora", "Kelmora.ini"), 1);
    EXPECT_EQ(game_form(path), jx_io_get_settings_path());
    EXPECT_EQ(path, (root / "u3" / "Kelmora.ini").string());
    // The environment belongs to the whole process, so the variable is cleared and the game's side
    // set up again before another test runs.
    unsetenv("U3_APP_DATA_PATH");
    jx_io_init_u3_folder();
}

TEST(SetupBpp, SameRuleAsTheGameForEverySdlFormat) {
    const uint32_t formats[] = {
        SDL_PIXELFORMAT_INDEX1LSB,   SDL_PIXELFORMAT_INDEX4MSB, SDL_PIXELFORMAT_INDEX8,   SDL_PIXELFORMAT_RGB332,
        SDL_PIXELFORMAT_RGB444,      SDL_PIXELFORMAT_RGB555,    SDL_PIXELFORMAT_BGR555,   SDL_PIXELFORMAT_ARGB4444,
        SDL_PIXELFORMAT_ARGB1555,    SDL_PIXELFORMAT_ABGR1555,  SDL_PIXELFORMAT_RGBA5551, SDL_PIXELFORMAT_BGRA5551,
        SDL_PIXELFORMAT_RGB565,      SDL_PIXELFORMAT_BGR565,    SDL_PIXELFORMAT_RGB24,    SDL_PIXELFORMAT_BGR24,
        SDL_PIXELFORMAT_RGB888,      SDL_PIXELFORMAT_BGR888,    SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGBA8888,
        SDL_PIXELFORMAT_ARGB2101010, SDL_PIXELFORMAT_UNKNOWN,
    };
    for (uint32_t f : formats) EXPECT_EQ(setup_bpp_of(f), jx_plat_format_bpp(f)) << SDL_GetPixelFormatName(f);
    // Fixed values back up the comparison above. RGB888 keeps 24 colour bits in a 4-byte pixel and
    // counts as 32, RGB24 is packed into 3 bytes and counts as 24, and RGB555 stays 15 although it
    // occupies 2 bytes.
    EXPECT_EQ(setup_bpp_of(SDL_PIXELFORMAT_RGB888), 32);
    EXPECT_EQ(setup_bpp_of(SDL_PIXELFORMAT_RGB24), 24);
    EXPECT_EQ(setup_bpp_of(SDL_PIXELFORMAT_RGB565), 16);
    EXPECT_EQ(setup_bpp_of(SDL_PIXELFORMAT_RGB555), 15);
    EXPECT_EQ(setup_bpp_of(SDL_PIXELFORMAT_INDEX8), 8);
}

}  // namespace
