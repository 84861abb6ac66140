// The world renderer: the tile world in perspective, straight through OpenGL.
//
// The camera has no rotation: it looks along -z, so the rows in front of it
// are those of smaller index. Draw_World is a painter's algorithm (depth
// testing stays off): rows from the farthest (view_depth rows ahead) to the
// camera's own, columns from the outside in, and within a cell the far wall,
// the floor (a flat quad or a sloped polygon), the ceiling, the cell's
// objects sorted by z, then the low-x, high-x and near walls that no
// neighbouring slab covers. Every screen position is computed on the CPU in
// whole pixels and sent as glVertex4f(gx w, gy w, w (d / 2560 - 1), w) with
// w = 0.0256 d (d the depth in world units), so that textures are
// interpolated in perspective. The near plane is at depth 5.
//
// Screen y of a height h at depth d: C - trunc((h - camera y) x focal_y / d),
// where C is screen_centre_y moved down by view_tilt_offset percent of
// screen_max_y while Draw_World runs. Screen x: screen_centre_x +
// trunc((x - camera x) x focal_x / d).
//
// Every index taken from level data (a tile, a bitmap, a sprite bitmap, an
// object of a cell list) is checked against its table; what is out of range
// is drawn as nothing. All OpenGL calls go through world_gl.h.
#pragma once
#include <cstdint>

// ---- Projection parameters ----
extern int32_t screen_max_x;     // 319: width - 1
extern int32_t screen_max_y;     // 199
extern int32_t screen_centre_x;  // 160
extern int32_t screen_centre_y;  // 100: the horizon
extern int32_t focal_x;          // 200
extern int32_t focal_y;          // 166
extern int32_t view_depth;       // 15: rows drawn in front of the camera's row
extern uint8_t draw_floors;      // 1
extern uint8_t draw_walls;       // 15
extern uint8_t editor_line_colour, editor_empty_line_colour, editor_text_colour;  // 15

// ---- Lighting (set by the game after each level load) ----
extern uint8_t cell_lighting;  // 1: the cells' colour and light apply; else white
extern uint8_t object_lighting;
extern int32_t rows_before_darkening;
extern double darkening_per_row;
extern int32_t view_tilt_offset;  // percent of screen_max_y the horizon moves down

inline constexpr int ROW_LENGTH_ENTRIES = 51;
inline constexpr int POLYGON_VERTEX_MAX = 45;  // what fits the 1000-byte buffer
inline constexpr double WORLD_NEAR_DEPTH = 5.0;

// One vertex of the polygon buffer: screen pixels, depth x 256 and texture
// coordinates in units of 1/16384.
struct POLYGON_VERTEX {
    int32_t x, y, depth, u, v;
};
struct POLYGON_BUFFER {
    int32_t count;
    int32_t reserved[20];
    POLYGON_VERTEX vertex[POLYGON_VERTEX_MAX];
};

extern int8_t *row_length_table;        // ROW_LENGTH_ENTRIES, or NULL
extern POLYGON_BUFFER *polygon_buffer;  // or NULL
extern int16_t current_bitmap;          // the bitmap_index entry the next surface binds

// Draws the world seen from the camera. Mode 0: the game's view; mode 1:
// the editor view (every visited cell, empty ones included, with the lines
// and numbers of the cell four rows ahead; a cell outside the world is drawn
// as an empty cell and never read). A non-finite camera draws nothing.
void Draw_World(double camera_x, double camera_y, double camera_z, uint8_t mode);
// Note the order: the largest y first.
void Set_3d_Viewport(int32_t max_y, int32_t max_x);
// Lighting off, darkening 1.0 after 8 rows, no tilt; allocates and fills the
// row-length table and the polygon buffer ("Not enough memory!" and the end
// of the program when either cannot be had). Again after every level load.
void Init_3d_Engine();
void Deinit_3d_Engine();

// Projects a point for the game's overlays; the caller keeps camera z - z
// positive.
void Project_Point(float x, float y, float z, float camera_x, float camera_y, float camera_z, float *gl_x, float *gl_y);
float Screen_To_Gl_X(float x);
float Screen_To_Gl_Y(float y);
float Fixed14_To_Float(int32_t v);
float Tex_V_To_Float(int32_t v);

// ---- Primitive drawers ----
// One flat floor or ceiling: near edge from x_near_left to x_near_right at
// y_near, far edge likewise at y_far; depths x 256; v as 16.16 of
// floor_bitmap_size texels. Binds current_bitmap.
void Draw_Floor_Quad(int32_t x_near_left, int32_t x_near_right, int32_t y_near, int32_t depth_near, int32_t x_far_left,
                     int32_t x_far_right, int32_t y_far, int32_t depth_far, int32_t v_far, int32_t v_near,
                     int32_t code);
// One wall between corner a and corner b of an edge: screen x, floor and
// ceiling y and depth of each; u from 0 at a to u_extent at b, v 0 at the
// floor and 1 at the ceiling. Binds current_bitmap.
void Draw_Wall_Quad(int32_t x_a, int32_t floor_y_a, int32_t ceiling_y_a, double depth_a, int32_t x_b, int32_t floor_y_b,
                    int32_t ceiling_y_b, double depth_b, float u_extent, int32_t code);
// The polygon in polygon_buffer, with current_bitmap's texture.
void Draw_Textured_Polygon(int32_t code);
// One object, cut to the clip window given relative to the camera (left and
// right in x, top and bottom in height) at the object's depth.
void Draw_Object_Sprite(int object, double camera_x, double camera_y, double camera_z, double clip_left,
                        double clip_right, double clip_top, double clip_bottom, int32_t code);
void Draw_Vertical_Line(int32_t x, int32_t colour);
void Draw_Horizontal_Line(int32_t y, int32_t x1, int32_t x2, int32_t colour);
