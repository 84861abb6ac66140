// Shared fixture of the level tests: a temporary folder to run in, a picture
// stand-in that knows names and sizes, a message recorder, and a map writer
// independent of the loader's codec.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"

struct FakePicture {
    const char *file;
    int width, height;
};

// The map file's bytes, written field by field at their offsets.
struct MapObject {
    int16_t type = 0;
    uint8_t flip_x = 0, flip_y = 0;
    double x = 0, y = 0, z = 0;
    int8_t colour = 0, light = 15;
    int16_t game_value0 = 0;  // stored, then refilled from the sprite
};
struct MapCell {
    int16_t tile = 0;
    int16_t floor[4] = {};
    int16_t ceiling[4] = {};
    int8_t colour = 0, light = 15;
};
struct MapFile {
    bool new_format = true;
    int32_t scale = 12;
    std::vector<MapObject> objects = {MapObject{}};  // object 0 included
    int16_t rows = 0, columns = 0;
    std::vector<MapCell> cells;          // rows x columns
    int16_t count_override = INT16_MIN;  // N written instead of objects.size() - 1
};
std::string map_bytes(const MapFile &map);

class LevelTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file under the temporary folder ("\" names become folders).
    void write_file(const std::string &name, const std::string &bytes);
    // Writes "level\test.def" (and "level\test.map" when given) and loads them.
    uint8_t load(const std::string &definition, const std::string *map = nullptr, int add_path_objects = 1);
    // Every message shown so far, joined by "\n".
    std::string messages() const;
    bool shown(const std::string &text) const;

    std::unique_ptr<JX_TEMP_DIR> dir_;  // the current folder during the test
};

// The pictures the stand-in knows (others fail to load).
extern std::vector<FakePicture> g_fake_pictures;
extern std::vector<std::string> g_loaded_files;  // file names asked for, in order
extern std::vector<std::string> g_background_files;
extern std::vector<uint32_t> g_deleted_textures;
extern int g_background_unloads;
extern std::vector<std::string> g_messages;
extern int g_close_requests;

// A regular expression matching the text literally.
std::string literal(const std::string &text);
// Installs the exit routine of death tests: it prints "definition open=N"
// to standard error before exiting with the fatal code.
void install_reporting_exit();
