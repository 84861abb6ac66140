// The logic step: its 29 ordered steps, the level's start and the lost life.
#include <cmath>

#include "game/doors.h"
#include "game/game_hooks.h"
#include "game/game_math.h"
#include "game/game_objects.h"
#include "game/game_rules.h"
#include "game/game_state.h"
#include "game/keys.h"
#include "game/main_loop.h"
#include "game/world/game_errors.h"
#include "game/world/world.h"
#include "game/world/world_anim.h"
#include "game/world/world_objects.h"

// Indexes into an object's game_value array. GV_FACING holds 0 for left and 1 for right.
// GV_CONTACT is 0 in the air and nonzero on the ground, and 2 marks a skid, during which
// hero_control does not steer.
enum { GV_VX = 0, GV_FACING = 2, GV_CONTACT = 3, GV_PHASE = 4, GV_THRUST = 5, GV_SHADOW = 7 };

// Looked up again on every call and not kept across a step, because leave_sequence can start
// another level in the middle of Game_Step. Game_Step checks objects and player_object before the
// steps that use this.
static WORLD_OBJECT *hero() { return &objects[player_object]; }

// The ending finishes as a lost life. With lives set to 1, the decrement in Life_Lost_Update
// reaches 0 and takes the game over branch; a higher number would send the hero back to
// Player_Start instead. KEY_A ends the wait at once by the same route.
static void ending_countdown() {
    if (!(end_countdown > 0)) {
        return;
    }
    if (mapa_teclado[KEY_A]) {
        lives = 1;
        end_countdown = 0;
        life_lost = 1;
        return;
    }
    end_countdown -= 1;
    if (end_countdown <= 0) {
        lives = 1;
        life_lost = 1;
    }
}

static void sky_scroll() {
    if (!textured_sky || level_number < 0 || level_number >= LEVEL_RECORDS_MAX) {
        return;
    }
    sky_scroll_a += level_sky_speed_a[level_number] / 100.0;
    sky_scroll_b += level_sky_speed_b[level_number] / 100.0;
    // Brings a negative offset back into range by whole turns of 256, so -0.5 becomes 255.5. The
    // other offset is not wrapped here.
    while (sky_scroll_b < 0) {
        sky_scroll_b += 256;
    }
}

static void credits_step() {
    if (!attract_mode || menu_open) {
        return;
    }
    if (credit_line_count + 5 < credits_scroll / 12) {
        credits_scroll = credits_scroll == CREDITS_NOT_STARTED ? -150.0f : -1500.0f;
    }
    credits_scroll += static_cast<float>(0.5 * step_speed);
}

static void pause_key() {
    // The cooldown must have run out before the key counts again; without it a held key would flip
    // paused on step after step.
    if (mapa_teclado[KEY_P] == 1 && input_cooldown == 0 && !attract_mode) {
        paused = !paused;
        input_cooldown = PAUSE_COOLDOWN;
    }
}

// Takes the first table entry strictly above the score, so the table has to be in ascending order.
// With entries 1000 and 5000, a score of exactly 1000 gives 5000. Past the last entry the result
// is EXTRA_LIFE_NONE.
static void next_threshold() {
    next_extra_life = EXTRA_LIFE_NONE;
    for (int i = 0; i < EXTRA_LIFE_USED; i++) {
        if (extra_life_scores[i] > score) {
            next_extra_life = extra_life_scores[i];
            return;
        }
    }
}

// A rising score is compared with the threshold kept from earlier steps. At most one life is given
// per step, even if the score jumps over two thresholds, since next_threshold then looks above the
// new score. When the score stays or falls, as after a restart, the threshold is worked out
// afresh.
static void extra_life() {
    if (score > previous_score && !attract_mode) {
        if (score >= next_extra_life) {
            World_Play_Sound(SOUND_EXTRA_LIFE);
            extra_life_timer = 80;
            lives++;
            next_threshold();
        }
    } else {
        next_threshold();
    }
    previous_score = score;
}

struct STEP_INPUT {
    bool fly, fire, up, down, left, right;
};

// Adds the bits and does not OR them, so a bit may be recorded once per step at most; a second
// time would carry into the next bit. The byte has to start at 0, which play_part sees to before
// step_input runs.
static void record_move(uint8_t bits) {
    Demo_Move_Set(demo_step, static_cast<uint8_t>(Demo_Move_Get(demo_step) + bits));
}

