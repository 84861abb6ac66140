/*
 * SetUp makes a temporary folder current, starts the error module and then the font module, and
 * TearDown takes them down again. Between the two, a test draws its pictures with sheet, describes
 * them with font_file and write, and loads the result into font. sheet and the tests' expected
 * pixels both come from sheet_pixel, so a change to that formula moves both sides together.
 * reports filters the recorded message boxes down to the texts the tests compare.
 */
#include "fonts/font_fixture.h"

#include <cstring>
#include <filesystem>

#include "engine/bitmap/jx_bit_file.h"
#include "engine/bitmap/jx_palette.h"
#include "engine/core/jx_error.h"
#include "engine/display_state/dsp_state.h"

void FontTest::SetUp() {
    dir = std::make_unique<JX_TEMP_DIR>(JX_TEMP_DIR_DEFAULT | JX_TEMP_DIR_CHDIR);
    std::filesystem::create_directory(dir->path + "/font");
    boxes = std::make_unique<JX_MESSAGE_RECORDER>();
    JX_MODULE_CONFIG error_config{0};
    static JX_MODULE_CONFIG kept;
    // The static copy is what jx_error_init gets, so the address it is given stays valid after
    // SetUp returns.
    kept = error_config;
    jx_error_init(&kept);
    // These display globals outlive a test; ScaledLayoutSpreadsTheRemainderAsWorkedOut points them
    // at its recorder, so both ends of the fixture reset them.
    jx_dsp_ready = 0;
    jx_dsp_copy_routine = jx_dsp_copy_transp_routine = nullptr;
    ASSERT_EQ(jx_font_init(&config), 1);
}

void FontTest::TearDown() {
    // Several tests have already freed the font by now, so this call must also cope with an
    // emptied one.
    jx_font_free(&font);
    jx_font_deinit();
    jx_dsp_ready = 0;
    jx_dsp_copy_routine = jx_dsp_copy_transp_routine = nullptr;
    boxes.reset();
    dir.reset();
}

void FontTest::write(const std::string &name, const std::string &text) {
    ASSERT_TRUE(jx_test_write_file(dir->path, name, text)) << name;
}

uint8_t sheet_pixel(const SHEET &s, int x, int y) {
    // With cell 8, pixel (10, 9) gives k = 1, r = 1, cx = 2, cy = 1; it lies in the bar and gets 1
    // + 1 + 8 = 10.
    int k = x / s.cell, r = y / s.cell, cx = x % s.cell, cy = y % s.cell;
    bool on = cx >= 1 && cx < 1 + k + 2 && cy >= 1 && cy <= s.cell - 2;
    return on ? static_cast<uint8_t>(1 + k + 8 * r) : 0;
}

void FontTest::sheet(const std::string &name, const SHEET &s) {
    JX_BITMAP b{};
    JX_RECT size{0, 0, static_cast<uint16_t>(s.cols * s.cell), static_cast<uint16_t>(s.rows * s.cell)};
    ASSERT_EQ(jx_bit_alloc(&b, &size, static_cast<uint8_t>(s.depth)), 1);
    for (int y = 0; y < b.h; y++)
        for (int x = 0; x < b.w; x++) {
            uint8_t v = sheet_pixel(s, x, y);
            if (s.depth == 8) {
                b.pixels[y * b.w + x] = v;
            } else {
                uint8_t *p = b.pixels + (static_cast<size_t>(y) * b.w + x) * 4;
                // expected_pixels repeats this factor of ten; indexes above 25 would wrap in the
                // byte.
                p[0] = p[1] = p[2] = static_cast<uint8_t>(v * 10);
                p[3] = v ? 255 : 0;
            }
        }
    if (s.depth == 8) {
        b.palette = jx_pal_alloc(nullptr, 256, JX_PAL_OPT_RGB | JX_PAL_OPT_GRAY);
        ASSERT_NE(b.palette, nullptr);
    }
    ASSERT_EQ(jx_bit_save(&b, ("font\\" + name).c_str(), nullptr, 0), 1) << name;
    jx_bit_free(&b);
}

std::vector<std::string> FontTest::reports() const {
    std::vector<std::string> out;
    for (const JX_RECORDED_MESSAGE &m : boxes->messages)
        if (m.text.rfind("In module", 0) == 0) out.push_back(m.text);
    return out;
}

std::string font_file(int version, int cell, const std::string &picture, const std::vector<std::string> &rows,
                      const std::string &extra_properties) {
    // Version 2 numbers its sections with six digits, other versions with three. extra_properties
    // lands inside the properties block and needs no final newline.
    std::string t = "[Font Properties]\nName=Test\nVersion=" + std::to_string(version) +
                    "\nWidth=" + std::to_string(cell) + "\nHeight=" + std::to_string(cell) + "\nNumFiles=1\n" +
                    extra_properties + "\n[" + (version == 2 ? "File000001" : "File001") + "]\nName=" + picture +
                    "\nType=1\nNumLines=" + std::to_string(rows.size()) + "\n";
    for (size_t r = 0; r < rows.size(); r++) {
        char key[32];
        std::snprintf(key, sizeof key, "Line%03d=", static_cast<int>(r + 1));
        t += key + rows[r] + "\n";
    }
    return t;
}

std::string bitmap_bytes(const JX_BITMAP &b) {
    if (!jx_bit_has_pixels(&b)) return "";
    return std::string(reinterpret_cast<const char *>(b.pixels), jx_bit_row_bytes(b.depth, b.w) * b.h);
}
