// The committed fixtures of tests/pictures/data (made by make_fixtures.sh with
// netpbm, ImageMagick and PIL; also the fuzzers' seed corpus) decode to the
// pixels PIL gives for them.
#include <filesystem>

#include "engine/bitmap/jx_bit_file.h"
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
