// Level pictures on OpenGL: textures, transparency tables, background,
// colour codes and the editor font.
#include "game/world/level_textures.h"

#include <bit>
#include <cstring>

#include "engine/bitmap/jx_bit_convert.h"
#include "engine/bitmap/jx_bit_file.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_message.h"
#include "engine/gl/gen_tex.h"
#include "engine/gl/gen_wrap.h"
#include "game/world/game_errors.h"
#include "game/world/level_pictures.h"
#include "game/world/world_gl.h"
#include "game/world/world_render.h"

// Turns picture files into OpenGL textures and keeps the level background, transparency tables,
// colour codes and editor font in globals. A texture picture is read, brought to powers of two and
// 32 bits per pixel, then uploaded, and its sizes are left in the loaded_* globals for the level
// loader. The background skips that path and is drawn as a bitmap over the viewport. A picture
// that cannot be loaded shows a box and the game goes on, while an unreadable table or font file
// ends the program.
int32_t colour_code_base;
int32_t full_white_code;
int8_t transparency_table_count;
uint8_t **transparency_tables;
JX_BITMAP background_bitmap;
uint8_t background_loaded;
uint8_t background_owned;
uint8_t *editor_font;
uint8_t editor_char_map[256];

// 32 bits per pixel with the key colour as alpha 0.
static constexpr uint8_t TEXTURE_CONVERT_OPTION = 0x60;
// The font file fills 224 of these slots and calloc leaves the other 32 blank, so a glyph number
// that fits a byte of editor_char_map stays inside the block.
static constexpr int EDITOR_FONT_SLOTS = 256;

// ---- Textures ----

static void forget_loaded_sizes() {
    loaded_image_width = loaded_image_height = 0;
    loaded_texture_width = loaded_texture_height = 0;
}

// Common way out for a picture that fails to load or convert. Clearing the sizes matters because
// they are globals: the refused picture would otherwise seem to have those of the one before it.
static int refuse_picture(JX_BITMAP *picture, const char *file_name) {
    jx_bit_free(picture);
    forget_loaded_sizes();
    jx_dsp_message(file_name, "Can't load bitmap!", MB_OK);
    return 0;
}

// Widens the picture to powers of two and brings it to 32 bpp; 0 when a step
// fails (the texture upload would otherwise read past a smaller buffer).
static int make_texture_picture(JX_BITMAP *picture) {
    // The caller has already turned away sizes of 0 or less, so the casts keep the value and
    // bit_ceil's result fits in 32 bits. A 100 x 60 picture gives 128 x 64; one of 256 x 256 stays
    // as it is.
    const uint32_t w = std::bit_ceil(static_cast<uint32_t>(picture->w));
    const uint32_t h = std::bit_ceil(static_cast<uint32_t>(picture->h));
    if (w > static_cast<uint32_t>(JX_BIT_MAX_SIZE) || h > static_cast<uint32_t>(JX_BIT_MAX_SIZE)) {
        return 0;
    }
    if (w != static_cast<uint32_t>(picture->w) || h != static_cast<uint32_t>(picture->h)) {
        const JX_RECT size{0, 0, static_cast<uint16_t>(w), static_cast<uint16_t>(h)};
        const JX_RECT whole{0, 0, static_cast<uint16_t>(picture->w), static_cast<uint16_t>(picture->h)};
        if (!jx_bit_resize(picture, &size, &whole)) {
            return 0;
        }
    }
    if (picture->depth != JX_BIT_BPP32 && !jx_bit_convert(picture, TEXTURE_CONVERT_OPTION)) {
        return 0;
    }
    return picture->depth == JX_BIT_BPP32 && jx_bit_has_pixels(picture);
}

