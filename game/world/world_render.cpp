// The world renderer: projection, the primitive drawers and Draw_World.
#include "game/world/world_render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/jx_mem.h"
#include "engine/gl/gen_tex.h"
#include "game/world/game_errors.h"
#include "game/world/level_textures.h"
#include "game/world/world.h"
#include "game/world/world_gl.h"

// Largest pixel coordinates, not sizes: 319 and 199 describe 320 by 200 pixels. The centre and
// focal values depend on them and are set together in Set_3d_Viewport.
int32_t screen_max_x = 319;
int32_t screen_max_y = 199;
int32_t screen_centre_x = 160;
int32_t screen_centre_y = 100;
int32_t focal_x = 200;
int32_t focal_y = 166;
// Number of rows drawn ahead of the camera's row; Draw_World adds the camera's own row to these.
int32_t view_depth = 15;
uint8_t draw_floors = 1;
uint8_t draw_walls = 15;
uint8_t editor_line_colour = 15, editor_empty_line_colour = 15, editor_text_colour = 15;

// While either switch is 0, the cells or objects it governs are drawn with full_white_code instead
// of a code from light_code.
uint8_t cell_lighting;
uint8_t object_lighting;
int32_t rows_before_darkening = 8;
double darkening_per_row = 1.0;
// Percentage of screen_max_y by which Draw_World moves the horizon for one frame; positive values
// move it down the screen.
int32_t view_tilt_offset;

// Indexed by the distance in rows from the camera: how many columns to each side Draw_World
// visits. Allocated and filled by Init_3d_Engine; while it is null, Draw_World draws nothing.
int8_t *row_length_table;
// Hands one sloped surface from fill_slope_polygon to Draw_Textured_Polygon. Each surface
// overwrites the one before it.
POLYGON_BUFFER *polygon_buffer;
// An input of the floor, wall and polygon drawers that is not among their parameters: set it
// before calling them. Sprites take their texture from the object instead.
int16_t current_bitmap;

// Rows and the cell whose numbers the editor view writes (rows ahead).
static constexpr int EDITOR_CURSOR_ROWS = 4;
// Vertical clip window of an object when nothing cuts it (relative heights).
static constexpr double OBJECT_CLIP_TOP = 999.0, OBJECT_CLIP_BOTTOM = -999.0;

// ---- Projection ----

void Set_3d_Viewport(int32_t max_y, int32_t max_x) {
    // The height comes first in the parameter list. The focal divisions are integer ones: max_x
    // 639 gives 319 * 200 / 160 = 398, and max_y 479 gives 239 * 166 / 100 = 396. The row length
    // table is not refilled here; it keeps the viewport that was set when Init_3d_Engine ran.
    screen_max_y = max_y;
    screen_max_x = max_x;
    screen_centre_x = (max_x + 1) / 2;
    screen_centre_y = (max_y + 1) / 2;
    focal_x = (max_x / 2) * 200 / 160;
    focal_y = (max_y / 2) * 166 / 100;
}

// Pixel 0 becomes -1 and pixel screen_max_x becomes 1.
float Screen_To_Gl_X(float x) { return 2.0f * x / static_cast<float>(screen_max_x) - 1.0f; }

// Negated because screen y grows downwards and GL y upwards: pixel 0 becomes 1, screen_max_y
// becomes -1.
float Screen_To_Gl_Y(float y) { return -(2.0f * y / static_cast<float>(screen_max_y) - 1.0f); }

// Fixed point with 14 fraction bits: 16384 is 1.0, one whole texture.
float Fixed14_To_Float(int32_t v) { return static_cast<float>(v) / 16384.0f; }

// v counts texels with 16 fraction bits, so dividing by the bitmap size as well gives a fraction
// of the texture. With a size of 64, 32 * 65536 gives 0.5.
float Tex_V_To_Float(int32_t v) {
    return static_cast<float>(static_cast<double>(v) / (static_cast<double>(floor_bitmap_size) * 65536.0));
}

// Whole pixels, kept inside a range where every later sum stays an int32
// (a camera far outside the world projects far off the screen, not into
// undefined conversions).
static int32_t pixels(double v) { return static_cast<int32_t>(std::clamp(std::trunc(v), -1.0e8, 1.0e8)); }

// dx is relative to the camera and depth must not be zero. With centre 160 and focal_x 200, a dx
// of 64 at depth 128 lands on 160 + 100 = 260.
static int32_t screen_x(double dx, double depth) { return screen_centre_x + pixels(dx * focal_x / depth); }

// Subtracts because heights grow upwards and pixels downwards. It reads screen_centre_y at each
// call, which is how the horizon shift made by Draw_World reaches everything drawn in the frame.
static int32_t screen_y(double dh, double depth) { return screen_centre_y - pixels(dh * focal_y / depth); }

// The camera looks towards lower z, so depth is camera_z - z. Nothing is clipped here: the caller
// has to pass a point with z below camera_z.
void Project_Point(float x, float y, float z, float camera_x, float camera_y, float camera_z, float *gl_x,
                   float *gl_y) {
    const double d = static_cast<double>(camera_z) - z;
    *gl_x = Screen_To_Gl_X(static_cast<float>(screen_x(static_cast<double>(x) - camera_x, d)));
    *gl_y = Screen_To_Gl_Y(static_cast<float>(screen_y(static_cast<double>(y) - camera_y, d)));
}

// ---- Engine tables ----

