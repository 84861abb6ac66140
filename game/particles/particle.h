// The particle system: effects read from a text file, running emitters in a
// pool of fixed size, their particles, and their drawing through OpenGL.
//
// An effects file ("data\part_fx.txt") defines numbered effects (fx); each fx
// is a list of definitions of emitters (kind 0, started with the fx),
// particles (kind 1) and sub-emitters (kind 2, started by an emitter that
// "creates" one), every number fixed ("7") or a random range ("5#2"). The
// game starts an fx at a place with a group tag, stops the emitters of a
// group, and once a frame updates and draws every running emitter with an
// identity projection: positions are thousandths of the view (-1000..1000).
// The file's line kinds and the decisions taken are in doc/particles.md.
//
// Every error is fatal: the message goes through gen_error ("error.txt",
// exit code 1), except a line longer than the reader's buffer, which ends
// the program through the game's text reader ("line too long"). Memory comes
// from the back end's heap wrappers. Drawing goes through the world's OpenGL
// seam (game/world/world_gl.h), so tests record it. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int PARTICLE_MAX_TEXTURES = 128;
inline constexpr int PARTICLE_MAX_BITMAPS = 128;
// Frames of an animated texture: fewer than this.
inline constexpr int PARTICLE_MAX_FRAMES = 256;
// The effects file's line buffer (lines of at most 4095 characters).
inline constexpr int PARTICLE_LINE_BUFFER = 4096;
// The appearance values of a definition ("#I").
inline constexpr int PARTICLE_APPEARANCE_VALUES = 11;

inline constexpr uint8_t PARTICLE_IN_USE = 0x01;

// Definition kinds.
inline constexpr uint32_t PARTICLE_KIND_EMITER = 0;
inline constexpr uint32_t PARTICLE_KIND_PARTICLE = 1;
inline constexpr uint32_t PARTICLE_KIND_SUB_EMITER = 2;

// A number of the effects file: kind 0 the fixed value a, kind 1 a whole
// number drawn between a and b inclusive.
struct PARTICLE_NUM {
    int32_t kind;
    int32_t a, b;
};

// Movement: type 0 none, 1 ballistic (p0 angle in degrees, p1 speed in
// thousandths per second, p2 thrust along the angle, p3 and p4 a constant
// acceleration); types 2..5 are accepted by the file but fatal in use.
struct PARTICLE_MOV {
    int32_t type;
    PARTICLE_NUM p[5];
};

// Velocity and acceleration of a moving thing (per ms and per ms squared).
struct PARTICLE_MOTION {
    float vx, vy, ax, ay;
};

// The appearance of a particle or an emitter.
struct PARTICLE_TEX {
    int32_t age;
    int32_t frame;  // -1 before the first draw
    int32_t frame_time_left;
    int32_t texture;  // 0: nothing drawn
    float width, width_change;
    float height, height_change;
    float opacity, opacity_change;  // percent
    float angle, angle_change;      // degrees
    int32_t visible_from;
    int32_t visible_until;  // 0 or less: always visible
};

struct PARTICLE {
    int32_t group;
    uint8_t flags;
    PARTICLE_TEX tex;
    float x, y;
    PARTICLE_MOV mov;
    PARTICLE_MOTION motion;
    int32_t life;
    int32_t age;
};

struct PARTICLE_FX_EMITER;
struct PARTICLE_FX;
struct EM_FX_LIST;

// A running emitter.
struct EM_FX {
    int32_t group;
    uint8_t flags;
    PARTICLE_TEX tex;
    float x, y;
    int32_t life;  // -1 forever, -2 until all its particles are made and gone
    int32_t age;
    int32_t start_creating;  // an age, or -1 visible from, -2 visible until, -3 start of moving
    int32_t alive;
    int32_t slots;
    int32_t slots_used;  // slots ever used (the update walks these)
    int32_t created;
    int32_t total;        // 0 or less: no limit
    PARTICLE *particles;  // owned, `slots` entries
    int32_t interval;
    int32_t next_creation;
    int32_t start_moving;
    PARTICLE_MOV mov;
    PARTICLE_MOTION motion;
    PARTICLE_NUM particle_type;
    void (*create)(EM_FX *emiter, PARTICLE *particle);
    PARTICLE_FX *fx;
    EM_FX_LIST *pool;
};

// The pool of running emitters.
struct EM_FX_LIST {
    int32_t count;
    EM_FX *emiters;  // owned, `count` records
};

// One definition of the effects file (unset fields are 0).
struct PARTICLE_FX_EMITER {
    uint32_t kind;
    PARTICLE_NUM life;
    int32_t unused;
    int32_t slots;
    int32_t total;
    int32_t interval;
    PARTICLE_NUM start_creating;
    PARTICLE_MOV mov;
    PARTICLE_NUM start_moving;
    PARTICLE_NUM x, y;
    PARTICLE_NUM particle_type;
    // texture, width, width change, height, height change, opacity, opacity
    // change, angle, angle change, visible from, visible until
    PARTICLE_NUM appearance[PARTICLE_APPEARANCE_VALUES];
};

