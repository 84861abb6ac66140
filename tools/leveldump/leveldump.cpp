// leveldump: prints what a level holds, for people who make levels.
//
//   leveldump [-C folder] [-q] definition-file [map-file]
//
// Loads the definition file and the map (names in the game's "\" form, or
// with "/"; relative to the folder given with -C, e.g. the game folder)
// through Load_Level, with pictures that only report their sizes, and prints
// the world's size, its counts and, unless -q, one character per cell:
//   .  empty cell        a-z A-Z 0-9  a tile (legend below the grid)
//   *  moving cell       @  an object stands here (over the tile)
// Errors of the level files are printed as the game would show them; the
// tool then exits with status 1 (as the game does). Pictures that cannot be
// read are listed and counted; they do not stop the load, but the tool ends
// with status 1 after its report, as it does for a map file that is missing.
// A usage error (an unknown option, no definition file) ends with status 2.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "engine/core/jx_io.h"
#include "engine/core/jx_message.h"
#include "game/world/level_load.h"
#include "game/world/level_pictures.h"
#include "game/world/world.h"
#include "picture_sizes.h"

static struct {
    uint32_t next_texture;
    int pictures_missing;
} dump;

static int power_of_two(int32_t v) {
    int32_t p = 1;
    while (p < v && p < (1 << 30)) {
        p *= 2;
    }
    return p;
}

static int size_only_texture(uint32_t *texture, char *file_name, int) {
    const size_t n = std::strlen(file_name);
    if (n > 0 && file_name[n - 1] == '!') {
        file_name[n - 1] = '\0';
    }
    int32_t w, h;
    if (!picture_size(file_name, &w, &h)) {
        std::fprintf(stderr, "leveldump: cannot read the picture %s\n", file_name);
        dump.pictures_missing++;
        return 0;
    }
    *texture = ++dump.next_texture;
    loaded_image_width = w;
    loaded_image_height = h;
    loaded_texture_width = power_of_two(w);
    loaded_texture_height = power_of_two(h);
    return 1;
}

static void no_background(const char *) {}
static void no_unload() {}
static void no_delete(uint32_t) {}

static int print_message(const char *text, const char *caption, uint32_t) {
    // The game's errors already start with "Error: " (their caption): once is enough.
    const std::string head = std::string(caption != nullptr ? caption : "Error") + ": ";
    if (std::strncmp(text, head.c_str(), head.size()) == 0) {
        std::fprintf(stderr, "leveldump: %s\n", text);
    } else {
        std::fprintf(stderr, "leveldump: %s%s\n", head.c_str(), text);
    }
    return IDOK;
}

static std::string engine_name(const char *name) {
    std::string s = name;
    for (char &c : s) {
        if (c == '/') {
            c = '\\';
        }
    }
    return s;
}

static int count_defined_tiles() {
    int n = 0;
    for (int i = 1; i < TILE_MAX; i++) {
        n += tiles[i].defined;
    }
    return n;
}

static int count_defined_sprites() {
    int n = 0;
    for (int i = 0; i < SPRITE_MAX; i++) {
        n += sprites[i].defined;
    }
    return n;
}