// The player's input of this step: the key array (recorded into this step's
// movement byte), or the demo's movement byte in attract mode.
static STEP_INPUT step_input() {
    STEP_INPUT in = {};
    if (!attract_mode) {
        in.fly = mapa_teclado[KEY_UP] != 0 && !dying;
        in.fire = mapa_teclado[KEY_SPACE] == 1;
        if (in.fire) {
            record_move(MOVE_FIRE);
        }
        if (in.fly) {
            record_move(MOVE_FLY);
        }
    } else {
        const uint8_t m = Demo_Move_Get(demo_step);
        in.fly = m & MOVE_FLY;
        in.fire = m & MOVE_FIRE;
    }
    // The thrust count is refilled on every step the fly input is on, so it starts to run out only
    // after the input is released.
    if (in.fly) {
        hero()->game_value[GV_THRUST] = THRUST_STEPS;
    }
    if (!attract_mode && !dying) {
        in.up = mapa_teclado[KEY_UP] != 0;
        in.down = mapa_teclado[KEY_DOWN] != 0;
        in.left = mapa_teclado[KEY_LEFT] != 0;
        in.right = mapa_teclado[KEY_RIGHT] != 0;
        record_move(static_cast<uint8_t>((in.up ? MOVE_UP : 0) | (in.down ? MOVE_DOWN : 0) | (in.left ? MOVE_LEFT : 0) |
                                         (in.right ? MOVE_RIGHT : 0)));
    } else {
        // A dying hero in normal play also comes here. The byte read is then this step's own,
        // cleared by play_part and given no direction bits, so the four directions come out false.
        const uint8_t m = Demo_Move_Get(demo_step);
        in.up = m & MOVE_UP;
        in.down = m & MOVE_DOWN;
        in.left = m & MOVE_LEFT;
        in.right = m & MOVE_RIGHT;
    }
    return in;
}

// Contact is required, so a hero flying over a liquid is not affected; play_part kills him when
// this returns true.
static bool hero_in_liquid() {
    const WORLD_OBJECT *h = hero();
    return h->game_value[GV_CONTACT] != 0 && Liquid_Under(h->x, h->z, h->y);
}

// Left or right: a hero on the ground moving the other way skids first.
static void steer(bool toward_left) {
    int16_t *v = hero()->game_value;
    // The facing opposite to the wanted direction: 1 (right) when steering left. A moving hero on
    // the ground who faces that way gets contact 2 and keeps his speed and facing for this step.
    const int16_t away = toward_left ? 1 : 0;
    if (v[GV_CONTACT] != 0 && v[GV_FACING] == away && v[GV_VX] != 0) {
        v[GV_CONTACT] = 2;
        World_Play_Sound(SOUND_STOPPING);
        return;
    }
    v[GV_FACING] = toward_left ? 0 : 1;
    v[GV_VX] = Wrap16(v[GV_VX] + (toward_left ? -10 : 10));
}

// Pressing left and right together cancels out. The physics call comes last so that it works with
// the speed steer has just set, and it runs even with no key down.
static void hero_control(const STEP_INPUT &in) {
    if (dying) {
        return;
    }
    if (in.fire && fire_timer == 0) {
        fire_timer = FIRE_STEPS;
        World_Play_Sound(SOUND_FIRE);
    }
    if (hero()->game_value[GV_CONTACT] != 2 && in.left != in.right) {
        steer(in.left);
    }
    Object_Physics(player_object, 0, true);
}

// One timer serves two purposes. Above 0 it counts down the steps the flame is out; below 0 it
// counts up to 0 as the cooldown, and hero_control accepts a new shot only at exactly 0. While the
// hero is dying the cooldown stands still.
static void fire_step() {
    // Counts down on steps without fire too, so after a long enough pause a new shot puffs at
    // once. During a shot the reset to 10 gives one puff every 10 steps.
    fire_puff_countdown--;
    if (fire_timer > 0) {
        fire_timer--;
        if (fire_timer <= 0 || dying) {
            fire_timer = FIRE_COOLDOWN;
        }
        const WORLD_OBJECT *h = hero();
        WORLD_OBJECT *f = &objects[fire_object];
        // Half of each width, so the two sprites meet edge to edge: a flame 40 wide and a hero 30
        // wide are placed 20 + 15 = 35 apart.
        const int32_t reach = f->width / 2 + h->width / 2;
        double x;
        if (h->game_value[GV_FACING] == 1) {
            x = h->x + reach;
            f->flip_x = 0;
            if (fire_puff_countdown < 1) {
                Game_Hooks()->particle_fx_start(1, 0, 0, 2);
                fire_puff_countdown = 10;
            }
        } else {
            x = h->x - reach;
            f->flip_x = 1;
            if (fire_puff_countdown < 1) {
                Game_Hooks()->particle_fx_start(2, 0, 0, 3);
                fire_puff_countdown = 10;
            }
        }
        f->translucency = 100;
        Place_Object(fire_object, x, h->y + 10, h->z);
    }
    if (fire_timer <= 0) {
        Object_Park(fire_object);
        if (fire_timer < 0 && !dying) {
            fire_timer++;
        }
    }
}