int Load_Bitmap_Texture(uint32_t *texture, char *file_name, int option) {
    int nearest = 0;
    const size_t length = std::strlen(file_name);
    // The length test keeps an empty name from being read before its start. The mark must go
    // before the load, as it is not part of the file's name: "wall.bmp!" is opened, and shown in
    // the error box, as "wall.bmp".
    if (length > 0 && file_name[length - 1] == '!') {
        file_name[length - 1] = '\0';
        nearest = 1;
    }
    JX_BITMAP picture{};
    if (!jx_bit_load(&picture, file_name, static_cast<uint32_t>(option)) || picture.w <= 0 || picture.h <= 0) {
        return refuse_picture(&picture, file_name);
    }
    const int32_t image_width = picture.w, image_height = picture.h;
    if (!make_texture_picture(&picture)) {
        return refuse_picture(&picture, file_name);
    }
    const WORLD_GL *gl = World_GL();
    // Nothing writes to *texture before this point, which comes after the last step that can
    // refuse the picture; that is how a failure leaves the caller's value alone.
    gl->gen_textures(1, texture);
    gl->bind_texture(WGL_TEXTURE_2D, *texture);
    gl->tex_image_2d(WGL_TEXTURE_2D, 0, WGL_RGBA, picture.w, picture.h, 0, WGL_RGBA, WGL_UNSIGNED_BYTE, picture.pixels);
    // Only mipmap level 0 is uploaded, and OpenGL's default minifying filter expects mipmaps, so
    // without a plain filter the texture would count as incomplete.
    const int32_t filter = static_cast<int32_t>(nearest ? WGL_NEAREST : WGL_LINEAR);
    gl->tex_parameteri(WGL_TEXTURE_2D, WGL_TEXTURE_MIN_FILTER, filter);
    gl->tex_parameteri(WGL_TEXTURE_2D, WGL_TEXTURE_MAG_FILTER, filter);
    // The bind above went straight to OpenGL, so a binding remembered by the engine may no longer
    // hold.
    gen_tex_bind_cache_invalidate();
    loaded_image_width = image_width;
    loaded_image_height = image_height;
    loaded_texture_width = picture.w;
    loaded_texture_height = picture.h;
    jx_bit_free(&picture);
    return 1;
}

static void delete_level_texture(uint32_t texture) {
    if (texture != 0) {
        World_GL()->delete_textures(1, &texture);
        gen_tex_bind_cache_invalidate();
    }
}

static const LEVEL_PICTURE_LOADER opengl_pictures = {
    .load_texture = Load_Bitmap_Texture,
    .load_background = Load_Background,
    .unload_background = Unload_Background,
    .delete_texture = delete_level_texture,
};

const LEVEL_PICTURE_LOADER *Level_Pictures_OpenGL() { return &opengl_pictures; }

// ---- Transparency tables ----

[[noreturn]] static void transparency_unreadable(JX_FILE *file, const char *file_name) {
    if (file != nullptr) {
        jx_io_fclose(file);
    }
    Show_Error("Cant open the transparency table %s", file_name);
    Game_End_Program();
}

void Load_Transparency_Tables(const char *file_name) {
    Free_Transparency_Tables();
    JX_FILE *file = jx_io_fopen(file_name, "rb");
    int8_t count = 0;
    if (file == nullptr || jx_io_fread(&count, 1, 1, file) != 1) {
        transparency_unreadable(file, file_name);
    }
    if (count > 0) {
        transparency_tables = static_cast<uint8_t **>(jx_mem_calloc(static_cast<uint32_t>(count), sizeof(uint8_t *)));
        if (transparency_tables == nullptr) {
            jx_io_fclose(file);
            Show_Error("Not enough memory for transparency tables");
            Game_End_Program();
        }
        // Set before the tables are read. The pointer array is zero-filled, so
        // Free_Transparency_Tables can walk all of it even when only some tables were allocated.
        transparency_table_count = count;
    }
    for (int i = 0; i < count; i++) {
        transparency_tables[i] = static_cast<uint8_t *>(jx_mem_malloc(TRANSPARENCY_TABLE_BYTES));
        if (transparency_tables[i] == nullptr) {
            jx_io_fclose(file);
            Show_Error("Not enough memory for transparency tables");
            Game_End_Program();
        }
        if (jx_io_fread(transparency_tables[i], 1, TRANSPARENCY_TABLE_BYTES, file) != TRANSPARENCY_TABLE_BYTES) {
            transparency_unreadable(file, file_name);
        }
    }
    jx_io_fclose(file);
    if (count > 4) {
        full_white_code = colour_code_base + 3840;
    }
}

void Free_Transparency_Tables() {
    for (int i = 0; transparency_tables != nullptr && i < transparency_table_count; i++) {
        if (transparency_tables[i] != nullptr) {
            jx_mem_free(transparency_tables[i]);
        }
    }
    if (transparency_tables != nullptr) {
        jx_mem_free(transparency_tables);
    }
    transparency_tables = nullptr;
    transparency_table_count = 0;
}