static void fill_row_length_table() {
    // For each row distance, looks for the largest k whose edge, k cells from the centre, still
    // projects inside the right half of the screen, and stores k + 2. With cells of 64, focal_x
    // 200 and screen_max_x 319, d = 5 gives about 38.8 pixels per cell; four cells (155) fit in
    // the 160 available, so the entry is 6. When no k fits, the entry stays 2. The largest value,
    // 102, fits an int8_t.
    for (int d = 0; d < ROW_LENGTH_ENTRIES; d++) {
        int entry = 2;
        for (int k = 100; k >= 1; k--) {
            // The added 10.0 keeps the divisor above zero for the camera's own row, d = 0.
            const double x = static_cast<double>(k) * cell_size * focal_x / (static_cast<double>(d) * cell_size + 10.0);
            if (x + static_cast<double>(screen_max_x / 2) < static_cast<double>(screen_max_x)) {
                entry = 2 + k;
                break;
            }
        }
        row_length_table[d] = static_cast<int8_t>(entry);
    }
}

// Puts the lighting and tilt settings back to their defaults, so a caller's own values must be set
// after this call. Buffers of an earlier call are released first, which makes repeated calls
// possible without leaking them.
void Init_3d_Engine() {
    cell_lighting = 0;
    object_lighting = 0;
    darkening_per_row = 1.0;
    rows_before_darkening = 8;
    view_tilt_offset = 0;
    Deinit_3d_Engine();
    polygon_buffer = static_cast<POLYGON_BUFFER *>(jx_mem_calloc(1, sizeof(POLYGON_BUFFER)));
    row_length_table = static_cast<int8_t *>(jx_mem_calloc(ROW_LENGTH_ENTRIES, 1));
    if (polygon_buffer == nullptr || row_length_table == nullptr) {
        Show_Error("Not enough memory!");
        Game_End_Program();
    }
    // Uses focal_x and screen_max_x as they stand now, so the viewport has to be set before this
    // point.
    fill_row_length_table();
}

// The pointers are cleared after freeing, so a second call does nothing, Draw_World returns at
// once and sloped surfaces are skipped until the next Init_3d_Engine.
void Deinit_3d_Engine() {
    if (polygon_buffer != nullptr) {
        jx_mem_free(polygon_buffer);
        polygon_buffer = nullptr;
    }
    if (row_length_table != nullptr) {
        jx_mem_free(row_length_table);
        row_length_table = nullptr;
    }
}

// ---- Primitive drawers ----

static uint32_t bitmap_texture(int32_t bitmap) {
    // A bitmap number outside the table gives texture name 0, GL's default texture, rather than a
    // read past the table.
    if (bitmap_index == nullptr || bitmap < 0 || bitmap >= bitmap_count) {
        return 0;
    }
    return bitmap_index[bitmap].texture;
}

// A vertex at screen (x, y) and depth d in world units, in the form that
// gives perspective-correct texturing.
static void world_vertex(const WORLD_GL *gl, int32_t x, int32_t y, double d) {
    // GL divides x, y and z by w. Multiplying them by w first keeps the vertex on its pixel, while
    // a w proportional to depth makes GL interpolate the texture in perspective. A depth of 256
    // gives w = 6.5536 and z = -0.9; z reaches 1 at depth 5120.
    const float w = static_cast<float>(0.0256 * d);
    const float z = static_cast<float>(d / 2560.0 - 1.0);
    gl->vertex4f(Screen_To_Gl_X(static_cast<float>(x)) * w, Screen_To_Gl_Y(static_cast<float>(y)) * w, w * z, w);
}

// The same for a depth given x 256 (floors and polygons).
static void fixed_vertex(const WORLD_GL *gl, int32_t x, int32_t y, int32_t depth256) {
    // Must stay on the same scale as world_vertex, or floors and walls would not agree in depth:
    // 0.0001 * 256 is 0.0256 and 655360 / 256 is 2560.
    const float w = static_cast<float>(0.0001 * depth256);
    const float z = static_cast<float>(depth256 / 655360.0 - 1.0);
    gl->vertex4f(Screen_To_Gl_X(static_cast<float>(x)) * w, Screen_To_Gl_Y(static_cast<float>(y)) * w, w * z, w);
}

// Shared set-up for the textured drawers: alpha blending over what is already there. Each caller
// switches texturing off again after its last vertex.
static void begin_textured(const WORLD_GL *gl, uint32_t texture) {
    gl->bind_texture(WGL_TEXTURE_2D, texture);
    gl->enable(WGL_TEXTURE_2D);
    gl->enable(WGL_BLEND);
    gl->blend_func(WGL_SRC_ALPHA, WGL_ONE_MINUS_SRC_ALPHA);
}

// Draws current_bitmap on a quad whose near and far edges are horizontal on the screen. Depths are
// world units times 256 and v values are texels times 65536. The vertices go round the outline:
// near-left, far-left, far-right, near-right.
void Draw_Floor_Quad(int32_t x_near_left, int32_t x_near_right, int32_t y_near, int32_t depth_near, int32_t x_far_left,
                     int32_t x_far_right, int32_t y_far, int32_t depth_far, int32_t v_far, int32_t v_near,
                     int32_t code) {
    const WORLD_GL *gl = World_GL();
    begin_textured(gl, bitmap_texture(current_bitmap));
    Set_Light_Color(code, 1.0f);
    const float vf = Tex_V_To_Float(v_far), vn = Tex_V_To_Float(v_near);
    gl->begin(WGL_POLYGON);
    gl->tex_coord2f(0.0f, vn);
    fixed_vertex(gl, x_near_left, y_near, depth_near);
    gl->tex_coord2f(0.0f, vf);
    fixed_vertex(gl, x_far_left, y_far, depth_far);
    gl->tex_coord2f(1.0f, vf);
    fixed_vertex(gl, x_far_right, y_far, depth_far);
    gl->tex_coord2f(1.0f, vn);
    fixed_vertex(gl, x_near_right, y_near, depth_near);
    gl->end();
    gl->disable(WGL_TEXTURE_2D);
}

