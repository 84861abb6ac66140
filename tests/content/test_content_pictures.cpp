// Every picture of the content loads through jx_bit_load, from the loose files
// and from the data pack alone, in the depth the game expects of its kind and
// with the pixels stored in the file (the content tools write unfiltered rows,
// so the inflated image data minus each row's filter byte is the picture).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/bitmap/jx_bit_file.h"
#include "engine/bitmap/jx_palette.h"
#include "engine/core/jx_io.h"
#include "support/message_recorder.h"
#include "content/content_files.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct PNG_FACTS {
    std::string name;  // game name
    int w = 0, h = 0, type = -1, palette_colours = 0;
    std::string rows;  // the stored pixel rows
};

std::string read_all(const fs::path &p) {
    std::string bytes;
    jx_test_read_file(p.string(), &bytes);
    return bytes;
}

uint32_t be32(const std::string &d, size_t at) {
    return (uint32_t)(uint8_t)d[at] << 24 | (uint32_t)(uint8_t)d[at + 1] << 16 | (uint32_t)(uint8_t)d[at + 2] << 8 |
           (uint32_t)(uint8_t)d[at + 3];
}

// The facts of one content picture, read from its chunks.
PNG_FACTS facts_of(const std::string &name) {
    std::string d = read_all(fs::path(JX_GAME_DIR) / jx_test_os_name(name));
    PNG_FACTS f;
    f.name = name;
    std::string idat;
    for (size_t at = 8; at + 12 <= d.size();) {
        uint32_t len = be32(d, at);
        std::string kind = d.substr(at + 4, 4);
        if (kind == "IHDR") {
            f.w = (int)be32(d, at + 8);
            f.h = (int)be32(d, at + 12);
            f.type = (uint8_t)d[at + 17];
        } else if (kind == "PLTE") {
            f.palette_colours = (int)len / 3;
        } else if (kind == "IDAT") {
            idat += d.substr(at + 8, len);
        }
        at += 12 + len;
    }
    int channels = f.type == 2 ? 3 : f.type == 6 ? 4 : 1;
    size_t stride = (size_t)f.w * channels;
    std::vector<Bytef> raw((stride + 1) * f.h);
    uLongf got = raw.size();
    EXPECT_EQ(uncompress(raw.data(), &got, (const Bytef *)idat.data(), idat.size()), Z_OK) << name;
    for (int y = 0; y < f.h; y++) {
        EXPECT_EQ(raw[y * (stride + 1)], 0) << name << ": the content tools write unfiltered rows";
        f.rows.append((const char *)raw.data() + y * (stride + 1) + 1, stride);
    }
    return f;
}

std::vector<PNG_FACTS> content_pictures() {
    std::vector<PNG_FACTS> out;
    std::istringstream list(read_all(fs::path(JX_GAME_DIR) / "content.lst"));
    for (std::string n; std::getline(list, n);)
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".png") == 0) out.push_back(facts_of(n));
    return out;
}

// Loads each picture with jx_bit_load (names in the game's form, through the
// file layer) and compares it with what the file stores.
void load_every_picture(const std::vector<PNG_FACTS> &pictures) {
    for (const PNG_FACTS &f : pictures) {
        SCOPED_TRACE(f.name);
        JX_BITMAP b{};
        ASSERT_EQ(jx_bit_load(&b, f.name.c_str(), JX_BIT_LOAD_PALETTE), 1);
        EXPECT_EQ(b.w, f.w);
        EXPECT_EQ(b.h, f.h);
        // 24-bit scenes and textures (magenta key), 32-bit sprites and engine
        // fonts (alpha 0 transparent), 8-bit palette pictures with their palette.
        int want_depth = f.type == 2 ? 24 : f.type == 6 ? 32 : 8;
        EXPECT_EQ(b.depth, want_depth);
        if (f.type == 3) {
            ASSERT_NE(b.palette, nullptr);
            EXPECT_EQ(b.palette->count, f.palette_colours);
        }
        ASSERT_NE(b.pixels, nullptr);
        EXPECT_EQ(std::memcmp(b.pixels, f.rows.data(), f.rows.size()), 0) << "pixels differ from the stored rows";
        jx_bit_free(&b);
    }
}

}  // namespace

TEST(ContentPictures, EveryPictureLoadsFromTheLooseFiles) {
    std::vector<PNG_FACTS> pictures = content_pictures();
    ASSERT_GT(pictures.size(), 100u);
    JX_MESSAGE_RECORDER boxes;
    with_loose_files([&] { load_every_picture(pictures); });
    EXPECT_TRUE(boxes.messages.empty());
}

TEST(ContentPictures, EveryPictureLoadsFromThePackAlone) {
    std::vector<PNG_FACTS> pictures = content_pictures();
    JX_MESSAGE_RECORDER boxes;
    with_pack_alone([&] { load_every_picture(pictures); });
    EXPECT_TRUE(boxes.messages.empty());
}