// ---- Colour codes ----

// The share of L in red, green and blue of each of the 16 colours.
static constexpr float colour_rows[16][3] = {
    {1, 1, 1},       {1, 0, 0},       {0, 1, 0},       {0, 0, 1},    {1, 1, 0},    {1, 0, 1},    {0, 1, 1}, {1, 1, 1},
    {1, 0.5f, 0.5f}, {0.5f, 1, 0.5f}, {0.5f, 0.5f, 1}, {1, 1, 0.5f}, {1, 0.5f, 1}, {0.5f, 1, 1}, {0, 0, 0}, {0, 0, 0},
};

// Splits the code, less its base, into a row of colour_rows (d / 4096) and a brightness (d %
// 4096), then scales the row by the brightness. With base 0, code 6144 gives row 1 and 2048, so
// about 0.5 red and no green or blue.
void Set_Light_Color(int32_t code, float alpha) {
    const WORLD_GL *gl = World_GL();
    // Comes first because the formula below would dim this code: 3840 x 0.000244 is about 0.94,
    // not 1.
    if (code == full_white_code) {
        gl->color4f(1.0f, 1.0f, 1.0f, alpha);
        return;
    }
    // Widened to 64 bits so that the subtraction cannot overflow for extreme codes. The limit
    // 65536 is 16 rows of 4096, so the range test also bounds the row index.
    const int64_t d = int64_t{code} - colour_code_base;
    if (d < 0 || d >= 65536) {
        return;
    }
    const double light = static_cast<double>(d % 4096) * 0.0002440999960526824;
    const float *row = colour_rows[d / 4096];
    gl->color4f(static_cast<float>(light * row[0]), static_cast<float>(light * row[1]),
                static_cast<float>(light * row[2]), alpha);
}

// ---- Background ----

void Load_Background(const char *file_name) {
    if (background_loaded) {
        return;
    }
    JX_BITMAP picture{};
    if (!jx_bit_load(&picture, file_name, JX_BIT_LOAD_PALETTE)) {
        jx_bit_free(&picture);
        jx_dsp_message(file_name, "Can't load background bitmap!", MB_OK);
        return;
    }
    if (gen_wrap_viewport.w > 0 && gen_wrap_viewport.h > 0) {
        const JX_RECT size{0, 0, static_cast<uint16_t>(gen_wrap_viewport.w),
                           static_cast<uint16_t>(gen_wrap_viewport.h)};
        jx_bit_resize(&picture, &size, nullptr);  // a failure keeps the picture, drawn stretched
    }
    // The struct copy hands the pixels over to background_bitmap, so picture must not be freed
    // after this.
    background_bitmap = picture;
    background_loaded = 1;
    background_owned = 1;
}

// Leaves background_loaded alone: after this call by itself Load_Background still returns at once,
// until Unload_Background clears the flag.
void Free_Background() {
    if (background_owned) {
        jx_bit_free(&background_bitmap);
        background_bitmap = JX_BITMAP{};
        background_owned = 0;
    }
}

void Unload_Background() {
    Free_Background();
    background_loaded = 0;
}

void Draw_Background() {
    const JX_RECT view{0, 0, static_cast<uint16_t>(gen_wrap_viewport.w), static_cast<uint16_t>(gen_wrap_viewport.h)};
    const JX_RECT whole{0, 0, static_cast<uint16_t>(background_bitmap.w), static_cast<uint16_t>(background_bitmap.h)};
    gen_wrap_bit_put(&background_bitmap, &view, &whole, JX_BIT_COPY_SCALE);
}

// ---- Editor font ----