// Draws current_bitmap between two upright edges, a and b. The texture runs from u = 0 at a to
// u_extent at b, and from v = 0 at the floor to 1 at the ceiling. Depths are plain world units
// here, unlike in Draw_Floor_Quad.
void Draw_Wall_Quad(int32_t x_a, int32_t floor_y_a, int32_t ceiling_y_a, double depth_a, int32_t x_b, int32_t floor_y_b,
                    int32_t ceiling_y_b, double depth_b, float u_extent, int32_t code) {
    const WORLD_GL *gl = World_GL();
    begin_textured(gl, bitmap_texture(current_bitmap));
    Set_Light_Color(code, 1.0f);
    gl->begin(WGL_POLYGON);
    gl->tex_coord2f(0.0f, 0.0f);
    world_vertex(gl, x_a, floor_y_a, depth_a);
    gl->tex_coord2f(0.0f, 1.0f);
    world_vertex(gl, x_a, ceiling_y_a, depth_a);
    gl->tex_coord2f(u_extent, 1.0f);
    world_vertex(gl, x_b, ceiling_y_b, depth_b);
    gl->tex_coord2f(u_extent, 0.0f);
    world_vertex(gl, x_b, floor_y_b, depth_b);
    gl->end();
    gl->disable(WGL_TEXTURE_2D);
    gl->disable(WGL_BLEND);
}

void Draw_Textured_Polygon(int32_t code) {
    const POLYGON_BUFFER *p = polygon_buffer;
    // Fewer than three vertices make no surface, and a count above POLYGON_VERTEX_MAX would read
    // past the vertex array.
    if (p == nullptr || p->count < 3 || p->count > POLYGON_VERTEX_MAX) {
        return;
    }
    // Each flag survives only if every vertex lies beyond that same screen edge. A polygon with
    // one vertex above and another below may cross the screen and is still drawn.
    int above = 1, below = 1;
    for (int i = 0; i < p->count; i++) {
        above = above && p->vertex[i].y < 0;
        below = below && p->vertex[i].y > screen_max_y;
    }
    if (above || below) {
        return;
    }
    const WORLD_GL *gl = World_GL();
    begin_textured(gl, bitmap_texture(current_bitmap));
    Set_Light_Color(code, 1.0f);
    gl->begin(WGL_POLYGON);
    for (int i = 0; i < p->count; i++) {
        const POLYGON_VERTEX &v = p->vertex[i];
        gl->tex_coord2f(Fixed14_To_Float(v.u), Fixed14_To_Float(v.v));
        fixed_vertex(gl, v.x, v.y, v.depth);
    }
    gl->end();
    gl->disable(WGL_TEXTURE_2D);
}

// A live object, or the sprite text's scratch object (which lies past the
// live ones).
static int valid_object(int object) {
    // Objects are numbered from 1, so 0 is refused. The OBJECT_MAX test applies to the scratch
    // object and to a large object_count alike.
    return objects != nullptr && ((object >= 1 && object <= object_count) || object == OBJECT_SCRATCH) &&
           object < OBJECT_MAX;
}

// The flag is separate from the result because a texture name of 0 does not by itself mean that
// the sprite number was out of range.
static uint32_t sprite_texture(int32_t sprite_bitmap, int *valid) {
    *valid = sprite_bitmap_index != nullptr && sprite_bitmap >= 0 && sprite_bitmap < sprite_bitmap_count;
    return *valid ? sprite_bitmap_index[sprite_bitmap].texture : 0;
}

