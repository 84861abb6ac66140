// Every built level loads through Load_Level with no message: from the loose
// files of the game folder, and from the data pack alone. Pictures are opened
// through the file layer by a stand-in picture loader that reads their PNG
// header (the OpenGL one is installed by the game).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/jx_io.h"
#include "engine/core/jx_message.h"
#include "game/world/level_load.h"
#include "game/world/level_pictures.h"
#include "game/world/world.h"
#include "content/content_files.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The picture loader and message handler are plain functions with no object passed to them, so
// they report to the tests through these globals. A test clears the lists it checks before each
// load, so that what it finds there belongs to that level.
std::vector<std::string> g_messages;
std::vector<std::string> g_pictures;    // file names asked for
std::vector<std::string> g_unreadable;  // ... of which these did not open as PNG
uint32_t g_next_texture = 1;

// PNG stores its sizes high byte first: 00 00 02 80 gives 640. The casts come before the shifts
// because a byte of 0x80 or more, promoted to int, would not fit when shifted by 24.
uint32_t be32(const unsigned char *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// Returns 1 when the header was read and 0 otherwise. One trailing '!' is cut off in place, so
// file_name must be writable and the caller sees the shortened name too.
int header_load_texture(uint32_t *texture, char *file_name, int) {
    size_t n = std::strlen(file_name);
    if (n > 0 && file_name[n - 1] == '!') file_name[n - 1] = '\0';
    g_pictures.push_back(file_name);
    // Enough for the 8 byte signature, the chunk's length and type, and the width and height at
    // offsets 16 and 20.
    unsigned char head[24];
    JX_FILE *f = jx_io_fopen(file_name, "rb");
    size_t got = f ? jx_io_fread(head, 1, sizeof head, f) : 0;
    if (f) jx_io_fclose(f);
    // The length is tested first: a file that did not open leaves got at 0, and head is then never
    // looked at.
    if (got != sizeof head || std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) != 0 ||
        std::memcmp(head + 12, "IHDR", 4) != 0) {
        g_unreadable.push_back(file_name);
        return 0;
    }
    loaded_image_width = (int32_t)be32(head + 16);
    loaded_image_height = (int32_t)be32(head + 20);
    // The texture size is the picture size rounded up to a power of two: 640x480 gives 1024x512,
    // while 256 stays 256.
    int w = 1, h = 1;
    while (w < loaded_image_width) w *= 2;
    while (h < loaded_image_height) h *= 2;
    loaded_texture_width = w;
    loaded_texture_height = h;
    *texture = g_next_texture++;
    return 1;
}

std::vector<std::string> g_backgrounds;
void record_background(const char *file) { g_backgrounds.push_back(file); }
void no_unload() {}
void no_delete(uint32_t) {}

// Also prints the text, since a failed check quotes no more than the first message.
int record_message(const char *text, const char *, uint32_t) {
    g_messages.push_back(text);
    std::fprintf(stderr, "%s\n", text);
    return 1;
}

// Counts up from level1.map to the first gap: with levels 1, 2 and 4 it gives 2. It looks in
// JX_GAME_DIR, so the count does not depend on the current folder.
int level_count() {
    int n = 0;
    while (fs::exists(fs::path(JX_GAME_DIR) / "level" / ("level" + std::to_string(n + 1) + ".map"))) n++;
    return n;
}

int find_animation(const char *name) {
    int sb = Find_Sprite_Bitmap(name);
    if (sb < 0) return -1;
    return sprite_bitmap_index[sb].animation;
}