// The type is read again before each range test, so an object that Enemy_Step turned into a type
// from 50 to 59 would also get its Stunned_Step in the same pass. Objects marked NO_SHADOW are
// skipped altogether.
static void object_tests() {
    if (dying) {
        return;
    }
    for (int i = 0; i <= object_count; i++) {
        if (objects[i].game_value[GV_SHADOW] == NO_SHADOW) {
            continue;
        }
        if (objects[i].type >= 20 && objects[i].type <= 29) {
            Object_Eat_Test(i);
        }
        if (objects[i].type >= 60 && objects[i].type <= 99) {
            Enemy_Step(i);
        }
        if (objects[i].type >= 50 && objects[i].type <= 59) {
            Stunned_Step(i);
        }
    }
}

static void play_part() {
    // Skipping the level sets the same two flags as clearing its enemies. The rest of this step
    // still runs, and leave_sequence picks the flags up later in the same Game_Step; from the next
    // step on play_part is not called, so exit_started is not raised again.
    if (mapa_teclado[KEY_F5] == 1 && !attract_mode && level_number < 50) {
        level_leaving = 1;
        exit_started = 1;
    }
    if (!attract_mode) {
        Demo_Move_Set(demo_step, 0);
    }
    const STEP_INPUT in = step_input();
    if (hero_in_liquid()) {
        Player_Die();
    }
    if (enemies_left == 0) {
        level_leaving = 1;
        exit_started = 1;
    }
    hero_control(in);
    fire_step();
    object_tests();
    Effects_Update();
}

// Demo steps advance only in attract mode: outside it the byte of step 0 is
// the one recorded, so no amount of play runs past the table.
static void demo_count() {
    demo_over = 0;
    if (attract_mode) {
        // Tested before the increment: with a length of 3, the steps 0, 1 and 2 pass and the
        // fourth call sets demo_over. The call comes after play_part, so the byte just played
        // belongs to the step counted here.
        if (demo_step >= demo_length) {
            demo_over = 1;
        }
        demo_step++;
    }
}

static void move_hero_by(double dx, double dy, double dz) {
    WORLD_OBJECT *h = hero();
    h->x += dx;
    h->y += dy;
    h->z += dz;
}

// Brings the hero in while the camera backs away by 0.2 a step, about 275 steps from a distance of
// 25 to 80. The glide's sums need not land on the start point, so the hero is put there exactly at
// the end.
static void entry_glide() {
    if (!level_entering) {
        return;
    }
    camera_distance += 0.2;
    move_hero_by(0.15, -0.5, -0.5);
    if (camera_distance > 80) {
        WORLD_OBJECT *h = hero();
        h->x = start_point[0];
        h->y = start_point[1];
        h->z = start_point[2];
        camera_distance = 80;
        level_entering = 0;
        level_title_timer = 130;
        // Both restart when play begins, not when the glide does. The glide's steps have been
        // advancing demo_step in attract mode, and without the reset the demo would begin part way
        // through its moves.
        rand_index = 0;
        demo_step = 0;
    }
}

static void leave_sequence() {
    if (!level_leaving) {
        return;
    }
    level_complete_timer = level_complete_timer - 1 < 0 ? 0 : level_complete_timer - 1;
    Object_Park(fire_object);
    // Runs once per exit: the flag is cleared at once, while level_leaving stays set for the steps
    // that follow.
    if (exit_started) {
        exit_started = 0;
        level_complete_timer = 130;
        Game_Hooks()->particle_fx_start(0, 0, 0, 1);
        World_Play_Sound(SOUND_WIN_LEVEL);
        Hero_Animation("player_leave_level", -1, 0);
        hero()->translucency = 0;
    }
    camera_distance -= 0.2;
    if (end_countdown == END_COUNTDOWN_OFF) {
        const WORLD_OBJECT *h = hero();
        const double third = h->width / 3.0;
        // The floor is probed a third of the width to either side, 10 units for a hero 30 wide. If
        // it is higher than the hero at either point he rises without moving in z.
        if (Get_Floor_Height(h->x - third, h->z - 2) <= h->y && Get_Floor_Height(h->x + third, h->z - 2) <= h->y) {
            move_hero_by(0.15, 0.5, 0.5);
        } else {
            move_hero_by(0.15, 0.5, 0);
        }
    }
    if (camera_distance < 25) {
        camera_distance = 25;
        // With 10 levels, 0 to 8 lead on to the next and 9 starts the ending. On the last level
        // the camera stays at 25 and this block is reached again at every step, so the
        // END_COUNTDOWN_OFF test keeps the countdown from restarting.
        if (level_number < level_count - 1) {
            level_number++;
            level_entering = 1;
            level_leaving = 0;
            Game_Hooks()->level_start();
        } else if (end_countdown == END_COUNTDOWN_OFF) {
            end_countdown = ENDING_STEPS;
        }
    }
}