// Draws the part of an object that lies inside a clip window. The window is given in world units
// relative to the camera and is projected at the object's own depth, so it lines up with the
// sprite whatever the distance.
void Draw_Object_Sprite(int object, double camera_x, double camera_y, double camera_z, double clip_left,
                        double clip_right, double clip_top, double clip_bottom, int32_t code) {
    if (!valid_object(object)) {
        return;
    }
    const WORLD_OBJECT *o = &objects[object];
    const double d = camera_z - o->z;
    // Written as a negated comparison so that a NaN depth is refused too; d < WORLD_NEAR_DEPTH
    // would let it through to the divisions below.
    if (!(d >= WORLD_NEAR_DEPTH)) {
        return;
    }
    int has_picture = 0;
    const uint32_t texture = sprite_texture(o->sprite_bitmap, &has_picture);
    if (!has_picture) {
        return;
    }
    // Size shrinks with depth: a height of 64 at depth 128 with focal_y 166 gives 83 pixels.
    const int32_t h = pixels(o->height * focal_y / d);
    const int32_t w = pixels(o->width * focal_x / d);
    // The object's x is the middle of the sprite and its y is the bottom edge, so half the width
    // is taken off the left and the whole height off the top.
    const int32_t left = screen_x(o->x - camera_x, d) - w / 2;
    const int32_t top = screen_y(o->y - camera_y, d) - h;
    const int32_t right = left + w, bottom = top + h;
    // Intersects the projected window with the screen. The defaults 999 and -999 for top and
    // bottom normally project past the screen edges, leaving the screen itself as the limit.
    const int32_t window_left = std::max(screen_x(clip_left, d), 0);
    const int32_t window_right = std::min(screen_x(clip_right, d), screen_max_x);
    const int32_t window_top = std::max(screen_y(clip_top, d), 0);
    const int32_t window_bottom = std::min(screen_y(clip_bottom, d), screen_max_y);
    // The size test also protects the divisions by w and h below: a distant sprite can shrink to 0
    // pixels.
    if (right <= window_left || left >= window_right || bottom <= window_top || top >= window_bottom || w <= 0 ||
        h <= 0) {
        return;
    }
    float u0 = 0.0f, u1 = 0.99f, v0 = 0.0f, v1 = 0.99f;
    // Flipping swaps the texture ends. du or dv then becomes negative and the cutting below needs
    // no special case.
    if (o->flip_x) {
        std::swap(u0, u1);
    }
    if (o->flip_y) {
        std::swap(v0, v1);
    }
    // Where the window cuts the rectangle, the texture is cut in proportion.
    const int32_t x0 = std::max(left, window_left), x1 = std::min(right, window_right);
    const int32_t y0 = std::max(top, window_top), y1 = std::min(bottom, window_bottom);
    // Texture step per pixel of the uncut sprite. For a sprite 100 pixels wide at left = 50, cut
    // at 75, s0 is 25 * 0.0099 = 0.2475, so the visible part keeps its scale instead of being
    // squeezed.
    const float du = (u1 - u0) / static_cast<float>(w), dv = (v1 - v0) / static_cast<float>(h);
    const float s0 = u0 + du * static_cast<float>(x0 - left), s1 = u0 + du * static_cast<float>(x1 - left);
    const float t0 = v0 + dv * static_cast<float>(y0 - top), t1 = v0 + dv * static_cast<float>(y1 - top);

    const WORLD_GL *gl = World_GL();
    begin_textured(gl, texture);
    // Each step of translucency takes away a quarter: 1 gives alpha 0.75, 2 gives 0.5, 3 gives
    // 0.25.
    const float alpha = o->translucency == 0 ? 1.0f : 1.0f - 0.25f * static_cast<float>(o->translucency);
    Set_Light_Color(code, alpha);
    gl->begin(WGL_POLYGON);
    gl->tex_coord2f(s0, t0);
    world_vertex(gl, x0, y0, d);
    gl->tex_coord2f(s0, t1);
    world_vertex(gl, x0, y1, d);
    gl->tex_coord2f(s1, t1);
    world_vertex(gl, x1, y1, d);
    gl->tex_coord2f(s1, t0);
    world_vertex(gl, x1, y0, d);
    gl->end();
    // Puts the current colour back to opaque white, so a translucent sprite's alpha does not carry
    // over into later drawing.
    gl->color4f(1.0f, 1.0f, 1.0f, 1.0f);
    gl->disable(WGL_TEXTURE_2D);
    gl->disable(WGL_BLEND);
}

// Takes GL coordinates from -1 to 1, hence the identity projection. The z of -1 is lower than that
// of any world vertex at positive depth. The matrix mode stays on projection, which Draw_World
// relies on when it pops its own matrix at the end.
static void editor_line(float x0, float y0, float x1, float y1) {
    const WORLD_GL *gl = World_GL();
    gl->matrix_mode(WGL_PROJECTION);
    gl->push_matrix();
    gl->load_identity();
    gl->color4f(1.0f, 1.0f, 1.0f, 1.0f);
    gl->begin(WGL_LINES);
    gl->vertex3f(x0, y0, -1.0f);
    gl->vertex3f(x1, y1, -1.0f);
    gl->end();
    gl->pop_matrix();
}

// Runs over the full height of the screen at pixel column x.
void Draw_Vertical_Line(int32_t x, int32_t) {
    const float gx = Screen_To_Gl_X(static_cast<float>(x));
    editor_line(gx, 1.0f, gx, -1.0f);
}

void Draw_Horizontal_Line(int32_t y, int32_t x1, int32_t x2, int32_t) {
    const float gy = Screen_To_Gl_Y(static_cast<float>(y));
    editor_line(Screen_To_Gl_X(static_cast<float>(x1)), gy, Screen_To_Gl_X(static_cast<float>(x2)), gy);
}

// ---- Draw_World ----

// One cell as the drawing of its surfaces sees it. Corners: [0] near-left,
// [1] far-left, [2] near-right, [3] far-right (the order of WORLD_CELL).
struct CELL_VIEW {
    // Filled in stages by draw_cell: edges and heights first, then clip_near_edge if needed, then
    // project_cell for the pixel values. The surface drawers need all of these stages done.
    int32_t column, row;
    const WORLD_CELL *cell;  // NULL outside the world
    const TILE_DEF *tile;    // NULL for an empty cell or a tile number out of range
    double left, right;      // the low-x and high-x edges, relative to the camera
    double far_depth, near_depth;
    // Set when the near edge was moved to WORLD_NEAR_DEPTH. The cell's real near side then lies
    // closer than that limit, so draw_side_walls leaves out its wall.
    int near_clipped;
    // Texels covered from the far edge to the near edge, shortened in step with the cell when it
    // is clipped.
    double floor_extent, wall_extent;
    double floor[4], ceiling[4];  // relative to camera y, near ones clipped
    int32_t x_left_near, x_left_far, x_right_near, x_right_far;
    int32_t floor_y[4], ceiling_y[4];
    int32_t code;
};

// The viewpoint for one Draw_World call, with the cell that holds it. Mode 0 skips empty cells;
// mode 1 adds the editor cursor.
struct CAMERA {
    double x, y, z;
    int32_t column, row;
    uint8_t mode;
};

// Tiles mark a surface they do not have with a number outside the bitmap table, so this also
// answers whether a surface exists.
static int valid_bitmap(int32_t bitmap) { return bitmap >= 0 && bitmap < bitmap_count; }