struct PARTICLE_FX {
    uint8_t count;
    PARTICLE_FX_EMITER *emiters;  // owned, `count` definitions
};

// One frame of an animated texture.
struct PARTICLE_FRAME {
    int32_t duration;  // ms, above 0
    int32_t bitmap;    // registry index
};

// A texture number's entry: frame count -1 when not defined; one frame names
// its registry entry, two or more have their own frame array.
struct PARTICLE_TEXTURE {
    int32_t frame_count;
    int32_t bitmap;          // one frame
    PARTICLE_FRAME *frames;  // two frames or more (owned)
};

// The registry of loaded pictures, shared by all textures.
struct PARTICLE_BITMAP {
    uint32_t texture;  // OpenGL name; UINT32_MAX when the entry is free
    char *name;        // owned copy of the file name; NULL when free
};

// The game's pool (50 emitters, made at game start).
extern EM_FX_LIST Particle_Emiters;

// ---- The effects file ----------------------------------------------------

// Reads the effects file (a file that cannot be opened: "Cant open %s file").
// Effects already read are freed first.
void particle_fx_init(const char *file_name);
// The same over a text in memory; `file_name` appears in the messages.
void particle_fx_parse(const char *file_name, const char *text, size_t size);
// Frees every fx, the texture table and the registry (not the OpenGL
// textures, which belong to the context).
void particle_fx_deinit();

// What the file made (tests and tools): the fx count and table, the texture
// table (PARTICLE_MAX_TEXTURES entries) and the registry (NULL before init).
int32_t particle_fx_count();
PARTICLE_FX *particle_fx_table();
const PARTICLE_TEXTURE *particle_fx_textures();
const PARTICLE_BITMAP *particle_fx_bitmaps();

// The picture loader of the textures: Load_Bitmap_Texture's form (1 loaded,
// *texture set; 0 failed). NULL puts the level pictures' loader back.
using PARTICLE_TEXTURE_LOADER = int (*)(uint32_t *texture, char *file_name, int option);
PARTICLE_TEXTURE_LOADER particle_fx_set_texture_loader(PARTICLE_TEXTURE_LOADER loader);

// The registry: a new entry for a loaded picture (its index), and the entry
// of a file name (-1 when none).
int32_t particle_fx_bitmap_add(const char *file_name, uint32_t texture);
int32_t particle_fx_bitmap_search(const char *file_name);

// ---- The pool and the running effects -------------------------------------

// count > 0: the pool gets count cleared records ("all emiters").
void particle_system_init(EM_FX_LIST *pool, int32_t count);
// Deletes every running emitter and frees the records; count 0.
void particle_system_deinit(EM_FX_LIST *pool);
// Starts one emitter for every definition of kind 0 of the fx, in order.
void particle_fx_start(EM_FX_LIST *pool, int32_t fx, float x, float y, uint32_t group);
// Deletes every running emitter of the group, with its particles.
void particle_fx_stop(EM_FX_LIST *pool, uint32_t group);
// Updates and draws every running emitter in pool order; dt in ms.
void particle_system_update(EM_FX_LIST *pool, int32_t dt);

// ---- Emitter and record steps (the pool's building blocks) ---------------

// Starts an emitter of definition d of fx at (x, y) plus d's offset.
EM_FX *em_fx_init(EM_FX_LIST *pool, PARTICLE_FX *fx, PARTICLE_FX_EMITER *d, float x, float y, uint32_t group);
// The create operation: particle P of emitter E follows E's particle type.
void em_fx_create(EM_FX *emiter, PARTICLE *particle);
// A free record of the pool (the last one taken over when all run).
EM_FX *em_new(EM_FX_LIST *pool, uint32_t group, int32_t slots);
void em_delete(EM_FX *emiter);
void em_delete_all(EM_FX_LIST *pool);
void em_update(EM_FX *emiter, int32_t dt);
// The first free slot of the emitter, taken; NULL when all are in use.
PARTICLE *em_particle_new(EM_FX *emiter);

int32_t particle_mov_get_num(const PARTICLE_NUM *num);
// "a" (b kept) or "a#b" (a range).
void particle_mov_set_num(PARTICLE_NUM *num, const char *text);
void particle_init_mov(const PARTICLE_MOV *mov, PARTICLE_MOTION *motion);
void particle_apply_mov(const PARTICLE_MOV *mov, PARTICLE_MOTION *motion, float *x, float *y, int32_t dt);
void particle_tex_init(PARTICLE_TEX *tex, const PARTICLE_NUM *values);
void particle_tex_draw(PARTICLE_TEX *tex, float x, float y, int32_t dt);

// The fatal errors: formats the message and hands it to gen_error. A tool
// or a fuzz target may install a routine that sees the message first (it
// may leave by an exception; returning goes on to gen_error).
[[noreturn]] void particle_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
using PARTICLE_FATAL_HOOK = void (*)(const char *message);
PARTICLE_FATAL_HOOK particle_set_fatal_hook(PARTICLE_FATAL_HOOK hook);
