// Fixtures of the font suite: a temporary current folder with a "font"
// folder, the font module started on a fresh error registry, messages
// recorded, and font sheets drawn in code.
//
// A sheet has cells of `cell` x `cell` pixels; character k of row r (from 0)
// is a bar of width k + 2 from column 1, rows 1 to cell - 2, in colour
// 1 + k + 8 r (8 bpp) or that index's grey with alpha 255 (32 bpp).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/bitmap/jx_bitmap.h"
#include "engine/bitmap/jx_font.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"

struct SHEET {
    int cols, rows, cell, depth;
};

class FontTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;
    // Writes a file under the temporary folder ("font/x.fnt").
    void write(const std::string &name, const std::string &text);
    // Draws and saves a sheet as "font\<name>" (PCX at 8 bpp, TGA at 32).
    void sheet(const std::string &name, const SHEET &s);
    // The texts of the recorded reports (the first box of each report).
    std::vector<std::string> reports() const;
    JX_MODULE_CONFIG config{0};
    std::unique_ptr<JX_TEMP_DIR> dir;
    std::unique_ptr<JX_MESSAGE_RECORDER> boxes;
    JX_FONT font{};
};

// The colour value of sheet pixel (x, y) at 8 bpp: 0 or 1 + k + 8 r.
uint8_t sheet_pixel(const SHEET &s, int x, int y);
// A [Font Properties] block and one [File] section of type 1 with its rows.
std::string font_file(int version, int cell, const std::string &picture, const std::vector<std::string> &rows,
                      const std::string &extra_properties = "");
// The pixel bytes of a bitmap.
std::string bitmap_bytes(const JX_BITMAP &b);
