// Level pictures on OpenGL: textures, transparency tables, the background,
// the colour codes and the editor's dot font.
//
// The world is drawn with textures that the game makes itself (not through
// the engine's 3D interface). Every OpenGL call goes through the world's
// seam (world_gl.h). The level loader reaches Load_Bitmap_Texture,
// Load_Background, Unload_Background and the texture deletion through the
// picture loader that Level_Pictures_OpenGL returns (level_pictures.h).
//
// Colour codes: code = (colour x 16 + light) x 256 + colour_code_base, with
// colour and light 0..15; Set_Light_Color turns a code into the current
// OpenGL colour. full_white_code is always drawn full white: 0 until a
// transparency file with more than 4 tables is loaded, then 3840 (colour 0,
// light 15).
//
// Files: "data\transp.tab" is an i8 N and N tables of 65,536 bytes (kept,
// drawn with by nothing); "data\font.dat" is exactly 224 glyphs of 7 row
// bytes, top row first, bits 4..0 the dots from left to right.
#pragma once
#include <cstdint>

#include "engine/bitmap/jx_bitmap.h"

inline constexpr int32_t TRANSPARENCY_TABLE_BYTES = 65536;
inline constexpr int EDITOR_FONT_GLYPHS = 224;
inline constexpr int EDITOR_GLYPH_ROWS = 7;
inline constexpr int EDITOR_FONT_FILE_BYTES = EDITOR_FONT_GLYPHS * EDITOR_GLYPH_ROWS;  // 1568
inline constexpr int EDITOR_CHAR_ADVANCE = 6;

extern int32_t colour_code_base;  // 0
extern int32_t full_white_code;
extern int8_t transparency_table_count;
extern uint8_t **transparency_tables;  // transparency_table_count entries, or NULL
extern JX_BITMAP background_bitmap;
extern uint8_t background_loaded;
extern uint8_t background_owned;
extern uint8_t *editor_font;          // 256 glyph slots of 7 bytes, or NULL
extern uint8_t editor_char_map[256];  // character (as an unsigned byte) -> glyph

// Makes an RGBA texture of the next powers of two from a picture file (its
// name is stored in *texture) and sets the loaded_* sizes; a name ending in
// "!" loses it and gets nearest-neighbour filtering. A picture that cannot be
// read, widened or converted shows the box "Can't load bitmap!" with the file
// name, sets the four sizes to 0 and returns 0 (*texture untouched).
int Load_Bitmap_Texture(uint32_t *texture, char *file_name, int option);

// Reads the tables; a file that cannot be opened or is shorter than its N
// tables is reported ("Cant open the transparency table %s") and ends the
// program, as does no memory ("Not enough memory for transparency tables").
// A negative N gives no tables.
void Load_Transparency_Tables(const char *file_name);
void Free_Transparency_Tables();

// Sets the OpenGL colour of a colour code with the given alpha; a code
// outside the codes leaves the colour as it is.
void Set_Light_Color(int32_t code, float alpha);

// The level background: read once per level (nothing while one is loaded),
// widened to the OpenGL viewport and drawn stretched over it.
void Load_Background(const char *file_name);
void Free_Background();
void Unload_Background();
void Draw_Background();

// The editor font: a file that cannot be opened or is not 1568 bytes long
// ends the program ("Cant open the file %s\n"), as does no memory ("Not
// enough RAM to load the font %s\n").
void Load_Editor_Font(const char *file_name);
void Free_Editor_Font();
// Draws a character's glyph as white points with its top-left dot at
// (x, y) in screen pixels; nothing for a blank, without a font, or where the
// glyph would not fit on the screen. colour and option have no effect.
void Draw_Editor_Char(char c, int32_t x, int32_t y, int32_t colour, int32_t option);
// Draws each character, 6 pixels apart.
void Draw_Editor_Text(const char *text, int32_t x, int32_t y, int32_t colour, int32_t option);
