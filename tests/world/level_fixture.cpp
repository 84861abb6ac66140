#include "level_fixture.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/core/jx_message.h"
#include "game/world/game_errors.h"
#include "game/world/level_load.h"
#include "game/world/level_pictures.h"
#include "game/world/world.h"

std::vector<FakePicture> g_fake_pictures;
std::vector<std::string> g_loaded_files;
std::vector<std::string> g_background_files;
std::vector<uint32_t> g_deleted_textures;
int g_background_unloads;
std::vector<std::string> g_messages;
int g_close_requests;

static uint32_t next_texture = 1;

// Smallest power of two not below v: 32 stays 32, 33 gives 64, and 0 or less gives 1.
static int power_of_two(int v) {
    int p = 1;
    while (p < v) {
        p *= 2;
    }
    return p;
}

static int fake_load_texture(uint32_t *texture, char *file_name, int) {
    size_t n = std::strlen(file_name);
    // A trailing '!' is cut from the caller's own buffer, so both the record and the lookup see
    // the bare name.
    if (n > 0 && file_name[n - 1] == '!') {
        file_name[n - 1] = '\0';
    }
    g_loaded_files.push_back(file_name);
    for (const FakePicture &p : g_fake_pictures) {
        if (std::strcmp(p.file, file_name) == 0) {
            *texture = next_texture++;
            loaded_image_width = p.width;
            loaded_image_height = p.height;
            loaded_texture_width = power_of_two(p.width);
            loaded_texture_height = power_of_two(p.height);
            return 1;
        }
    }
    return 0;
}

static void fake_load_background(const char *file) { g_background_files.push_back(file); }
static void fake_unload_background() { g_background_unloads++; }
static void fake_delete_texture(uint32_t texture) { g_deleted_textures.push_back(texture); }

static int record_message(const char *text, const char *, uint32_t) {
    g_messages.push_back(text);
    // Death tests match the child's standard error, since its g_messages is lost with the process.
    std::fprintf(stderr, "%s\n", text);
    return 1;
}

static void count_close_request() { g_close_requests++; }

// Low byte first; the string must already reach at + 1, as nothing here grows it.
static void put16(std::string &s, size_t at, int16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

static void put_double(std::string &s, size_t at, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; i++) {
        s[at + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
}

std::string map_bytes(const MapFile &map) {
    std::string out;
    // N leaves object 0 out: one object writes 0, and 998 objects write 997.
    const int16_t n =
        map.count_override != INT16_MIN ? map.count_override : static_cast<int16_t>(map.objects.size() - 1);
    // The new header is a marker, a four-byte scale and N; the old one is N alone, so scale is not
    // written.
    std::string head(map.new_format ? 8 : 2, '\0');
    if (map.new_format) {
        put16(head, 0, -1100);
        for (int i = 0; i < 4; i++) {
            head[2 + i] = static_cast<char>((static_cast<uint32_t>(map.scale) >> (8 * i)) & 0xFF);
        }
        put16(head, 6, n);
    } else {
        put16(head, 0, n);
    }
    out += head;
    for (const MapObject &o : map.objects) {
        std::string r(59, '\0');
        put16(r, 0, o.type);
        r[11] = static_cast<char>(o.flip_x);
        r[12] = static_cast<char>(o.flip_y);
        put16(r, 13, o.game_value0);
        put_double(r, 29, o.x);
        put_double(r, 37, o.y);
        put_double(r, 45, o.z);
        put16(r, 53, 77);
        r[57] = static_cast<char>(o.colour);
        r[58] = static_cast<char>(o.light);
        out += r;
    }
    std::string size(4, '\0');
    put16(size, 0, map.rows);
    put16(size, 2, map.columns);
    out += size;
    // The cells are not checked against rows x columns, so a test can write a file that disagrees
    // with itself.
    for (const MapCell &c : map.cells) {
        std::string r(22, '\0');
        put16(r, 0, c.tile);
        for (int i = 0; i < 4; i++) {
            put16(r, 4 + 2 * i, c.floor[i]);
            put16(r, 12 + 2 * i, c.ceiling[i]);
        }
        r[20] = static_cast<char>(c.colour);
        r[21] = static_cast<char>(c.light);
        out += r;
    }
    return out;
}

void LevelTest::SetUp() {
    dir_ = std::make_unique<JX_TEMP_DIR>(JX_TEMP_DIR_DEFAULT | JX_TEMP_DIR_CHDIR);
    g_fake_pictures.clear();
    g_loaded_files.clear();
    g_background_files.clear();
    g_deleted_textures.clear();
    g_background_unloads = 0;
    g_messages.clear();
    g_close_requests = 0;
    static const LEVEL_PICTURE_LOADER fake = {
        .load_texture = fake_load_texture,
        .load_background = fake_load_background,
        .unload_background = fake_unload_background,
        .delete_texture = fake_delete_texture,
    };
    Level_Pictures_Install(&fake);
    jx_message_set_handler(record_message);
    Show_Error_Set_Close_Request(count_close_request);
}

void LevelTest::TearDown() {
    Free_Level();
    Level_Pictures_Install(nullptr);
    jx_message_set_handler(nullptr);
    Show_Error_Set_Close_Request(nullptr);
    // These globals outlive a test, so fixed values here keep one definition's sizes from reaching
    // the next.
    world_columns = 100;
    world_rows = 100;
    cell_size = 12;
    floor_bitmap_size = 32;
    wall_bitmap_width = 32;
    wall_bitmap_height = 256;
    level_param_g = 10;
    level_param_h = 10;
    level_param_i = 100;
    background_scale_x = 150;
    background_scale_y = 150;
    dir_.reset();
}

void LevelTest::write_file(const std::string &name, const std::string &bytes) {
    std::string path = name;
    for (char &c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    // Makes the folder "level" for "level\test.map"; a folder that already exists is no error.
    std::filesystem::create_directories(std::filesystem::path(dir_->path) / std::filesystem::path(path).parent_path());
    ASSERT_TRUE(jx_test_write_file(dir_->path, path, bytes)) << path;
}

uint8_t LevelTest::load(const std::string &definition, const std::string *map, int add_path_objects) {
    write_file("level\\test.def", definition);
    if (map != nullptr) {
        write_file("level\\test.map", *map);
    }
    return Load_Level("level\\test.def", map != nullptr ? "level\\test.map" : nullptr, add_path_objects);
}

std::string LevelTest::messages() const {
    std::string all;
    for (const std::string &m : g_messages) {
        all += m + "\n";
    }
    return all;
}

bool LevelTest::shown(const std::string &text) const { return messages().find(text) != std::string::npos; }

// Puts every character but letters, digits and spaces in a bracket set of its own: '.' becomes
// [.]. A ']' may stand first in a set, but a '^' there would negate it, so a backslash goes before
// it.
std::string literal(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == ' ') {
            out += c;
        } else if (c == ']') {
            out += "[]]";
        } else if (c == '^') {
            out += "[\\^]";
        } else {
            out += '[';
            out += c;
            out += ']';
        }
    }
    return out;
}

static void reporting_exit(int code) {
    std::fprintf(stderr, "definition open=%d\n", Load_Level_Definition_Open());
    // _Exit runs no exit handlers and need not flush, so the line is pushed out first.
    std::fflush(stderr);
    std::_Exit(code);
}

// Call it inside the EXPECT_EXIT statement, so that the child alone gets this routine.
void install_reporting_exit() { Game_Set_Exit(reporting_exit); }
