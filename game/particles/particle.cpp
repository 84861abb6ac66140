// The pool of running emitters, their particles, movement and drawing.
#include "game/particles/particle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/gl/gen_mem.h"
#include "engine/gl/gen_tex.h"
#include "game/world/world_gl.h"

// Runs particle effects: a fixed pool of emitters, each owning an array of particle slots that is
// stepped and drawn once per update. particle_fx_start turns an effect's emitter definitions into
// pool records, and particle_system_update then lets each running record create, draw, move and
// retire its particles until it ends and its record is freed. The pool must be set up and the
// effects read before anything is started. Emitters keep pointers to their effect's definitions,
// so those must stay in place while emitters run.
EM_FX_LIST Particle_Emiters;

// The float the angles are turned with (3.1414999961853027).
static constexpr float PARTICLE_PI = 3.1415f;
static constexpr uint32_t PGL_QUADS = 0x0007;

// ---- Numbers, movement, appearance ---------------------------------------

int32_t particle_mov_get_num(const PARTICLE_NUM *num) {
    switch (num->kind) {
        case 0: return num->a;
        case 1: {
            // In 64 bits: |b - a| + 1 reaches 2^32 for the extreme ends.
            const int64_t low = std::min(num->a, num->b);
            // The ends may come in either order: "5#2" gives low 2 and span 4, so results from 2
            // to 5.
            const int64_t span = std::llabs(int64_t{num->b} - num->a) + 1;
            return static_cast<int32_t>(low + std::rand() % span);
        }
        // particle_error does not return, so no value is needed after the switch.
        default: particle_error("particle_mov_get_num: unknown type %i", num->kind);
    }
}

// Draws the random numbers once, so a thing keeps its course for life. With type 0 the motion is
// left as it was, which is zero for the cleared records used here.
void particle_init_mov(const PARTICLE_MOV *mov, PARTICLE_MOTION *motion) {
    if (mov->type == 0) {
        return;
    }
    if (mov->type != 1) {
        particle_error("particle_init_mov: unknown type %i", mov->type);
    }
    const float angle = static_cast<float>(particle_mov_get_num(&mov->p[0])) * PARTICLE_PI / 180.0f;
    // Scaled to units per ms: a speed of 200 becomes 0.2, which is 200 units in a second.
    const float speed = static_cast<float>(particle_mov_get_num(&mov->p[1])) * 0.001f;
    const float thrust = static_cast<float>(particle_mov_get_num(&mov->p[2])) * 0.00001f;
    const float c = std::cos(angle), s = std::sin(angle);
    motion->vx = c * speed;
    motion->vy = s * speed;
    // Thrust acts along the starting angle and is added to the constant acceleration; it does not
    // turn later with the velocity.
    motion->ax = static_cast<float>(particle_mov_get_num(&mov->p[3])) * 0.00001f + c * thrust;
    motion->ay = static_cast<float>(particle_mov_get_num(&mov->p[4])) * 0.00001f + s * thrust;
}

void particle_apply_mov(const PARTICLE_MOV *mov, PARTICLE_MOTION *motion, float *x, float *y, int32_t dt) {
    if (mov->type == 0) {
        return;
    }
    if (mov->type != 1) {
        particle_error("particle_apply_mov: unknown type %i", mov->type);
    }
    // The position moves with the old velocity before the velocity changes. With vx 0.2, ax 0.001
    // and dt 20, x gains 4 and vx becomes 0.22, so the path depends slightly on the step length.
    const float t = static_cast<float>(dt);
    *x += motion->vx * t;
    *y += motion->vy * t;
    motion->vx += motion->ax * t;
    motion->vy += motion->ay * t;
}

void particle_tex_init(PARTICLE_TEX *tex, const PARTICLE_NUM *values) {
    auto value = [values](int i) { return static_cast<float>(particle_mov_get_num(&values[i])); };
    *tex = PARTICLE_TEX{};
    tex->texture = particle_mov_get_num(&values[0]);
    tex->width = value(1);
    // Changes are given per second and kept per ms, as dt is in ms; the same holds for height,
    // opacity and angle.
    tex->width_change = value(2) * 0.001f;
    // A height of -1 copies the width already drawn, not its range, so a random width still gives
    // a square.
    tex->height = values[3].a == -1 ? tex->width : value(3);
    tex->height_change = value(4) * 0.001f;
    tex->opacity = value(5);
    tex->opacity_change = value(6) * 0.001f;
    tex->angle = value(7);
    tex->angle_change = value(8) * 0.001f;
    tex->visible_from = particle_mov_get_num(&values[9]);
    tex->visible_until = particle_mov_get_num(&values[10]);
    // Makes bound_name start an animation at frame 0 and load that frame's duration.
    tex->frame = -1;
}