// Packs colour and light, each held to 0..15, into one code. Rows farther than
// rows_before_darkening lose light by distance. With the defaults, colour 2 and light 12 at 11
// rows give 12 - 3 = 9, and so (2 * 16 + 9) * 256 = 10496 plus colour_code_base.
static int32_t light_code(int8_t colour, int8_t light, int32_t row, int32_t camera_row) {
    int32_t c = std::clamp<int32_t>(colour, 0, 15);
    int32_t l = light;
    if (camera_row - row > rows_before_darkening) {
        l -= static_cast<int32_t>(std::trunc((camera_row - rows_before_darkening - row) * darkening_per_row));
    }
    l = std::clamp<int32_t>(l, 0, 15);
    return (c * 16 + l) * 256 + colour_code_base;
}

// Tile number 0 means an empty cell. Callers get null for that, for a number out of range and for
// an undefined tile, and need only one test.
static const TILE_DEF *tile_of(const WORLD_CELL *cell) {
    if (cell == nullptr || tiles == nullptr || cell->tile <= 0 || cell->tile >= TILE_MAX ||
        !tiles[cell->tile].defined) {
        return nullptr;
    }
    return &tiles[cell->tile];
}

// Cells are stored row by row. Null outside the world lets side_covered ask for neighbours beyond
// the border without a check of its own.
static const WORLD_CELL *cell_at(int32_t column, int32_t row) {
    if (world == nullptr || !World_Cell_Inside(column, row)) {
        return nullptr;
    }
    return &world[row * world_columns + column];
}

// Moves the near edge forward to WORLD_NEAR_DEPTH. t is the share of the cell that remains: with a
// limit of 10, far depth 74 and near depth -54, it is 64 / 128 = 0.5, so the near heights move
// halfway to the far ones and half the texture is kept. The far depth must not be below the limit;
// Draw_World skips such rows.
static void clip_near_edge(CELL_VIEW *v) {
    const double t = (v->far_depth - WORLD_NEAR_DEPTH) / (v->far_depth - v->near_depth);
    // Corners 0 and 2 are near, and the far corner on the same side is always one higher. The x
    // edges need no change because they run straight along z.
    for (int near_corner : {0, 2}) {
        const int far_corner = near_corner + 1;
        v->floor[near_corner] = v->floor[far_corner] + (v->floor[near_corner] - v->floor[far_corner]) * t;
        v->ceiling[near_corner] = v->ceiling[far_corner] + (v->ceiling[near_corner] - v->ceiling[far_corner]) * t;
    }
    v->floor_extent *= t;
    v->wall_extent *= t;
    v->near_depth = WORLD_NEAR_DEPTH;
    v->near_clipped = 1;
}

// Divides by both depths, so it must follow clip_near_edge: before that, the near depth can be
// zero or negative.
static void project_cell(CELL_VIEW *v) {
    v->x_left_near = screen_x(v->left, v->near_depth);
    v->x_left_far = screen_x(v->left, v->far_depth);
    v->x_right_near = screen_x(v->right, v->near_depth);
    v->x_right_far = screen_x(v->right, v->far_depth);
    for (int i = 0; i < 4; i++) {
        const double depth = (i == 0 || i == 2) ? v->near_depth : v->far_depth;
        v->floor_y[i] = screen_y(v->floor[i], depth);
        v->ceiling_y[i] = screen_y(v->ceiling[i], depth);
    }
}

static int32_t depth256(double depth) { return static_cast<int32_t>(depth * 256.0); }

// a and b are corner numbers: below 2 is the left side, even is near. The pair 1, 3 is the far
// wall, 0, 2 the near one and 1, 0 the left side. The texture starts at corner a.
static void draw_wall(const CELL_VIEW *v, int16_t bitmap, int a, int b, double u_extent) {
    current_bitmap = bitmap;
    const int a_near = (a == 0 || a == 2), b_near = (b == 0 || b == 2);
    const int32_t xa =
        (a < 2) ? (a_near ? v->x_left_near : v->x_left_far) : (a_near ? v->x_right_near : v->x_right_far);
    const int32_t xb =
        (b < 2) ? (b_near ? v->x_left_near : v->x_left_far) : (b_near ? v->x_right_near : v->x_right_far);
    Draw_Wall_Quad(xa, v->floor_y[a], v->ceiling_y[a], a_near ? v->near_depth : v->far_depth, xb, v->floor_y[b],
                   v->ceiling_y[b], b_near ? v->near_depth : v->far_depth,
                   static_cast<float>(u_extent / wall_bitmap_width), v->code);
}

// The line through the far-left and the near-right corner, at the near-left
// corner's x: a sloped surface faces the camera when its near-left corner
// lies on the right side of it.
static double slope_line(int32_t x_far_left, int32_t y_far_left, int32_t x_near_right, int32_t y_near_right,
                         int32_t x_near_left) {
    // The line is vertical here and the division below would be by zero, so a value far off either
    // way stands in for the height.
    if (x_near_right == x_far_left) {
        return y_near_right <= y_far_left ? 9999.0 : -9999.0;
    }
    // With far-left at (100, 80), near-right at (200, 120) and near-left x at 50, the line is at
    // 80 + 40 * -50 / 100 = 60. A top surface is then drawn if its near-left corner is below that
    // on the screen, at y above 60.
    const double value = y_far_left + static_cast<double>(y_near_right - y_far_left) * (x_near_left - x_far_left) /
                                          (x_near_right - x_far_left);
    return x_near_right < x_far_left ? -value : value;
}

