// The committed fixtures of tests/pictures/data (made by make_fixtures.sh with
// netpbm, ImageMagick and PIL; also the fuzzers' seed corpus) decode to the
// pixels PIL gives for them.
#include <filesystem>

#include "engine/bitmap/jx_bit_file.h"
#include "engine/bitmap/jx_palette.h"
#include "picture_fixture.h"

namespace {

class FixtureTest : public PicturesTest {};

TEST_F(FixtureTest, CommittedPicturesDecodeLikePil) {
    const std::filesystem::path data = std::filesystem::path(JX_SOURCE_DIR) / "tests/pictures/data";
    int seen = 0;
    for (const auto &entry : std::filesystem::directory_iterator(data)) {
        std::string ext = entry.path().extension().string();
        if (ext != ".pcx" && ext != ".tga" && ext != ".png") continue;
        std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        write_file(name, read_file(entry.path().string()));
        BYTES expected = read_file((data / entry.path().stem()).string() + ".rgb");
        JX_BITMAP b{};
        ASSERT_EQ(jx_bit_load(&b, name.c_str(), 1), 1);
        EXPECT_EQ(b.depth == 32 ? pixels_of(b) : rgb_of(b), expected) << "depth " << b.depth;
        jx_bit_free(&b);
        seen++;
    }
    EXPECT_GE(seen, 12);
    EXPECT_TRUE(messages().empty());
}

}  // namespace

#include "engine/core/jx_mem_debug.h"

namespace {

int allocations_seen, fail_at;
int fail_one(size_t) { return allocations_seen++ == fail_at ? 0 : 1; }

// Each allocation of a load fails in turn: the load gives 0 with the record
// cleared and nothing left behind (the sanitizer build sees any leak), until
// the load needs no more than it was given.
TEST_F(FixtureTest, EveryAllocationFailureIsCleanedUp) {
    const std::filesystem::path data = std::filesystem::path(JX_SOURCE_DIR) / "tests/pictures/data";
    for (const char *name : {"p8_7x5.pcx", "p4_7x5.pcx", "p24_7x5.pcx", "t1_4x3.tga", "t10_7x5.tga", "pal4_7x5.png",
                             "rgba_7x5.png", "grey_4x3.png", "j420_q90_33x19.jpg", "jgrey_q90_13x11.jpg"}) {
        SCOPED_TRACE(name);
        write_file(name, read_file((data / name).string()));
        int failures = 0;
        for (fail_at = 0; fail_at < 100; fail_at++) {
            allocations_seen = 0;
            jx_mem_debug_set_alloc_hook(fail_one);
            JX_BITMAP b{};
            int loaded = jx_bit_load(&b, name, 1);
            jx_mem_debug_set_alloc_hook(nullptr);
            if (loaded) {
                EXPECT_NE(b.pixels, nullptr);
                jx_bit_free(&b);
                break;
            }
            failures++;
            EXPECT_EQ(b.pixels, nullptr);
            EXPECT_EQ(b.palette, nullptr);
            jx_pal_grayscale_free_all();  // a grey palette made before a later failure
        }
        EXPECT_LT(fail_at, 100);
        EXPECT_GE(failures, 3);
    }
}

}  // namespace

#include <gmock/gmock.h>

#include "engine/core/jx_error.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_mem.h"
#include "engine/display_state/dsp_state.h"

namespace {

// On the engine heap, as the game loads them: PCX and TGA buffers carry their
// file's name under the debug flag, and every load leaves nothing behind.
TEST_F(FixtureTest, EngineHeapNamesAndLeaves) {
    static JX_MODULE_CONFIG flags = {0};
    static JX_MEM_CONFIG config = {0, 0x100000};
    jx_error_init(&flags);
    jx_list_init(&flags);
    ASSERT_EQ(jx_mem_init(&config), 1);
    jx_dsp_debug = 1;
    const std::filesystem::path data = std::filesystem::path(JX_SOURCE_DIR) / "tests/pictures/data";
    for (const auto &entry : std::filesystem::directory_iterator(data)) {
        std::string ext = entry.path().extension().string(), name = entry.path().filename().string();
        if (ext != ".pcx" && ext != ".tga" && ext != ".png") continue;
        SCOPED_TRACE(name);
        write_file(name, read_file(entry.path().string()));
        JX_BITMAP b{};
        ASSERT_EQ(jx_bit_load(&b, name.c_str(), 1), 1);
        if (ext != ".png") {
            EXPECT_STREQ(jx_mem_debug_name(b.pixels), name.c_str());
            if (b.palette) {
                EXPECT_THAT(jx_mem_debug_name(b.palette), ::testing::StartsWith(name));
            }
        }
        jx_bit_free(&b);
    }
    jx_pal_grayscale_destroy();
    EXPECT_EQ(jx_mem_deinit(), 1);  // nothing left over: buffers, palettes, file records, zlib's state
}

}  // namespace