// The texture entry an appearance draws with, or NULL when it draws nothing:
// texture 0, a number outside the table, or one the file did not define.
static const PARTICLE_TEXTURE *drawn_texture(const PARTICLE_TEX *tex) {
    const PARTICLE_TEXTURE *table = particle_fx_textures();
    if (tex->texture <= 0 || tex->texture >= PARTICLE_MAX_TEXTURES || table == nullptr) {
        return nullptr;
    }
    const PARTICLE_TEXTURE *entry = &table[tex->texture];
    return entry->frame_count >= 1 ? entry : nullptr;
}

// The OpenGL name to bind; an animated texture starts at frame 0 and spends
// dt on its frames.
static uint32_t bound_name(PARTICLE_TEX *tex, const PARTICLE_TEXTURE &entry, int32_t dt) {
    // Picks the picture before spending dt, so the first draw shows frame 0 however long the step
    // is. With durations 40 and 60 and a dt of 50, frame 0 is returned, 10 ms carry over into
    // frame 1 and 50 are left there.
    const PARTICLE_BITMAP *bitmaps = particle_fx_bitmaps();
    if (entry.frame_count == 1) {
        return bitmaps[entry.bitmap].texture;
    }
    if (tex->frame < 0 || tex->frame >= entry.frame_count) {
        tex->frame = 0;
        tex->frame_time_left = entry.frames[0].duration;
    }
    const uint32_t name = bitmaps[entry.frames[tex->frame].bitmap].texture;
    // A long step may pass several frames. Durations must be above 0, or left would not shrink and
    // the loop could run forever.
    for (int32_t left = dt; left > 0;) {
        if (left < tex->frame_time_left) {
            tex->frame_time_left -= left;
            break;
        }
        left -= tex->frame_time_left;
        tex->frame = (tex->frame + 1) % entry.frame_count;
        tex->frame_time_left = entry.frames[tex->frame].duration;
    }
    return name;
}