// Loads every level in the current folder and checks what the game rules need of it.
void load_every_level() {
    const int levels = level_count();
    // Without a minimum, a folder with no maps would skip the loop and pass.
    ASSERT_GE(levels, 6);
    for (int n = 1; n <= levels; n++) {
        SCOPED_TRACE("level " + std::to_string(n));
        std::string map = "level\\level" + std::to_string(n) + ".map";
        g_messages.clear();
        g_pictures.clear();
        g_unreadable.clear();
        // Success is 0 here, unlike the loader callbacks, which return 1. All the levels share one
        // .def file.
        ASSERT_EQ(Load_Level("level\\vandrel.def", map.c_str(), 1), 0);
        // The streamed part runs only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(g_messages.empty()) << g_messages.size() << " messages, the first: " << g_messages.front();
        EXPECT_TRUE(g_unreadable.empty())
            << g_unreadable.size() << " pictures not read, the first: " << g_unreadable.front();
        EXPECT_GT(g_pictures.size(), 100u);

        for (int s : {1, 2, 159, 170, 199, 294, 295, 296, 297, 298}) EXPECT_TRUE(sprites[s].defined) << "sprite " << s;
        // Ten sprites from each of 20, 50 and 180, but 66 from 200, which is 200 to 265.
        for (int lo : {20, 50, 180, 200})
            for (int s = lo; s < lo + (lo == 200 ? 66 : 10); s++) EXPECT_TRUE(sprites[s].defined) << "sprite " << s;
        // Steps through 60/61 up to 98/99. A pair with both sprites missing passes; half a pair
        // does not.
        for (int s = 60; s <= 99; s += 2)
            EXPECT_EQ(sprites[s].defined, sprites[s + 1].defined) << "enemies come in left/right pairs: " << s;
        for (int s = 180; s <= 189; s++)
            EXPECT_GT(sprites[s].game_value[0], 0) << "pop-up " << s << " shows its points";
        EXPECT_GE(Find_Bitmap("water_original"), 0);
        EXPECT_GE(Find_Bitmap("water_bitmap"), 0);
        struct {
            const char *name;
            int frames;
        } anims[] = {
            {"player_left", 20},       {"player_left_walking", 20}, {"player_right", 20}, {"player_right_walking", 20},
            {"player_enter_level", 1}, {"player_leave_level", 1},   {"player_die1", 9}};
        for (const auto &a : anims) {
            int k = find_animation(a.name);
            ASSERT_GE(k, 0) << a.name;
            // Asserted, not just expected, because k indexes the array in the checks that follow.
            ASSERT_LT(k, animated_bitmap_count) << a.name;
            EXPECT_GE(animated_bitmap_index[k].frame_count, a.frames) << a.name;
            EXPECT_EQ(animated_bitmap_index[k].kind, 1) << a.name;
        }
        int death = find_animation("player_die1");
        EXPECT_FALSE(animated_bitmap_index[death].ping_pong) << "the death must come to rest on its last frame";

        int starts = 0;
        // Each comparison adds 0 or 1, so starts counts the cells with a tile from 190 to 199.
        for (int c = 0; c < world_columns * world_rows; c++) starts += world[c].tile >= 190 && world[c].tile <= 199;
        EXPECT_EQ(starts, 1);
        int defeatable = 0;
        // Objects are numbered from 1 to object_count inclusive. The mask 6 accepts a value with
        // bit 1 or bit 2 set: 2, 4 and 7 count, 1 and 8 do not.
        for (int k = 1; k <= object_count; k++)
            if (objects[k].type >= 60 && objects[k].type <= 99 && (objects[k].game_value[3] & 6)) defeatable++;
        EXPECT_GT(defeatable, 0) << "a level ends when its enemies are gone";
        EXPECT_LE(object_count, 894);
        Free_Level();
    }
}

class ContentLevels : public testing::Test {
protected:
    void SetUp() override {
        // Static, so the table whose address is installed outlives SetUp.
        static const LEVEL_PICTURE_LOADER loader = {
            .load_texture = header_load_texture,
            .load_background = record_background,
            .unload_background = no_unload,
            .delete_texture = no_delete,
        };
        Level_Pictures_Install(&loader);
        previous_ = jx_message_set_handler(record_message);
    }
    // Puts back the handler that SetUp replaced, so tests that run later in the same program do
    // not report into these lists.
    void TearDown() override {
        Level_Pictures_Install(nullptr);
        jx_message_set_handler(previous_);
    }
    JX_MESSAGE_HANDLER previous_ = nullptr;
};

}  // namespace

TEST_F(ContentLevels, EveryLevelLoadsFromTheLooseFiles) {
    with_loose_files([this] { load_every_level(); });
}

TEST_F(ContentLevels, EveryLevelLoadsFromThePackAlone) {
    with_pack_alone([this] {
        EXPECT_GT(jx_io_pack_count(), 200u);
        load_every_level();
    });
}

// The background shows of the attract mode ("$" lines of data\demos.txt): the
// level of each loads, and its "@j" line names a background that is made.
TEST_F(ContentLevels, EveryBackgroundShowLoadsWithItsBackground) {
    // The names below are relative to the game folder, so the test moves there and returns to this
    // folder at its end.
    std::string here = fs::current_path();
    fs::current_path(JX_GAME_DIR);
    std::FILE *list = std::fopen("data/demos.txt", "rb");
    ASSERT_NE(list, nullptr);
    char line[1000];
    int shows = 0;
    while (std::fgets(line, sizeof line, list)) {
        if (line[0] != '$') continue;
        // The map name starts after the '$' and four more characters and runs to the line end, CR
        // or LF.
        std::string map = line + 5;
        map = map.substr(0, map.find_first_of("\r\n"));
        // Cut at the first dot: a map "level\a.map" is loaded with "level\a.def".
        std::string def = map.substr(0, map.find('.')) + ".def";
        SCOPED_TRACE(def);
        g_messages.clear();
        g_backgrounds.clear();
        ASSERT_EQ(Load_Level(def.c_str(), map.c_str(), 1), 0);
        EXPECT_TRUE(g_messages.empty());
        // Exactly one background per load; this also guards the [0] below.
        ASSERT_EQ(g_backgrounds.size(), 1u);
        std::string file = jx_test_os_name(g_backgrounds[0]);
        EXPECT_TRUE(fs::exists(file)) << file;
        EXPECT_TRUE(sprites[1].defined && sprites[2].defined && sprites[236].defined)
            << "the pools and captions need them";
        Free_Level();
        shows++;
    }
    std::fclose(list);
    // A list with no '$' line would otherwise pass with nothing checked.
    EXPECT_GT(shows, 0);
    fs::current_path(here);
}