static void fill_slope_polygon(const CELL_VIEW *v, const int32_t y[4]) {
    POLYGON_BUFFER *p = polygon_buffer;
    // Texture coordinates here are texels times 256, set in by 64, a quarter of a texel, from each
    // edge. Fixed14_To_Float divides by 64 * 256, so a bitmap size of 64 spans almost exactly one
    // texture.
    const int32_t u_low = 64, u_high = floor_bitmap_size * 256 - 64;
    const int32_t v_far = 64, v_near = static_cast<int32_t>(v->floor_extent * 256.0) - 64;
    const int32_t dn = depth256(v->near_depth), df = depth256(v->far_depth);
    p->count = 4;
    // The last two vertices take y[3] before y[2]: cell corners are numbered side by side, but the
    // polygon has to go round its outline or its edges would cross.
    p->vertex[0] = POLYGON_VERTEX{v->x_left_near, y[0], dn, u_low, v_near};
    p->vertex[1] = POLYGON_VERTEX{v->x_left_far, y[1], df, u_low, v_far};
    p->vertex[2] = POLYGON_VERTEX{v->x_right_far, y[3], df, u_high, v_far};
    p->vertex[3] = POLYGON_VERTEX{v->x_right_near, y[2], dn, u_high, v_near};
}

static void draw_surface(const CELL_VIEW *v, int16_t bitmap, const int16_t heights[4], const int32_t y[4],
                         int ceiling) {
    if (!valid_bitmap(bitmap)) {
        return;
    }
    current_bitmap = bitmap;
    // Equal near heights select the simple quad, which uses the left corners' screen y for the
    // right side as well. A slope running purely along z also comes this way.
    if (heights[0] == heights[2]) {
        // A flat quad at the far-left height: seen when its far edge is
        // higher on the screen (a top) or lower (an underside).
        if (ceiling ? y[1] > y[0] : y[0] > y[1]) {
            Draw_Floor_Quad(v->x_left_near, v->x_right_near, y[0], depth256(v->near_depth), v->x_left_far,
                            v->x_right_far, y[1], depth256(v->far_depth), 0,
                            static_cast<int32_t>(v->floor_extent * 65536.0), v->code);
        }
        return;
    }
    // The buffer exists only between Init_3d_Engine and Deinit_3d_Engine; flat surfaces do not
    // need it.
    if (polygon_buffer == nullptr) {
        return;
    }
    const double line = slope_line(v->x_left_far, y[1], v->x_right_near, y[2], v->x_left_near);
    // An underside faces the camera in the opposite case to a top, so the comparison is reversed.
    if (ceiling ? y[0] < line : y[0] > line) {
        fill_slope_polygon(v, y);
        Draw_Textured_Polygon(v->code);
    }
}

// 1 when the neighbour's slab covers this side: its top at least as high
// and its underside at least as low at both shared corners.
static int side_covered(const WORLD_CELL *mine, const WORLD_CELL *neighbour, const int pairs[2][2]) {
    // A neighbour without a top bitmap never hides the wall. Each entry of pairs holds my corner
    // first, then the neighbour's corner at the same place.
    const TILE_DEF *t = tile_of(neighbour);
    if (t == nullptr || !valid_bitmap(t->floor_bitmap)) {
        return 0;
    }
    for (int i = 0; i < 2; i++) {
        const int m = pairs[i][0], n = pairs[i][1];
        if (neighbour->floor_height[n] < mine->floor_height[m] ||
            neighbour->ceiling_height[n] > mine->ceiling_height[m]) {
            return 0;
        }
    }
    return 1;
}

// The height of a surface at an object (relative to the camera): along z on
// a slope that runs along z, else its extreme corner.
static double surface_at_object(const double h[4], double object_z, int ceiling) {
    if (h[0] == h[2] && h[0] != h[1]) {
        // The clamp keeps the conversion to an integer defined for extreme positions.
        const int64_t z = static_cast<int64_t>(std::clamp(std::trunc(object_z), -1.0e9, 1.0e9));
        // h[1] is the height at the far edge, where the cell's z begins, and z % cell_size is the
        // distance from there. With cells of 64, h[1] = 0 and h[0] = 32, an object 16 units in
        // gets 8.
        return std::trunc(h[1]) + std::trunc((h[0] - h[1]) / cell_size * static_cast<double>(z % cell_size));
    }
    // The highest ceiling corner or the lowest floor corner gives the widest window, so the sprite
    // is cut as little as possible.
    const double extreme = ceiling ? std::max({h[0], h[1], h[2], h[3]}) : std::min({h[0], h[1], h[2], h[3]});
    return std::trunc(extreme);
}

// The number of objects listed in the cell; 0 without lists.
static int cell_object_count(int32_t cell) {
    return tiles_obj != nullptr && tiles_obj_count != nullptr ? tiles_obj_count[cell] : 0;
}

// Orders the list by rising z, which is far to near, so nearer sprites are painted over farther
// ones. It starts again from the front after every swap. Equal z values are not swapped, which
// keeps their order stable and lets the loop end. Entries that are not valid objects are never
// moved.
static void sort_by_z(TILES_OBJ_ENTRY *list, int count) {
    for (int i = 0; i + 1 < count;) {
        const int16_t a = list->object[i], b = list->object[i + 1];
        if (valid_object(a) && valid_object(b) && objects[a].z > objects[b].z) {
            list->object[i] = b;
            list->object[i + 1] = a;
            i = 0;
        } else {
            i++;
        }
    }
}