static void draw_quad(const PARTICLE_TEX *tex, uint32_t name, float x, float y) {
    const WORLD_GL *gl = World_GL();
    gl->enable(WGL_BLEND);
    gl->blend_func(WGL_SRC_ALPHA, WGL_ONE_MINUS_SRC_ALPHA);
    gl->enable(WGL_TEXTURE_2D);
    gl->bind_texture(WGL_TEXTURE_2D, name);
    gl->color4f(1.0f, 1.0f, 1.0f, tex->opacity * 0.01f);
    // Half sizes put the quad's centre at (x, y), which is also the point it turns about.
    const float hw = tex->width / 2, hh = tex->height / 2;
    const float corners[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    static constexpr float kCoords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const float a = tex->angle * PARTICLE_PI / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    gl->begin(PGL_QUADS);
    for (int i = 0; i < 4; i++) {
        float cx = corners[i][0], cy = corners[i][1];
        if (tex->angle != 0.0f) {
            // Kept apart because the next line still needs the unturned cx.
            const float turned_x = cx * c - cy * s;
            cy = cx * s + cy * c;
            cx = turned_x;
        }
        gl->tex_coord2f(kCoords[i][0], kCoords[i][1]);
        // Thousandths to view units: a quad of width 100 at x 500 spans 0.45 to 0.55.
        gl->vertex3f((cx + x) * 0.001f, (cy + y) * 0.001f, -1.0f);
    }
    gl->end();
    gl->disable(WGL_TEXTURE_2D);
    gl->disable(WGL_BLEND);
}

// Draws first and changes the appearance afterwards, so the first visible draw uses the starting
// values. An appearance that has no texture to draw returns before its age advances.
void particle_tex_draw(PARTICLE_TEX *tex, float x, float y, int32_t dt) {
    const PARTICLE_TEXTURE *entry = drawn_texture(tex);
    if (entry == nullptr) {
        return;
    }
    // Outside the window just the age moves on; size, opacity, angle and animation wait. With 100
    // to 300 and steps of 50, ages 0 and 50 are hidden and 100 to 300 are drawn, both ends
    // included. When visible_until is 0 or less, visible_from is ignored too.
    if (tex->visible_until > 0 && (tex->age < tex->visible_from || tex->age > tex->visible_until)) {
        tex->age += dt;
        return;
    }
    draw_quad(tex, bound_name(tex, *entry, dt), x, y);
    const float t = static_cast<float>(dt);
    tex->width += tex->width_change * t;
    tex->height += tex->height_change * t;
    tex->opacity += tex->opacity_change * t;
    tex->angle += tex->angle_change * t;
    tex->age += dt;
}

// ---- The pool ---------------------------------------------------------------

void particle_system_init(EM_FX_LIST *pool, int32_t count) {
    // Releases an earlier pool first, so the list must be zeroed or valid on entry.
    particle_system_deinit(pool);
    if (count <= 0) {
        return;
    }
    uint32_t have = 0;
    pool->emiters = static_cast<EM_FX *>(gen_mem_realloc(__FILE__, __LINE__, nullptr, &have,
                                                         static_cast<uint32_t>(count), sizeof(EM_FX), "all emiters"));
    pool->count = count;
}

// Clearing the record also drops PARTICLE_IN_USE, which makes it free for em_new_for. A caller
// holding the pointer must not go on using it as a running emitter.
void em_delete(EM_FX *emiter) {
    gen_mem_free(__FILE__, __LINE__, emiter->particles);
    *emiter = EM_FX{};
}

void em_delete_all(EM_FX_LIST *pool) {
    for (int32_t i = 0; i < pool->count; i++) {
        if (pool->emiters[i].flags & PARTICLE_IN_USE) {
            em_delete(&pool->emiters[i]);
        }
    }
}

void particle_system_deinit(EM_FX_LIST *pool) {
    if (pool->emiters != nullptr) {
        // The particle arrays are reached through the records, so they are freed before the
        // records are.
        em_delete_all(pool);
        gen_mem_free(__FILE__, __LINE__, pool->emiters);
    }
    pool->emiters = nullptr;
    pool->count = 0;
}

// A record for a new emitter: the first free one, else the last one, whose
// emitter is deleted first, unless that is `creator` (the emitter whose
// update starts this one as a sub-emitter: its particles are being walked),
// in which case none (NULL).
static EM_FX *em_new_for(EM_FX_LIST *pool, uint32_t group, int32_t slots, const EM_FX *creator) {
    if (pool->count <= 0 || pool->emiters == nullptr) {
        particle_error("em_fx_init: cant create more emiters, increase that number when initing the particle system");
    }
    EM_FX *record = nullptr;
    for (int32_t i = 0; i < pool->count && record == nullptr; i++) {
        if (!(pool->emiters[i].flags & PARTICLE_IN_USE)) {
            record = &pool->emiters[i];
        }
    }
    // With all 50 records of a full pool running, record 49 is taken over. If record 49 is itself
    // the creator, the new sub-emitter is dropped instead.
    if (record == nullptr) {
        record = &pool->emiters[pool->count - 1];
        if (record == creator) {
            return nullptr;
        }
        em_delete(record);
    }
    *record = EM_FX{};
    record->group = static_cast<int32_t>(group);
    record->flags = PARTICLE_IN_USE;
    // Runs forever unless em_fx_init_for sets another life.
    record->life = -1;
    record->slots = slots;
    uint32_t have = 0;
    record->particles = static_cast<PARTICLE *>(gen_mem_realloc(
        __FILE__, __LINE__, nullptr, &have, static_cast<uint32_t>(slots), sizeof(PARTICLE), "emiter particles"));
    return record;
}

EM_FX *em_new(EM_FX_LIST *pool, uint32_t group, int32_t slots) { return em_new_for(pool, group, slots, nullptr); }

// Fixes the random values of this run here, life, place and start times among them. Only the
// particle type stays a range, since em_fx_create draws it anew for each particle.
static EM_FX *em_fx_init_for(EM_FX_LIST *pool, PARTICLE_FX *fx, PARTICLE_FX_EMITER *d, float x, float y, uint32_t group,
                             const EM_FX *creator) {
    if (d->slots <= 0) {
        particle_error("em_fx_init: max_particles=0 (maybe you defined more emiters than you actually used?)");
    }
    EM_FX *e = em_new_for(pool, group, d->slots, creator);
    if (e == nullptr) {
        return nullptr;
    }
    e->life = particle_mov_get_num(&d->life);
    e->total = d->total;
    e->interval = d->interval;
    e->start_creating = particle_mov_get_num(&d->start_creating);
    e->x = static_cast<float>(particle_mov_get_num(&d->x)) + x;
    e->y = static_cast<float>(particle_mov_get_num(&d->y)) + y;
    e->start_moving = particle_mov_get_num(&d->start_moving);
    e->mov = d->mov;
    particle_init_mov(&e->mov, &e->motion);
    e->particle_type = d->particle_type;
    e->create = em_fx_create;
    e->fx = fx;
    e->pool = pool;
    particle_tex_init(&e->tex, d->appearance);
    return e;
}

EM_FX *em_fx_init(EM_FX_LIST *pool, PARTICLE_FX *fx, PARTICLE_FX_EMITER *d, float x, float y, uint32_t group) {
    return em_fx_init_for(pool, fx, d, x, y, group, nullptr);
}

// Fills a slot that em_particle_new has just cleared. The drawn type is an index into the
// definitions of the same effect, and that definition's kind decides what happens.
void em_fx_create(EM_FX *e, PARTICLE *p) {
    const int32_t type = particle_mov_get_num(&e->particle_type);
    if (type < 0 || type >= e->fx->count) {
        particle_error("error when creating particle, type %i out of range", type);
    }
    PARTICLE_FX_EMITER *d = &e->fx->emiters[type];
    switch (d->kind) {
        case PARTICLE_KIND_PARTICLE:
            // The emitter's current place is added once; afterwards the particle moves on its own.
            p->x = static_cast<float>(particle_mov_get_num(&d->x)) + e->x;
            p->y = static_cast<float>(particle_mov_get_num(&d->y)) + e->y;
            p->life = particle_mov_get_num(&d->life);
            p->mov = d->mov;
            particle_init_mov(&p->mov, &p->motion);
            particle_tex_init(&p->tex, d->appearance);
            break;
        case PARTICLE_KIND_SUB_EMITER:
            // The slot is just a trigger. With life 0 and no texture it draws nothing and is
            // released in the same em_update, though it still counts towards the total.
            p->life = 0;
            em_fx_init_for(e->pool, e->fx, d, e->x, e->y, static_cast<uint32_t>(e->group), e);
            break;
        default: p->life = 0; break;
    }
}

PARTICLE *em_particle_new(EM_FX *e) {
    for (int32_t i = 0; i < e->slots; i++) {
        PARTICLE *p = &e->particles[i];
        if (!(p->flags & PARTICLE_IN_USE)) {
            *p = PARTICLE{};
            p->group = e->group;
            p->flags = PARTICLE_IN_USE;
            e->alive++;
            // The highest count alive is enough as a walking limit: the first free slot is taken,
            // so filling slot i means slots 0 to i are all in use and alive is at least i + 1.
            e->slots_used = std::max(e->slots_used, e->alive);
            return p;
        }
    }
    return nullptr;
}

// Negative starts tie creation to another time: with -1 and a visible_from of 500, particles come
// from emitter age 500 on. A value below -3 creates none.
static bool creating(const EM_FX *e) {
    switch (e->start_creating) {
        case -1: return e->age >= e->tex.visible_from;
        case -2: return e->age >= e->tex.visible_until;
        case -3: return e->age >= e->start_moving;
        default: return e->start_creating >= 0 && e->age >= e->start_creating;
    }
}

static void create_particles(EM_FX *e, int32_t dt) {
    if (e->create == nullptr) {  // a record made by em_new alone creates nothing
        return;
    }
    // Starts at 0, so the first particle comes at once. The overshoot is not carried over: with
    // interval 30 and steps of 20, one is made on every second update, 40 ms apart.
    e->next_creation -= dt;
    if (e->next_creation > 0) {
        return;
    }
    do {
        // Also ensures that em_particle_new finds a slot, so p is not null below. With an interval
        // of 0 or less this return is the way out of the loop, once the slots are full or the
        // total is reached.
        if (e->alive >= e->slots || (e->total > 0 && e->created >= e->total)) {
            return;
        }
        PARTICLE *p = em_particle_new(e);
        e->create(e, p);
        e->created++;
        e->next_creation = e->interval;
    } while (e->interval <= 0);
}

static bool ended(const EM_FX *e) {
    if (e->life == -1) {
        return false;
    }
    if (e->life == -2) {
        // Without a total, the emitter ends at the first update that leaves no particle alive.
        return (e->total <= 0 || e->created >= e->total) && e->alive == 0;
    }
    return e->age >= e->life;
}

// Creation comes first, so a new particle is drawn and moved in the same update. The end test
// follows the particle walk so that it sees the final alive count, and an emitter that ends is not
// drawn itself in that update.
void em_update(EM_FX *e, int32_t dt) {
    if (creating(e)) {
        create_particles(e, dt);
    }
    for (int32_t i = 0; i < e->slots_used; i++) {
        PARTICLE *p = &e->particles[i];
        if (!(p->flags & PARTICLE_IN_USE)) {
            continue;
        }
        particle_tex_draw(&p->tex, p->x, p->y, dt);
        particle_apply_mov(&p->mov, &p->motion, &p->x, &p->y, dt);
        // Tested before dt is added: with life 100 and steps of 40 the ages are 0, 40, 80 and 120,
        // so the particle is drawn four times and released in the fourth.
        if (p->age >= p->life) {
            p->flags = 0;
            e->alive--;
        }
        p->age += dt;
    }
    if (ended(e)) {
        em_delete(e);
        // em_delete has cleared the record, so nothing below may run on it.
        return;
    }
    particle_tex_draw(&e->tex, e->x, e->y, dt);
    if (e->age >= e->start_moving) {
        particle_apply_mov(&e->mov, &e->motion, &e->x, &e->y, dt);
    }
    e->age += dt;
}

// ---- The running effects ----------------------------------------------------

void particle_fx_start(EM_FX_LIST *pool, int32_t fx, float x, float y, uint32_t group) {
    if (pool == nullptr) {
        particle_error("particle_fx_start: particle system not inited");
    }
    PARTICLE_FX *table = particle_fx_table();
    if (table == nullptr) {
        particle_error("particle_fx_start: particle_fx_init() has not been used yet");
    }
    if (fx < 0 || fx >= particle_fx_count()) {
        particle_error("particle_fx_start: fx number %i is out of range", fx);
    }
    PARTICLE_FX *effect = &table[fx];
    if (effect->count == 0 || effect->emiters == nullptr) {
        particle_error("particle_fx_start: fx number %i is not defined or has no emiters", fx);
    }
    for (int i = 0; i < effect->count; i++) {
        // Particle and sub-emitter definitions are skipped here; they come into play when a
        // running emitter creates them.
        if (effect->emiters[i].kind == PARTICLE_KIND_EMITER) {
            em_fx_init(pool, effect, &effect->emiters[i], x, y, group);
        }
    }
}

void particle_fx_stop(EM_FX_LIST *pool, uint32_t group) {
    for (int32_t i = 0; i < pool->count; i++) {
        EM_FX *e = &pool->emiters[i];
        // Sub-emitters take over their creator's group, so they stop along with it.
        if ((e->flags & PARTICLE_IN_USE) && e->group == static_cast<int32_t>(group)) {
            em_delete(e);
        }
    }
}

void particle_system_update(EM_FX_LIST *pool, int32_t dt) {
    // A sub-emitter placed in a later record is reached in this same pass; one placed in an
    // earlier record gets its first update in the next.
    for (int32_t i = 0; i < pool->count; i++) {
        if (pool->emiters[i].flags & PARTICLE_IN_USE) {
            em_update(&pool->emiters[i], dt);
        }
    }
    // The particles bound textures of their own behind the back end's cache.
    gen_tex_bind_cache_invalidate();
}