// Characters and their glyphs; the non-ASCII ones are code-page-437 codes.
static void build_editor_char_map() {
    // Characters without an entry keep 0, which is also the glyph of 'a'.
    std::memset(editor_char_map, 0, sizeof editor_char_map);
    for (int i = 0; i < 26; i++) {
        editor_char_map['a' + i] = static_cast<uint8_t>(i);
        editor_char_map['A' + i] = static_cast<uint8_t>(26 + i);
    }
    for (int i = 0; i < 10; i++) {
        editor_char_map['0' + i] = static_cast<uint8_t>(52 + i);
    }
    static constexpr uint8_t others[][2] = {
        {'.', 62}, {',', 63}, {';', 64}, {':', 65}, {168, 66}, {'?', 67}, {173, 68},
        {'!', 69}, {'(', 70}, {')', 71}, {164, 72}, {165, 73}, {160, 74}, {130, 75},
        {161, 76}, {162, 77}, {163, 78}, {'-', 79}, {'$', 80}, {'%', 81}, {'/', 82},
    };
    for (const auto &pair : others) {
        editor_char_map[pair[0]] = pair[1];
    }
}

void Load_Editor_Font(const char *file_name) {
    Free_Editor_Font();
    JX_FILE *file = jx_io_fopen(file_name, "rb");
    if (file == nullptr) {
        Show_Error("Cant open the file %s\n", file_name);
        Game_End_Program();
    }
    editor_font = static_cast<uint8_t *>(jx_mem_calloc(EDITOR_FONT_SLOTS * EDITOR_GLYPH_ROWS, 1));
    if (editor_font == nullptr) {
        jx_io_fclose(file);
        Show_Error("Not enough RAM to load the font %s\n", file_name);
        Game_End_Program();
    }
    // Exactly the glyph bytes: a short file (or a longer one) is not a font.
    const size_t read = jx_io_fread(editor_font, 1, EDITOR_FONT_FILE_BYTES, file);
    // The read alone cannot tell a longer file from an exact one, so one more byte is tried.
    const int more = jx_io_fgetc(file) != -1;
    jx_io_fclose(file);
    if (read != EDITOR_FONT_FILE_BYTES || more) {
        Free_Editor_Font();
        Show_Error("Cant open the file %s\n", file_name);
        Game_End_Program();
    }
    build_editor_char_map();
}

void Free_Editor_Font() {
    if (editor_font != nullptr) {
        jx_mem_free(editor_font);
        editor_font = nullptr;
    }
}

void Draw_Editor_Char(char c, int32_t x, int32_t y, int32_t, int32_t) {
    // Unsigned, so that codes from 128 up do not become negative indices into the map.
    const uint8_t code = static_cast<uint8_t>(c);
    // A glyph is 5 dots wide and 7 high, so the largest x let through puts its last column at
    // screen_max_x - 1, and likewise for the rows.
    if (code == ' ' || editor_font == nullptr || x < 0 || x > screen_max_x - 5 || y < 0 || y > screen_max_y - 7) {
        return;
    }
    const uint8_t *glyph = editor_font + editor_char_map[code] * EDITOR_GLYPH_ROWS;
    const WORLD_GL *gl = World_GL();
    // With an identity projection the dots can be given in OpenGL's -1..1 range. The pop restores
    // the old projection, but the matrix mode and the white colour stay set for whatever is drawn
    // next.
    gl->matrix_mode(WGL_PROJECTION);
    gl->push_matrix();
    gl->load_identity();
    gl->color4f(1.0f, 1.0f, 1.0f, 1.0f);
    gl->begin(WGL_POINTS);
    for (int r = 0; r < EDITOR_GLYPH_ROWS; r++) {
        for (int k = 0; k < 5; k++) {
            // Bit 4 is the leftmost dot: a row of 0x11 lights k = 0 and k = 4.
            if ((glyph[r] >> (4 - k)) & 1) {
                const float gx = Screen_To_Gl_X(static_cast<float>(x + k));
                const float gy = Screen_To_Gl_Y(static_cast<float>(y + r));
                if (gx > -1.0f && gx < 1.0f && gy > -1.0f && gy < 1.0f) {
                    gl->vertex3f(gx, gy, -1.0f);
                }
            }
        }
    }
    gl->end();
    gl->pop_matrix();
}

void Draw_Editor_Text(const char *text, int32_t x, int32_t y, int32_t colour, int32_t option) {
    // The position comes from the index, so a blank or off-screen character still takes up its 6
    // pixels; the third character starts at x + 12.
    for (size_t i = 0; text[i] != '\0'; i++) {
        Draw_Editor_Char(text[i], x + static_cast<int32_t>(i) * EDITOR_CHAR_ADVANCE, y, colour, option);
    }
}