// The cell must lie inside the world, since its index is used without a check and v->cell is read;
// draw_cell ensures this.
static void draw_cell_objects(const CELL_VIEW *v, const CAMERA *camera) {
    const int32_t cell = v->row * world_columns + v->column;
    if (cell_object_count(cell) <= 0) {
        return;
    }
    TILES_OBJ_ENTRY *list = &tiles_obj[cell];
    // The count is limited to the size of the list and written back, so the sort and the loop
    // below stay inside it.
    const int count = std::min<int>(tiles_obj_count[cell], CELL_OBJECT_MAX);
    tiles_obj_count[cell] = static_cast<int8_t>(count);
    sort_by_z(list, count);
    double raw_floor[4], raw_ceiling[4], lowest_floor = 0;
    for (int i = 0; i < 4; i++) {
        // Taken from the cell again rather than from v->floor, whose near corners may have been
        // moved by clipping; surface_at_object needs the heights at the real cell edges.
        raw_floor[i] = v->cell->floor_height[i] - camera->y;
        raw_ceiling[i] = v->cell->ceiling_height[i] - camera->y;
        lowest_floor = i == 0 ? v->cell->floor_height[0] : std::min<double>(lowest_floor, v->cell->floor_height[i]);
    }
    for (int i = 0; i < count; i++) {
        const int object = list->object[i];
        if (!valid_object(object)) {
            continue;
        }
        const WORLD_OBJECT *o = &objects[object];
        double top = OBJECT_CLIP_TOP, bottom = OBJECT_CLIP_BOTTOM;
        // On a tile with a high-x wall, the object is either under the slab, where the underside
        // limits its top, or on it, where the slab's top limits its bottom.
        if (v->tile != nullptr && valid_bitmap(v->tile->wall_high_x)) {
            // Truncated relative to the camera, as surface_at_object does. With camera y 10.5 and
            // a lowest corner at 64, the level is 10.5 + 53 = 63.5.
            const double level = camera->y + std::trunc(lowest_floor - camera->y);
            if (o->y + o->height < level) {
                top = surface_at_object(raw_ceiling, o->z, 1);
            } else {
                bottom = surface_at_object(raw_floor, o->z, 0);
            }
        }
        // Darkening goes by the row of the object's own z, not by the cell whose list is being
        // walked.
        const int32_t code =
            object_lighting ? light_code(o->colour, o->light, World_Cell_Of(o->z), camera->row) : full_white_code;
        // The cell's left and right edges serve as the clip window. An object listed in several
        // columns is thus drawn in slices, one per cell, and each slice is painted in its own
        // cell's turn.
        Draw_Object_Sprite(object, camera->x, camera->y, camera->z, v->left, v->right, top, bottom, code);
    }
}

static void draw_side_walls(const CELL_VIEW *v) {
    const TILE_DEF *t = v->tile;
    // With both a top and an underside the slab is closed, and a side facing away cannot be seen.
    // If either is absent, side walls are drawn whichever way they face.
    const int open = valid_bitmap(t->floor_bitmap) && valid_bitmap(t->ceiling_bitmap);
    // Each pair is my corner, then the neighbour's: my near-left corner 0 meets corner 2,
    // near-right, of the cell on the low-x side.
    static constexpr int low_x_pairs[2][2] = {{0, 2}, {1, 3}};
    static constexpr int high_x_pairs[2][2] = {{2, 0}, {3, 1}};
    static constexpr int high_z_pairs[2][2] = {{0, 1}, {2, 3}};
    // The low-x side faces the camera when the cell lies to its right; its near edge then projects
    // farther right than its far edge. The high-x test below is the mirror image.
    if (valid_bitmap(t->wall_low_x) && (v->x_left_near > v->x_left_far || !open) &&
        !side_covered(v->cell, cell_at(v->column - 1, v->row), low_x_pairs)) {
        draw_wall(v, t->wall_low_x, 1, 0, v->wall_extent);
    }
    if (valid_bitmap(t->wall_high_x) && (v->x_right_near < v->x_right_far || !open) &&
        !side_covered(v->cell, cell_at(v->column + 1, v->row), high_x_pairs)) {
        draw_wall(v, t->wall_high_x, 3, 2, v->wall_extent);
    }
    if (!v->near_clipped && valid_bitmap(t->wall_high_z) &&
        !side_covered(v->cell, cell_at(v->column, v->row + 1), high_z_pairs)) {
        draw_wall(v, t->wall_high_z, 0, 2, v->wall_extent);
    }
}

static void editor_number_text(const CELL_VIEW *v) {
    // Four 16-bit heights with spaces and the terminator take at most 28 characters.
    char text[64];
    // Without a tile there are no surfaces to label, so the row and column are written instead, in
    // that order.
    if (v->cell == nullptr || v->tile == nullptr) {
        std::snprintf(text, sizeof text, "(%d,%d)", static_cast<int>(v->row), static_cast<int>(v->column));
        Draw_Editor_Text(text, v->x_left_far + 2, screen_max_y - 16, editor_text_colour, 0);
        return;
    }
    const WORLD_CELL *c = v->cell;
    // The lines mark the far edge of the cell, at the far-left corner's height.
    Draw_Horizontal_Line(v->floor_y[1] - 1, v->x_left_far, v->x_right_far, editor_line_colour);
    Draw_Horizontal_Line(v->ceiling_y[1] + 1, v->x_left_far, v->x_right_far, editor_line_colour);
    std::snprintf(text, sizeof text, "%d %d %d %d", c->floor_height[0], c->floor_height[1], c->floor_height[2],
                  c->floor_height[3]);
    Draw_Editor_Text(text, v->x_right_far + 2, v->floor_y[1] - 8, editor_text_colour, 0);
    std::snprintf(text, sizeof text, "%d %d %d %d", c->ceiling_height[0], c->ceiling_height[1], c->ceiling_height[2],
                  c->ceiling_height[3]);
    Draw_Editor_Text(text, v->x_right_far + 2, v->ceiling_y[1] + 2, editor_text_colour, 0);
    std::snprintf(text, sizeof text, "%d", c->tile);
    Draw_Editor_Text(text, v->x_left_far + 2, 8, editor_text_colour, 0);
    Draw_Editor_Text(text, v->x_left_far + 2, screen_max_y - 16, editor_text_colour, 0);
}