static void print_grid() {
    static const char symbols[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::map<int, char> legend;
    std::string grid(static_cast<size_t>(world_columns * world_rows), '.');
    for (int32_t i = 0; i < world_columns * world_rows; i++) {
        const int tile = world[i].tile;
        if (tile == 0) {
            continue;
        }
        if (legend.find(tile) == legend.end()) {
            const size_t k = legend.size();
            legend[tile] = k < sizeof symbols - 1 ? symbols[k] : '#';
        }
        grid[static_cast<size_t>(i)] = legend[tile];
    }
    for (int32_t i = 0; i < moving_cell_count; i++) {
        grid[static_cast<size_t>(mov_cell_index[i].z * world_columns + mov_cell_index[i].x)] = '*';
    }
    for (int i = 1; i <= object_count; i++) {
        if (objects[i].type >= 0 && World_Point_Inside(objects[i].x, objects[i].z)) {
            const int32_t c = World_Cell_Of(objects[i].x), r = World_Cell_Of(objects[i].z);
            grid[static_cast<size_t>(r * world_columns + c)] = '@';
        }
    }
    std::printf("Grid (row 0 first, column 0 on the left):\n");
    for (int32_t r = 0; r < world_rows; r++) {
        std::printf("  %.*s\n", static_cast<int>(world_columns), grid.data() + static_cast<size_t>(r) * world_columns);
    }
    std::printf("Legend: . empty  * moving cell  @ object");
    for (const auto &[tile, symbol] : legend) {
        std::printf("  %c tile %d", symbol, tile);
    }
    std::printf("\n");
}

static const char USAGE[] =
    "usage: leveldump [-C folder] [-q] definition-file [map-file]\n"
    "  prints what a level holds: its size, its counts and a grid of its cells\n"
    "  -C folder   read the files relative to this folder (e.g. the game folder)\n"
    "  -q          print the counts only, without the grid\n"
    "  exit status: 0 loaded, 1 a level error, a missing map file or missing pictures, 2 usage\n";

int main(int argc, char **argv) {
    const char *folder = nullptr;
    int quiet = 0;
    int arg = 1;
    for (; arg < argc && argv[arg][0] == '-'; arg++) {
        if (std::strcmp(argv[arg], "--help") == 0 || std::strcmp(argv[arg], "-h") == 0) {
            std::printf("%s", USAGE);
            return 0;
        } else if (std::strcmp(argv[arg], "-C") == 0 && arg + 1 < argc) {
            folder = argv[++arg];
        } else if (std::strcmp(argv[arg], "-q") == 0) {
            quiet = 1;
        } else {
            std::fprintf(stderr, "leveldump: unknown option %s\n%s", argv[arg], USAGE);
            return 2;
        }
    }
    if (arg >= argc || argc - arg > 2) {
        std::fprintf(stderr, "%s", USAGE);
        return 2;
    }
    if (folder != nullptr) {
        std::error_code error;
        std::filesystem::current_path(folder, error);
        if (error) {
            std::fprintf(stderr, "leveldump: cannot enter the folder %s\n", folder);
            return 2;
        }
    }
    const std::string definition = engine_name(argv[arg]);
    const std::string map = arg + 1 < argc ? engine_name(argv[arg + 1]) : std::string();

    jx_message_set_handler(print_message);
    static const LEVEL_PICTURE_LOADER sizes_only = {
        .load_texture = size_only_texture,
        .load_background = no_background,
        .unload_background = no_unload,
        .delete_texture = no_delete,
    };
    Level_Pictures_Install(&sizes_only);
    // The loader takes a map it cannot open for none; the tool says so.
    if (!map.empty()) {
        JX_FILE *file = jx_io_fopen(map.c_str(), "rb");
        if (file == nullptr) {
            std::fprintf(stderr, "leveldump: cannot open the map file %s\n", map.c_str());
            return 1;
        }
        jx_io_fclose(file);
    }
    if (Load_Level(definition.c_str(), map.empty() ? nullptr : map.c_str(), 1) != 0) {
        std::fprintf(stderr, "leveldump: Error opening the level file : %s\n", definition.c_str());
        return 1;
    }
    std::printf("Level: %s%s%s\n", definition.c_str(), map.empty() ? "" : " + ", map.c_str());
    std::printf("World: %d columns x %d rows, cell size %d\n", world_columns, world_rows, cell_size);
    std::printf("Bitmaps: %d\nSprite bitmaps: %d\nTiles: %d\nSprites: %d\nAnimations: %d\n", bitmap_count,
                sprite_bitmap_count, count_defined_tiles(), count_defined_sprites(), animated_bitmap_count);
    std::printf("Moving cells: %d\nPath objects: %d\nObjects: %d\n", moving_cell_count, animated_object_count,
                object_count);
    std::printf("Pictures missing: %d\n", dump.pictures_missing);
    if (!quiet) {
        print_grid();
    }
    Free_Level();
    return dump.pictures_missing > 0 ? 1 : 0;
}
