// A level read from the data pack on the engine's own heap, as the game
// reads it: entries are unscrambled, lines are split inside entries, and
// Free_Level leaves no block behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/jx_error.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_string.h"
#include "game/world/level_load.h"
#include "game/world/world.h"
#include "level_fixture.h"

namespace {

struct PackEntry {
    std::string name, data;
    uint8_t key;
};

void put32(std::string &s, uint32_t v) {
    for (int i = 0; i < 4; i++) {
        s.push_back(static_cast<char>(v >> (8 * i)));
    }
}

// The pack layout: scrambled entry data, the scrambled table, the trailer.
std::string pack_bytes(const std::vector<PackEntry> &entries) {
    const uint8_t table_key = 0x21;
    std::string data, table;
    for (const PackEntry &e : entries) {
        const uint32_t offset = static_cast<uint32_t>(data.size());
        for (char c : e.data) {
            data.push_back(static_cast<char>(c ^ e.key));
        }
        table += e.name + '\0' + e.name + '\0';
        put32(table, offset);
        put32(table, static_cast<uint32_t>(e.data.size()));
        put32(table, 0);
        table.push_back(static_cast<char>(e.key));
    }
    std::string pack = data;
    for (char c : table) {
        pack.push_back(static_cast<char>(c ^ table_key));
    }
    put32(pack, JX_IO_PACK_MAGIC);
    put32(pack, static_cast<uint32_t>(data.size()));
    put32(pack, static_cast<uint32_t>(entries.size()));
    pack.push_back(static_cast<char>(table_key));
    return pack;
}

using LevelPack = LevelTest;

TEST_F(LevelPack, LoadsFromTheDataPackOnTheEngineHeap) {
    // CR LF, CR alone and LF alone, and a line end on a block's last byte.
    const std::string def = "@a4\r@b3\n@d32\r\n@e32\r\n@f32\r\n#A=a\r^S=s\r\n%1=A,NULL,A!,A,A,A\n" +
                            std::string(255, ';') + "\r\n&2=S,5,6,1,0,0,0,0,0,0,0,9\r\n";
    MapFile map;
    MapObject o;
    o.type = 2;
    o.x = 30;
    o.z = 18;
    map.objects.push_back(o);
    map.rows = 3;
    map.columns = 4;
    map.cells.resize(12);
    map.cells[6].tile = 1;
    // Disk copies that must not be read: the pack comes first.
    write_file("level\\test.def", "@a1\r\n");
    write_file("resource.dat", pack_bytes({{"LEVEL\\TEST.DEF", def, 0x5A}, {"LEVEL\\TEST.MAP", map_bytes(map), 0xC3}}));

    JX_MEM_CONFIG heap = {0, 0};
    JX_MODULE_CONFIG modules = {0};
    JX_IO_CONFIG io = {0, "resource.dat", nullptr};
    ASSERT_EQ(jx_mem_init(&heap), 1);
    jx_error_init(&modules);
    jx_list_init(&modules);
    jx_string_init(&modules);
    ASSERT_EQ(jx_io_init(&io), 1);
    ASSERT_EQ(jx_io_pack_count(), 2u);

    ASSERT_EQ(Load_Level("level\\test.def", "level\\test.map", 1), 0) << messages();
    EXPECT_EQ(world_columns, 4);
    EXPECT_EQ(world_rows, 3);
    EXPECT_EQ(bitmap_count, 1);
    EXPECT_EQ(tiles[1].wall_low_x, 0);
    EXPECT_EQ(tiles[1].wall_flag[0], 1);
    EXPECT_EQ(sprites[2].game_value[7], 9);
    EXPECT_EQ(object_count, 1);
    EXPECT_EQ(objects[1].translucency, 1);
    EXPECT_EQ(world[6].tile, 1);
    EXPECT_EQ(tiles_obj_count[1 * 4 + 2], 1);  // 6 wide at x 30, z 18: row 1, columns 2 and 3
    EXPECT_EQ(tiles_obj_count[1 * 4 + 3], 1);
    Free_Level();

    jx_io_deinit();
    jx_string_deinit();
    jx_list_deinit();
    jx_error_deinit();
    EXPECT_EQ(jx_mem_deinit(), 1) << "blocks left on the engine heap after Free_Level";
    EXPECT_EQ(g_messages.size(), 0u) << messages();
}

}  // namespace