static void draw_editor_cursor(const CELL_VIEW *v) {
    Draw_Vertical_Line(v->x_left_far, editor_line_colour);
    Draw_Vertical_Line(v->x_right_far, editor_line_colour);
    editor_number_text(v);
}

// Draws one cell from back to front: far wall, top and underside, objects, then the side and near
// walls, so that what stands nearer covers what lies behind it.
static void draw_cell(const CAMERA *camera, int32_t column, int32_t row, double far_depth, double near_depth) {
    CELL_VIEW v{};
    v.column = column;
    v.row = row;
    v.cell = cell_at(column, row);
    v.tile = tile_of(v.cell);
    // Mode 0 can leave early when there is nothing to show. Other modes go on even outside the
    // world, because the cursor may stand on such a cell; its heights then stay at zero.
    if (camera->mode == 0) {
        if (v.cell == nullptr) {
            return;
        }
        if (v.cell->tile == 0 && cell_object_count(row * world_columns + column) <= 0) {
            return;
        }
    }
    v.left = static_cast<double>(column) * cell_size - camera->x;
    v.right = static_cast<double>(column + 1) * cell_size - camera->x;
    v.far_depth = far_depth;
    v.near_depth = near_depth;
    v.floor_extent = floor_bitmap_size - 1.15;
    v.wall_extent = wall_bitmap_width - 1.15;
    v.code = full_white_code;
    if (v.cell != nullptr) {
        if (cell_lighting && v.tile != nullptr) {
            v.code = light_code(v.cell->colour, v.cell->light, row, camera->row);
        }
        for (int i = 0; i < 4; i++) {
            v.floor[i] = v.cell->floor_height[i] - camera->y;
            v.ceiling[i] = v.cell->ceiling_height[i] - camera->y;
        }
    }
    if (v.near_depth < WORLD_NEAR_DEPTH) {
        clip_near_edge(&v);
    }
    project_cell(&v);
    if (v.tile != nullptr) {
        if (draw_walls && valid_bitmap(v.tile->wall_low_z)) {
            // The far wall runs along x, which near clipping does not shorten, so it uses the full
            // bitmap width instead of wall_extent.
            draw_wall(&v, v.tile->wall_low_z, 1, 3, wall_bitmap_width - 1.05);
        }
        if (draw_floors) {
            draw_surface(&v, v.tile->floor_bitmap, v.cell->floor_height, v.floor_y, 0);
            draw_surface(&v, v.tile->ceiling_bitmap, v.cell->ceiling_height, v.ceiling_y, 1);
        }
    }
    if (v.cell != nullptr) {
        draw_cell_objects(&v, camera);
    }
    if (v.tile != nullptr && draw_walls) {
        draw_side_walls(&v);
    }
    if (camera->mode == 1 && column == camera->column && row == camera->row - EDITOR_CURSOR_ROWS) {
        draw_editor_cursor(&v);
    }
}

void Draw_World(double camera_x, double camera_y, double camera_z, uint8_t mode) {
    // World_Cell_Of below turns the coordinates into cell numbers, which has no meaning for NaN or
    // infinity.
    if (!std::isfinite(camera_x) || !std::isfinite(camera_y) || !std::isfinite(camera_z) ||
        row_length_table == nullptr) {
        return;
    }
    const WORLD_GL *gl = World_GL();
    gl->matrix_mode(WGL_PROJECTION);
    gl->push_matrix();
    gl->load_identity();
    World_GL_Batch_Begin();
    current_bitmap = 0;
    const int32_t horizon = screen_centre_y;
    // The 64-bit product cannot overflow. With screen_max_y 199 and an offset of 10, the horizon
    // moves by 1990 / 100 = 19 pixels. The old centre is put back after the last row, or the shift
    // would add up from frame to frame.
    screen_centre_y = horizon + static_cast<int32_t>(static_cast<int64_t>(screen_max_y) * view_tilt_offset / 100);

    const CAMERA camera{camera_x, camera_y, camera_z, World_Cell_Of(camera_x), World_Cell_Of(camera_z), mode};
    // Rows go from the farthest to the camera's own, so nearer cells are painted over farther
    // ones.
    for (int32_t row = camera.row - view_depth; row <= camera.row; row++) {
        const double far_depth = camera_z - static_cast<double>(row) * cell_size;
        // The far edge is the farthest part of the row, so nothing of it can be seen. This also
        // guarantees clip_near_edge a far depth at or beyond the limit.
        if (far_depth < WORLD_NEAR_DEPTH) {
            continue;
        }
        const double near_depth = camera_z - static_cast<double>(row + 1) * cell_size;
        // Distances beyond the table use its last entry.
        const int32_t n = row_length_table[std::min(camera.row - row, ROW_LENGTH_ENTRIES - 1)];
        // Columns run from both sides towards the middle, and the camera's own column comes last.
        // A cell nearer the middle is therefore painted over its outer neighbour.
        for (int32_t column = camera.column - n; column < camera.column; column++) {
            draw_cell(&camera, column, row, far_depth, near_depth);
        }
        for (int32_t column = camera.column + n; column >= camera.column; column--) {
            draw_cell(&camera, column, row, far_depth, near_depth);
        }
    }

    screen_centre_y = horizon;
    // The batch is closed while the identity projection is still in place; the matrix is popped
    // only afterwards.
    World_GL_Batch_End();
    gl->pop_matrix();
    // The drawers bind their textures through WORLD_GL, so what the bind cache remembers from
    // before the frame may no longer be bound.
    gen_tex_bind_cache_invalidate();
}