// Waits for the running animation to use up its loops, then acts by phase: phase 1 starts the
// second animation, and the end of that one raises life_lost. Life_Lost_Update clears dying, which
// stops this sequence.
static void death_sequence() {
    if (!dying) {
        return;
    }
    hero()->translucency = 0;
    camera_distance = camera_distance - 1.2 < 25 ? 25 : camera_distance - 1.2;
    if (Object_EStuff[player_object].loops_left != 0) {
        return;
    }
    if (death_phase == 1) {
        death_phase = 2;
        Hero_Animation("player_die1", 1, 8);
    } else {
        life_lost = 1;
    }
}

// Left out while dying, entering or leaving, because it would replace the animations that
// Hero_Animation started for those sequences.
static void hero_look() {
    if (dying || level_leaving || level_entering) {
        return;
    }
    WORLD_OBJECT *h = hero();
    const bool in_air = h->game_value[GV_CONTACT] == 0;
    const char *name = h->game_value[GV_FACING] == 0 ? (in_air ? "player_left" : "player_left_walking")
                                                     : (in_air ? "player_right" : "player_right_walking");
    const int animation = Get_Animation_By_Name(name);
    if (animation < 0) {
        Show_Error("cant find the sprites %s", name);
    } else {
        // The phase counts in hundredths of a frame, so 250 shows frame 2. The shadow gets the
        // same animation and frame to keep its outline in step with the hero.
        const int frame = h->game_value[GV_PHASE] / 100;
        asign_animation_to_object(player_object, animation, 1000, frame);
        asign_animation_to_object(player_shadow, animation, 1000, frame);
    }
    h->height = sprites[1].height;
    h->width = sprites[1].width;
    h->translucency = 0;
}

static void hero_and_shadow_place() {
    WORLD_OBJECT *h = hero();
    Place_Object(player_object, h->x, h->y, h->z);
    WORLD_OBJECT *s = &objects[player_shadow];
    s->height = Wrap16(h->height / 3);
    s->light = 0;
    s->translucency = 0;
    if (Tile_Is_Solid(static_cast<float>(h->x), static_cast<float>(h->z))) {
        Object_Park(player_shadow);
    } else {
        Place_Object(player_shadow, h->x, Get_Floor_Height(h->x, h->z), h->z - 0.1);
    }
}

// The order matters. play_part raises the leaving flags that leave_sequence handles in the same
// step, and demo_count follows the use of the demo byte. The sequences move the hero by writing
// his coordinates directly, so the camera target, his look and Place_Object come after them.
void Game_Step() {
    if (objects == nullptr || sprites == nullptr || player_object <= 0) {
        return;  // no level loaded
    }
    const double t = 3 * step_speed;
    Animate_Bitmaps(t);
    Animate_Moving_Cells(t);
    Animate_Objects(t);
    ending_countdown();
    sky_scroll();
    Water_Animate(0.5f);
    Lava_Bubbles();
    Doors_Update();
    Elevators_Update();
    credits_step();
    pause_key();
    extra_life();
    if (!level_entering && !level_leaving) {
        play_part();
    }
    // Multiplied before dividing: a tilt of 85 gives -1870 / 50, about -37.
    view_tilt_offset = -22 * view_tilt / 50;
    demo_count();
    entry_glide();
    level_title_timer = level_title_timer - 1 < 0 ? 0 : level_title_timer - 1;
    leave_sequence();
    death_sequence();
    camera_target_x = hero()->x;
    camera_target_z = hero()->z + 1.5 * cell_size;
    hero_look();
    hero_and_shadow_place();
}

void Level_Rules_Init() {
    Object_Pools_Create();
    Doors_Init();
    Elevators_Init();
    Water_Init();
}

void Level_Rules_Start() {
    sky_scroll_a = 0;
    sky_scroll_b = 0;
    Effects_Park();
    level_leaving = 0;
    view_tilt = 85;
    Player_Start();
}

// The flag is cleared so that one death costs one life. Going from 2 lives to 1 restarts the
// player; going from 1 to 0 pauses the game and starts the game over timer.
void Life_Lost_Update() {
    if (!life_lost) {
        return;
    }
    lives--;
    dying = 0;
    life_lost = 0;
    if (lives < 1) {
        name_entry = 0;
        game_over_timer = 150;
        paused = 1;
        World_Play_Sound(SOUND_GAME_OVER);
    } else {
        Player_Start();
    }
}
