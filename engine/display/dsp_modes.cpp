// Video modes: the mode list, choosing, applying and switching modes, the
// full-screen toggle, the [Display] settings and display open and close.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/bitmap/jx_bit_convert.h"
#include "engine/bitmap/jx_bit_copy.h"
#include "engine/core/jx_input.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_message.h"
#include "engine/display/dsp_internal.h"
#include "engine/display/jx_dsp_splash.h"
#include "engine/display/jx_dsp_screen.h"
#include "platform/plat_instance.h"

namespace {

// The styles jx_dsp_video_mode_switch puts back on a window leaving full screen are these same
// bits, so the frame measured in jx_dsp_settings_read matches a windowed game's frame.
constexpr uint32_t kCreationStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;

const JX_PLAT_WINDOW *win() { return jx_plat_window(); }

// Reads 0 until jx_dsp_open has stored the setup, so before that every flag test comes out as not
// set.
uint32_t video_flags() { return g_dsp.video ? g_dsp.video->flags : 0; }

const char *settings() { return jx_io_get_settings_path(); }

// Drops the engine's two flags and the game's optional one together. apply_tail raises them again
// once a mode stands.
void clear_ready() {
    jx_dsp_ready = 0;
    g_dsp.surfaces_ready = 0;
    if (g_dsp.app && g_dsp.app->ready_flag) g_dsp.app->ready_flag->store(0);
}

// Room for one more mode: grows the list by `step` entries when it is full.
int grow(int32_t step) {
    // The pointer is tested as well as the count, because append writes without a check of its own
    // and relies on a 1 from here.
    if (g_dsp.modes && g_dsp.mode_count < g_dsp.mode_capacity) return 1;
    // Mode indices travel as int16_t, which ends at 32767. Stopping at 32000 keeps every index
    // positive, so -1 stays free to mean no mode.
    if (g_dsp.mode_count >= 32000) return 0;
    int32_t capacity = g_dsp.mode_capacity + step;
    // The result is tested before it replaces g_dsp.modes, so after a failure the stored pointer
    // and capacity are unchanged.
    void *p = jx_mem_realloc(g_dsp.modes, static_cast<uint32_t>(capacity * sizeof(JX_VIDEO_MODE)));
    if (!p) return 0;
    g_dsp.modes = static_cast<JX_VIDEO_MODE *>(p);
    g_dsp.mode_capacity = capacity;
    return 1;
}

// Writes the entry just past the last one and returns its index. Call grow first. The entry is
// reset before it is filled, so fields the platform does not report start at their defaults.
int16_t append(const JX_PLAT_MODE &m, uint32_t flags) {
    JX_VIDEO_MODE &e = g_dsp.modes[g_dsp.mode_count];
    e = JX_VIDEO_MODE{};
    e.width = m.width;
    e.height = m.height;
    e.bpp = static_cast<int16_t>(m.bpp);
    e.refresh = m.refresh;
    e.flags = flags;
    return g_dsp.mode_count++;
}

// Compares depth exactly and leaves the refresh rate out; jx_dsp_directdraw_probe tests the rate
// separately.
int same_size_depth(const JX_VIDEO_MODE &e, uint32_t w, uint32_t h, int32_t bpp) {
    return e.width == w && e.height == h && e.bpp == bpp;
}

// The desktop mode as the display reports it; the minimum size at the game
// depth when it cannot be read.
JX_PLAT_MODE desktop_mode(int *known) {
    JX_PLAT_MODE d{};
    *known = win()->mode_desktop(&d);
    if (!*known) {
        d.width = static_cast<uint32_t>(g_dsp.app->min_width);
        d.height = static_cast<uint32_t>(g_dsp.app->min_height);
        d.bpp = static_cast<int32_t>(g_dsp.game_depth);
    }
    return d;
}

// Gives -1 for no preset, no preset table or no matching mode. The index is not tested against the
// table's length, so it must be a valid one when it is not negative.
int16_t preset_mode(int16_t preset) {
    if (preset < 0 || !g_dsp.presets) return -1;
    const JX_DSP_PRESET &p = g_dsp.presets[preset];
    return jx_dsp_video_mode_find(static_cast<uint32_t>(p.width), static_cast<uint32_t>(p.height),
                                  jx_dsp_lookup_depth());
}

void copy_out() {
    JX_DSP_VIDEO_SETUP *v = g_dsp.video;
    if (!v) return;
    const JX_VIDEO_MODE *m = jx_dsp_mode(g_dsp.current);
    if (v->mode_copy && m) {
        // The card fields are written into the game's copy by jx_dsp_3d_card_identify, not into
        // the list. Assigning the list entry would wipe them, so they are set aside and put back
        // when the card is accelerated.
        uint32_t accelerated = v->mode_copy->flags & JX_MODE_ACCELERATED;
        uint32_t card = v->mode_copy->card_id, mb = v->mode_copy->texture_mb, depth = v->mode_copy->max_texture_depth;
        *v->mode_copy = *m;
        if (g_dsp.accelerated) {
            v->mode_copy->flags |= accelerated | JX_MODE_ACCELERATED;
            v->mode_copy->card_id = card;
            v->mode_copy->texture_mb = mb;
            v->mode_copy->max_texture_depth = depth;
        }
    }
    if (v->screen_copy) *v->screen_copy = jx_dsp_virtual_screen;
}

// Called at the end of every successful apply and again when 3D starts, because the first 3D apply
// runs its tail while jx_dsp_3d_running is still 0.
void use_copy_routines() {
    if (jx_dsp_3d_running) {
        jx_dsp_copy_routine = jx_bit_copy_3d;
        jx_dsp_copy_transp_routine = jx_bit_copy_transp_3d;
    } else {
        jx_dsp_copy_routine = jx_dsp_soft_copy_routine;
        jx_dsp_copy_transp_routine = jx_dsp_soft_copy_transp_routine;
    }
}

// The tail of every apply (both paths): ready flags, placement, menus, the
// picture rectangle, the game's copies.
int apply_tail() {
    JX_DSP_APP *app = g_dsp.app;
    // Used without a null test: jx_dsp_video_mode_apply has already looked up the same index and
    // given up if it was invalid.
    const JX_VIDEO_MODE *m = jx_dsp_mode(g_dsp.current);
    // Raised ahead of the placement and refresh below, while jx_dsp_ready waits until the refresh
    // has succeeded.
    g_dsp.surfaces_ready = 1;
    int16_t choice_depth = (video_flags() & JX_VIDEO_3D) ? 16 : static_cast<int16_t>(g_dsp.game_depth);
    if (m->bpp == choice_depth) g_dsp.depth_choice = 1;
    // An empty or inverted client rectangle has no usable size, so the virtual size at 0,0 stands
    // in for it.
    if (g_dsp.client_rect.right - g_dsp.client_rect.left <= 0 || g_dsp.client_rect.bottom - g_dsp.client_rect.top <= 0)
        g_dsp.client_rect = JX_PLAT_RECT{0, 0, app->virtual_width, app->virtual_height};
    // Position comes from the window rectangle but size from the client rectangle, the same
    // pairing jx_dsp_save_settings writes as WindowPosition.
    jx_dsp_window_set(g_dsp.window_rect.left, g_dsp.window_rect.top, g_dsp.client_rect.right - g_dsp.client_rect.left,
                      g_dsp.client_rect.bottom - g_dsp.client_rect.top, nullptr);
    jx_dsp_menu_update();
    if (jx_dsp_fullscreen) {
        JX_PLAT_RECT &fp = g_dsp.full_position;
        int32_t mw = static_cast<int32_t>(m->width), mh = static_cast<int32_t>(m->height);
        // A picture too wide for the mode is cut to the mode less its margin, split evenly. With a
        // mode 800 wide, margin 20 and a picture 790 wide, 780 < 790, so it becomes 10 to 790,
        // which is 780 wide. The height is handled alike.
        if (mw - app->margin_x < fp.right - fp.left) {
            fp.left = app->margin_x / 2;
            fp.right = mw - app->margin_x / 2;
        }
        if (mh - app->margin_y < fp.bottom - fp.top) {
            fp.top = app->margin_y / 2;
            fp.bottom = mh - app->margin_y / 2;
        }
        // The resize takes differences, not sizes: a rectangle 1024 wide over a virtual screen 800
        // wide passes +224.
        jx_dsp_virtual_resize(&jx_dsp_virtual_screen,
                              static_cast<int16_t>(fp.right - fp.left - jx_dsp_virtual_screen.w),
                              static_cast<int16_t>(fp.bottom - fp.top - jx_dsp_virtual_screen.h), &fp);
        if (g_dsp.present) g_dsp.present();
    }
    // A failed refresh leaves before the ready flags go up, so the apply counts as failed. A
    // minimised window skips the refresh and still becomes ready.
    if (!jx_dsp_minimized && !jx_dsp_refresh()) return 0;
    copy_out();
    jx_dsp_ready = 1;
    // Lets jx_dsp_video_mode_switch tell a failed switch in a running game from a failure before
    // any mode has worked.
    g_dsp.ever_applied = 1;
    if (app->fullscreen_flag) *app->fullscreen_flag = jx_dsp_fullscreen;
    if (app->ready_flag) app->ready_flag->store(1);
    if (app->low_res_flag) *app->low_res_flag = 0;
    if (app->high_res_flag) *app->high_res_flag = 0;
    // Looked up afresh because the mode a preset maps to depends on the list and the lookup depth.
    // The test for >= 0 keeps a preset without a mode from counting as a match.
    int16_t low = preset_mode(g_dsp.low_preset), high = preset_mode(g_dsp.high_preset);
    if (app->low_res_flag && low >= 0 && low == g_dsp.current) *app->low_res_flag = 1;
    if (app->high_res_flag && high >= 0 && high == g_dsp.current) *app->high_res_flag = 1;
    use_copy_routines();
    return 1;
}

// The depth of the back surface of a mode: a 15-bit mode's pixels are
// 16-bit words (5-5-5), as a DirectDraw surface of it reports.
int32_t surface_depth(const JX_VIDEO_MODE *m) { return m->bpp == 15 ? 16 : m->bpp; }

// The software path: the mode set (full screen) or left (windowed), then the
// back surface of the mode's size and depth with the routines of the (game
// depth, surface depth) pair, presented to the window's surface.
int apply_software() {
    const JX_VIDEO_MODE *m = jx_dsp_mode(g_dsp.current);
    uint32_t flags = video_flags();
    if (flags & JX_VIDEO_FIXED_SIZE)
        jx_dsp_window_set(jx_dsp_virtual_screen.x, jx_dsp_virtual_screen.y, g_dsp.app->virtual_width,
                          g_dsp.app->virtual_height, nullptr);
    // The setup's restrictions override whatever state the caller asked for. Code that needs to
    // leave full screen must therefore clear JX_VIDEO_FULLSCREEN_ONLY first, as jx_dsp_close does.
    if (flags & JX_VIDEO_WINDOWED_ONLY)
        jx_dsp_fullscreen = 0;
    else if (flags & JX_VIDEO_FULLSCREEN_ONLY)
        jx_dsp_fullscreen = 1;
    // A minimised game gives the desktop back. The wanted state is saved once, with -1 meaning
    // nothing saved, so a second apply while minimised does not overwrite it with the 0 set here.
    if (jx_dsp_minimized) {
        if (g_dsp.saved_fullscreen == -1) g_dsp.saved_fullscreen = static_cast<int32_t>(jx_dsp_fullscreen);
        jx_dsp_fullscreen = 0;
    }
    // A refused pair changes no display mode.
    int32_t depth = surface_depth(m);
    if (!jx_dsp_screen_routines(static_cast<int32_t>(g_dsp.game_depth), depth).blit) return 0;
    // The display gets the mode's own depth, 15 included, while the back surface below is made
    // with the depth from surface_depth.
    JX_PLAT_MODE pm{m->width, m->height, m->bpp, m->refresh, 0};
    if (jx_dsp_fullscreen) {
        if (!win()->mode_set(g_dsp.main_window, &pm)) return 0;
    } else {
        win()->mode_leave(g_dsp.main_window);
    }
    if (!jx_dsp_screen_apply(g_dsp.main_window, static_cast<int32_t>(m->width), static_cast<int32_t>(m->height), depth,
                             static_cast<int32_t>(g_dsp.game_depth), jx_dsp_fullscreen))
        return 0;
    // Must be set before the tail, which presents through this pointer in full screen.
    g_dsp.present = jx_dsp_screen_present;
    return apply_tail();
}

// Card identification: the first word of the table that the upper-cased
// renderer string contains.
struct CARD {
    // The word has to be in upper case to match. The three numbers go to card_id, texture_mb and
    // max_texture_depth of the game's mode copy.
    const char *word;
    uint32_t id, mb, depth;
};
// Order matters, since the search stops at the first hit: "NVIDIA GEFORCE 256" must meet GEFORCE
// 256 and get id 33 before the general NVIDIA row would give it 32.
const CARD kCards[] = {
    {"VOODOO2", 3, 4, 16},       {"VOODOO3", 4, 8, 16},  {"VOODOO4", 5, 16, 16},
    {"VOODOO5", 6, 16, 32},      {"BANSHEE", 1, 8, 16},  {"TNT", 32, 16, 32},
    {"GEFORCE 256", 33, 16, 32}, {"NVIDIA", 32, 16, 32}, {"RAGE 128", 61, 16, 32},
};

// Succeeds when the text starts with four comma-separated numbers. Otherwise the outputs stay
// untouched, so a caller can parse a fallback into the same variables.
int parse_four(const char *text, int32_t *a, int32_t *b, int32_t *c, int32_t *d) {
    long v[4];
    if (sscanf(text, "%ld,%ld,%ld,%ld", &v[0], &v[1], &v[2], &v[3]) != 4) return 0;
    *a = static_cast<int32_t>(v[0]);
    *b = static_cast<int32_t>(v[1]);
    *c = static_cast<int32_t>(v[2]);
    *d = static_cast<int32_t>(v[3]);
    return 1;
}

}  // namespace

// ---------------------------------------------------------------- views

int16_t jx_dsp_mode_count() { return g_dsp.mode_count; }
// Accepts any index, -1 included, and answers null for one outside the list, which spares callers
// a range check. The pointer leads into the list itself, so it must not be kept across a call that
// grows or frees the list.
const JX_VIDEO_MODE *jx_dsp_mode(int16_t index) {
    if (!g_dsp.modes || index < 0 || index >= g_dsp.mode_count) return nullptr;
    return &g_dsp.modes[index];
}
int16_t jx_dsp_mode_current() { return g_dsp.current; }
int16_t jx_dsp_mode_desktop() { return g_dsp.desktop; }
// This target and the full-screen one remember the mode last chosen for each state;
// jx_dsp_fullscreen_toggle switches between them.
int16_t jx_dsp_mode_windowed_target() { return g_dsp.windowed_target; }
int16_t jx_dsp_mode_fullscreen_target() { return g_dsp.fullscreen_target; }
JX_PLAT_RECT jx_dsp_full_position() { return g_dsp.full_position; }
uint32_t jx_dsp_depth_choice() { return g_dsp.depth_choice; }
uint32_t jx_dsp_3d_accelerated() { return g_dsp.accelerated; }

// ---------------------------------------------------------------- the list

int jx_dsp_list_modes() {
    // Builds a list limited to modes the game can use. A list that already exists is added to
    // rather than emptied. Success means that a current mode is set.
    if (!g_dsp.app) return 0;
    if (!g_dsp.modes) {
        g_dsp.mode_capacity = 0;
        g_dsp.mode_count = 0;
        if (!grow(50)) return 0;
    }
    int known = 0;
    JX_PLAT_MODE d = desktop_mode(&known);
    int n = win()->mode_count();
    for (int i = 0; i < n; ++i) {
        JX_PLAT_MODE m{};
        if (!win()->mode_get(i, &m)) break;
        // Modes shallower than the game depth or below the minimum size are left out here, whereas
        // jx_dsp_directdraw_probe keeps them in its list.
        if (m.bpp < static_cast<int32_t>(g_dsp.game_depth) || m.width < static_cast<uint32_t>(g_dsp.app->min_width) ||
            m.height < static_cast<uint32_t>(g_dsp.app->min_height))
            continue;
        if (!grow(10)) break;  // the list simply ends
        int16_t k = append(m, m.flags);
        // The refresh rate is not compared, so if two entries differ from each other in nothing
        // but the rate, the later one becomes all four indices.
        if (m.width == d.width && m.height == d.height && m.bpp == d.bpp)
            g_dsp.current = g_dsp.desktop = g_dsp.windowed_target = g_dsp.fullscreen_target = k;
    }
    return g_dsp.current != -1;
}

// Returns 1 to go on and 0 to stop. The probe then carries on with the modes gathered so far
// instead of failing at once.
int jx_dsp_mode_enum_callback(const JX_PLAT_MODE *mode) {
    if (!grow(100)) {
        jx_dsp_message("Can't allocate memory for list of video modes", nullptr, MB_OK);
        return 0;
    }
    // The platform's interlaced modes keep flag 2, which no lookup chooses.
    append(*mode, mode->flags & JX_MODE_INTERLACED);
    return 1;
}

// Rebuilds the list from index 0, reusing its memory, then picks the current and desktop modes.
// The Resolution setting takes part, so jx_dsp_settings_read has to run earlier for it to count.
int jx_dsp_directdraw_probe() {
    clear_ready();
    g_dsp.mode_count = 0;
    g_dsp.current = g_dsp.desktop = g_dsp.windowed_target = g_dsp.fullscreen_target = -1;
    int n = win()->mode_count();
    if (n <= 0) return jx_dsp_fatal("DirectDraw Init FAILED 01");
    for (int i = 0; i < n; ++i) {
        JX_PLAT_MODE m{};
        if (!win()->mode_get(i, &m)) return jx_dsp_fatal("DirectDraw Init FAILED 03");
        if (!jx_dsp_mode_enum_callback(&m)) break;
    }
    JX_PLAT_MODE d{};
    if (!win()->mode_desktop(&d)) return jx_dsp_fatal("DirectDraw Init FAILED 03C");
    for (int16_t i = 0; i < g_dsp.mode_count; ++i) {
        const JX_VIDEO_MODE &e = g_dsp.modes[i];
        // The stored resolution is accepted only at the desktop's refresh rate, and the first
        // match stays. A res_width of 0 means no Resolution was read.
        if (g_dsp.current < 0 && g_dsp.res_width > 0 &&
            same_size_depth(e, static_cast<uint32_t>(g_dsp.res_width), static_cast<uint32_t>(g_dsp.res_height),
                            g_dsp.res_depth) &&
            e.refresh == d.refresh)
            g_dsp.current = i;
        if (same_size_depth(e, d.width, d.height, d.bpp) && e.refresh == d.refresh) g_dsp.desktop = i;
    }
    // With no usable stored resolution the game starts from the desktop mode. If that is not in
    // the list either, current and desktop both stay -1 and the message below follows.
    if (g_dsp.current < 0)
        for (int16_t i = 0; i < g_dsp.mode_count && g_dsp.current < 0; ++i)
            if (same_size_depth(g_dsp.modes[i], d.width, d.height, d.bpp) && g_dsp.modes[i].refresh == d.refresh)
                g_dsp.current = i;
    // A window lives on the desktop mode, while full screen goes to the mode picked from the
    // settings.
    g_dsp.windowed_target = g_dsp.desktop;
    g_dsp.fullscreen_target = g_dsp.current;
    if (g_dsp.current < 0 || g_dsp.desktop < 0) {
        jx_dsp_message(
            "We could not determine the graphic mode. You probably tried to run this programm from a fullscreen DOS "
            "shell. Now that we are back into windows mode we are going to check the video modes one last time. If "
            "you get this message again then there is something we cannot figure out on your system and this program "
            "will quit.You should try to run it again by double clicking on its icon...",
            nullptr, MB_OK);
        return 0;
    }
    return 1;
}

// Searches twice so that an exact depth wins wherever it stands in the list. For depth 16 in a
// list holding the size at 32 and then 16, the first pass returns the 16-bit entry. Interlaced
// modes are passed over both times.
int16_t jx_dsp_video_mode_find(uint32_t width, uint32_t height, int16_t depth) {
    for (int16_t i = 0; i < g_dsp.mode_count; ++i) {
        const JX_VIDEO_MODE &e = g_dsp.modes[i];
        if (!(e.flags & JX_MODE_INTERLACED) && e.width == width && e.height == height && e.bpp == depth) return i;
    }
    // No exact depth: take the first deeper entry in list order, which need not be the nearest
    // depth. For 16 with the size listed at 32 and then 24, the result is the 32-bit mode.
    for (int16_t i = 0; i < g_dsp.mode_count; ++i) {
        const JX_VIDEO_MODE &e = g_dsp.modes[i];
        if (!(e.flags & JX_MODE_INTERLACED) && e.width == width && e.height == height && e.bpp >= depth) return i;
    }
    return -1;
}

// ---------------------------------------------------------------- settings

void jx_dsp_settings_read() {
    JX_DSP_APP *app = g_dsp.app;
    const char *file = settings();
    char text[128];
    // Zeros mark a missing resolution, so a value from an earlier read cannot survive a missing or
    // malformed entry.
    g_dsp.res_width = g_dsp.res_height = 0;
    g_dsp.res_depth = 0;
    if (file && jx_io_ini_get_string("Display", "Resolution", text, sizeof text - 1, file)) {
        int w, h, d;
        // All three numbers are needed: "1024x768" yields two and leaves the zeros in place.
        if (sscanf(text, "%dx%dx%d", &w, &h, &d) == 3) {
            g_dsp.res_width = w;
            g_dsp.res_height = h;
            g_dsp.res_depth = static_cast<int16_t>(d);
        }
    }
    // The default position: the descriptor's, else centred for a window of
    // the creation style with a menu around the virtual size.
    JX_PLAT_RECT frame{0, 0, app->virtual_width, app->virtual_height};
    // Widens the virtual size by frame and menu. What is added in height is kept in extra_height.
    win()->adjust_rect(&frame, kCreationStyle, 1);
    g_dsp.extra_height = (frame.bottom - frame.top) - app->virtual_height;
    int32_t sw = 0, sh = 0;
    win()->desktop_size(&sw, &sh);
    // A negative descriptor position asks for centring: on a desktop 1024 wide, a frame 648 wide
    // starts at (1024 - 648) / 2 = 188.
    int32_t x = app->x >= 0 ? app->x : (sw - (frame.right - frame.left)) / 2;
    int32_t y = app->y >= 0 ? app->y : (sh - (frame.bottom - frame.top)) / 2;
    char fallback[96];
    // Written in the settings' own format, so one parser serves both sources and both positions
    // below can fall back on it.
    snprintf(fallback, sizeof fallback, "%ld,%ld,%ld,%ld", static_cast<long>(x), static_cast<long>(y),
             static_cast<long>(app->virtual_width), static_cast<long>(app->virtual_height));
    int32_t a = 0, b = 0, c = 0, d = 0;
    if (!file || !jx_io_ini_get_string("Display", "WindowPosition", text, sizeof text - 1, file) ||
        !parse_four(text, &a, &b, &c, &d))
        parse_four(fallback, &a, &b, &c, &d);
    jx_dsp_window_set(a, b, c, d, &g_dsp.window_rect);
    int32_t fs = 0;
    // Any nonzero value counts as full screen and is stored as 1. Without an entry the descriptor
    // decides.
    if (file && jx_io_ini_get_int("Display", "Fullscreen", &fs, file))
        jx_dsp_fullscreen = fs ? 1 : 0;
    else
        jx_dsp_fullscreen = app->default_fullscreen ? 1 : 0;
    if (!file || !jx_io_ini_get_string("Display", "FullPosition", text, sizeof text - 1, file) ||
        !parse_four(text, &a, &b, &c, &d))
        parse_four(fallback, &a, &b, &c, &d);
    // The text holds position and size, the rectangle holds edges: "100,50,640,480" becomes 100,
    // 50, 740, 530. jx_dsp_save_settings subtracts again when it writes.
    g_dsp.full_position = JX_PLAT_RECT{a, b, a + c, b + d};
    g_dsp.skip_message_box = 0;
    if (file) {
        // The same mode call stands before and after the read, so the change covers SkipMessageBox
        // alone. Keep the two calls paired.
        jx_io_ini_set_mode(nullptr, JX_INI_TOGGLE_KEYS);
        jx_io_ini_get_int("Display", "SkipMessageBox", &g_dsp.skip_message_box, file);
        jx_io_ini_set_mode(nullptr, JX_INI_TOGGLE_KEYS);
    }
}

// Changes the stored setting, not the running state; it takes effect when jx_dsp_settings_read
// next runs. Debug games are left alone.
void jx_dsp_default_fullscreen() {
    if (g_dsp.app && !g_dsp.app->debug && settings()) jx_io_ini_write_int("Display", "Fullscreen", 1, settings());
}

// Must run while the mode list still exists, because the resolution is read from an entry. Without
// a settings file nothing is saved.
void jx_dsp_save_settings() {
    const char *file = settings();
    if (!file) return;
    char text[96];
    jx_io_ini_write_int("Display", "Fullscreen", static_cast<int32_t>(jx_dsp_fullscreen), file);
    // The full-screen target, which is the current mode in full screen: a game
    // closed while minimised keeps the player's chosen resolution.
    const JX_VIDEO_MODE *m = jx_dsp_mode(g_dsp.fullscreen_target);
    // The target may be -1 when no full-screen mode was found; the current mode then serves.
    if (!m) m = jx_dsp_mode(g_dsp.current);
    if (m) {
        snprintf(text, sizeof text, "%dx%dx%d", static_cast<int>(m->width), static_cast<int>(m->height),
                 static_cast<int>(m->bpp));
        jx_io_ini_write_string("Display", "Resolution", text, file);
    }
    const JX_PLAT_RECT &w = g_dsp.window_rect, &c = g_dsp.client_rect;
    snprintf(text, sizeof text, "%d,%d,%d,%d", static_cast<int>(w.left), static_cast<int>(w.top),
             static_cast<int>(c.right - c.left), static_cast<int>(c.bottom - c.top));
    jx_io_ini_write_string("Display", "WindowPosition", text, file);
    const JX_PLAT_RECT &f = g_dsp.full_position;
    snprintf(text, sizeof text, "%d,%d,%d,%d", static_cast<int>(f.left), static_cast<int>(f.top),
             static_cast<int>(f.right - f.left), static_cast<int>(f.bottom - f.top));
    jx_io_ini_write_string("Display", "FullPosition", text, file);
}

// Returns 0 in every case so that a failing caller can report and return in one statement. The
// close is posted, not carried out here, so the caller still unwinds normally.
int jx_dsp_fatal(const char *text) {
    jx_dsp_message(text, g_dsp.app ? g_dsp.app->title : nullptr, MB_OK);
    // During display init its own recovery (a second listing) decides; a
    // queued close would end the program at the first loop pass regardless.
    if (!g_dsp.in_init && g_dsp.main_window) jx_plat_events()->post(g_dsp.main_window, WM_CLOSE, 0, 0);
    return 0;
}

// ---------------------------------------------------------------- open, apply

int jx_dsp_open(JX_DSP_VIDEO_SETUP *video) {
    JX_DSP_APP *app = g_dsp.app;
    // The descriptor and a mode list must exist already, so listing or probing comes before
    // opening.
    if (!video || !app || !g_dsp.modes) return 0;
    g_dsp.opened = 1;
    g_dsp.video = video;
    jx_dsp_video_debug = video->debug;
    // The game depth picks the software copy pair, which use_copy_routines installs whenever 3D is
    // not running. Other depths, 15 for instance, fail the open.
    switch (video->game_depth) {
        case 8:
            jx_dsp_soft_copy_routine = jx_bit_copy_soft_8;
            jx_dsp_soft_copy_transp_routine = jx_bit_copy_transp_soft_8;
            break;
        case 16:
            jx_dsp_soft_copy_routine = jx_bit_copy_soft_16;
            jx_dsp_soft_copy_transp_routine = jx_bit_copy_transp_soft_16;
            break;
        case 24:
            jx_dsp_soft_copy_routine = jx_bit_copy_soft_24;
            jx_dsp_soft_copy_transp_routine = jx_bit_copy_transp_soft_24;
            break;
        case 32:
            jx_dsp_soft_copy_routine = jx_bit_copy_soft_32;
            jx_dsp_soft_copy_transp_routine = jx_bit_copy_transp_soft_32;
            break;
        default: return 0;
    }
    g_dsp.game_depth = static_cast<uint32_t>(video->game_depth);
    g_dsp.bytes_per_pixel = g_dsp.game_depth / 8;
    // A virtual screen left at 8 bits would take wider pixels into a narrower
    // buffer: a failed conversion fails the open.
    if (jx_dsp_virtual_screen.depth != video->game_depth &&
        !jx_bit_convert(&jx_dsp_virtual_screen, static_cast<uint8_t>(video->game_depth)))
        return 0;
    // Emptied before the first apply, so the game does not see stale values if that fails.
    // copy_out fills them on success.
    if (video->mode_copy) *video->mode_copy = JX_VIDEO_MODE{};
    if (video->screen_copy) *video->screen_copy = JX_BITMAP{};
    // The start state.
    int16_t game_depth = static_cast<int16_t>(g_dsp.game_depth);
    // JX_VIDEO_FULLSCREEN_ONLY wins over the stored setting. If the setting asks for a window and
    // neither restriction is set, both branches are skipped and current stays as the listing left
    // it.
    if ((jx_dsp_fullscreen && !(video->flags & JX_VIDEO_WINDOWED_ONLY)) || (video->flags & JX_VIDEO_FULLSCREEN_ONLY)) {
        jx_dsp_fullscreen = 1;
        // A stored depth below the game's cannot hold its pixels, so the larger of the two is
        // searched for: stored 32 with a 16-bit game looks for 32, stored 8 looks for 16.
        int16_t depth = g_dsp.res_depth > game_depth ? g_dsp.res_depth : game_depth;
        int16_t n = jx_dsp_video_mode_find(static_cast<uint32_t>(g_dsp.res_width),
                                           static_cast<uint32_t>(g_dsp.res_height), depth);
        // A fixed-size game prefers a mode of its virtual size unless the stored one is strictly
        // larger in all three values. For 640x480 at 16 bits, a stored 800x600x32 stands, but
        // 800x600x16 gives way to the 640x480 search.
        if ((video->flags & JX_VIDEO_FIXED_SIZE) &&
            !(g_dsp.res_width > app->virtual_width && g_dsp.res_height > app->virtual_height &&
              g_dsp.res_depth > game_depth))
            n = jx_dsp_video_mode_find(static_cast<uint32_t>(app->virtual_width),
                                       static_cast<uint32_t>(app->virtual_height), depth);
        // A Resolution the list does not offer: the desktop mode.
        if (n < 0) n = g_dsp.desktop;
        g_dsp.current = g_dsp.fullscreen_target = n;
    } else if (video->flags & JX_VIDEO_WINDOWED_ONLY) {
        jx_dsp_fullscreen = 0;
        g_dsp.current = g_dsp.windowed_target;
    }
    const JX_VIDEO_MODE *m = jx_dsp_mode(g_dsp.current);
    if (!m) return 0;
    // Same size, enough depth. If the list has no such mode, the shallow one stays current and
    // goes into the apply.
    if (m->bpp < game_depth) {
        int16_t n = jx_dsp_video_mode_find(m->width, m->height, game_depth);
        if (n >= 0) g_dsp.current = n;
    }
    // The result is kept until the end, so input, menus and targets are set up even after a failed
    // apply.
    int result = jx_dsp_video_mode_apply();
    // Tested after the apply because jx_dsp_3d_start, which runs inside it, decides whether the
    // card is accelerated. The flag tells jx_dsp_close to allow the screen saver again.
    if ((g_dsp.accelerated && jx_dsp_fullscreen) || (video->flags & JX_VIDEO_FULLSCREEN_ONLY)) {
        win()->screensaver_allow(0);
        g_dsp.screensaver_set = 1;
    }
    jx_inp_activate(1);
    jx_dsp_menu_load(app);
    if (jx_dsp_3d_running) {
        // From now on the virtual screen and the game's copy are size-only
        // records, which the 3D copy members accept as destinations.
        jx_bit_free(&jx_dsp_virtual_screen);
        if (video->screen_copy) *video->screen_copy = jx_dsp_virtual_screen;
    }
    // The apply may have changed the state or current may have been replaced above, so the
    // matching target is brought into line with what is really in use.
    if (jx_dsp_fullscreen) {
        g_dsp.fullscreen_target = g_dsp.current;
        jx_dsp_strip_frame();
    } else {
        g_dsp.windowed_target = g_dsp.current;
    }
    jx_dsp_mode_menu_update(g_dsp.current);
    if ((video->flags & (JX_VIDEO_3D | JX_VIDEO_WINDOWED_ONLY | JX_VIDEO_FULLSCREEN_ONLY)) && g_dsp.menu)
        jx_plat_menu_enable(g_dsp.menu, app->display_menu_pos, MF_BYPOSITION | MF_GRAYED);
    return result;
}

// Applies g_dsp.current in the state given by jx_dsp_fullscreen; callers set both first. The ready
// flags fall at the start, so after a failure the game is marked not ready until another apply
// succeeds.
int jx_dsp_video_mode_apply() {
    clear_ready();
    // The previous mode's back surface goes first (none on the 3D path).
    jx_dsp_release_directdraw();
    const JX_VIDEO_MODE *m = jx_dsp_mode(g_dsp.current);
    if (!m || !g_dsp.app) return 0;
    if (video_flags() & JX_VIDEO_3D) {
        // The 3D back end gets a copy, so whatever it writes there does not reach the list entry.
        JX_VIDEO_MODE copy = *m;
        if (!jx_dsp_3d_slots.video_mode_set(&copy, jx_dsp_fullscreen)) return 0;
        // Minimised 3D stops here without the tail, so the ready flags stay down and no window is
        // placed or refreshed.
        if (jx_dsp_minimized) {
            jx_dsp_3d_start();
            return 1;
        }
        g_dsp.present = jx_dsp_present_3d;
        if (!apply_tail()) return 0;
    } else if (!apply_software()) {
        return 0;
    }
    // Returns at once on the software path and when 3D is already running, so repeated applies are
    // fine.
    jx_dsp_3d_start();
    if (jx_dsp_splash_is_on()) jx_dsp_splash_paint(jx_dsp_splash_window());
    return 1;
}

// Starts 3D once; jx_dsp_3d_running blocks further starts until jx_dsp_video_mode_restore clears
// it.
void jx_dsp_3d_start() {
    if (!(video_flags() & JX_VIDEO_3D) || jx_dsp_3d_running) return;
    const JX_BITMAP &vs = jx_dsp_virtual_screen;
    const JX_VIDEO_MODE *m = jx_dsp_mode(g_dsp.current);
    // Negative sizes become 0 before the cast, which would otherwise turn them into large unsigned
    // ones.
    JX_RECT view{0, 0, static_cast<uint16_t>(vs.w > 0 ? vs.w : 0), static_cast<uint16_t>(vs.h > 0 ? vs.h : 0)};
    if (jx_dsp_fullscreen && m) {
        // Centres the picture in the mode: 800x600 in 1024x768 starts at 112,84. In a window the
        // view stays at 0,0.
        view.x = static_cast<int16_t>((static_cast<int32_t>(m->width) - vs.w) / 2);
        view.y = static_cast<int16_t>((static_cast<int32_t>(m->height) - vs.h) / 2);
    }
    const char *renderer = nullptr, *vendor = nullptr;
    uint32_t caps = jx_dsp_3d_slots.init(g_dsp.main_window, &view, &renderer, &vendor);
    g_dsp.renderer = renderer;
    g_dsp.vendor = vendor;
    jx_dsp_3d_running = 1;
    g_dsp.accelerated = (caps & 8) ? 1 : 0;
    if (g_dsp.accelerated) {
        // Written straight into the game's copy, because in an ordinary first apply copy_out has
        // already run, before acceleration was known. Later applies preserve it there.
        if (g_dsp.video && g_dsp.video->mode_copy) g_dsp.video->mode_copy->flags |= JX_MODE_ACCELERATED;
        jx_dsp_3d_card_identify();
    }
    use_copy_routines();
}

// Leaves card id and texture size at 0 when no table word occurs in the renderer string, or when
// there is no memory for the upper-case copy.
void jx_dsp_3d_card_identify() {
    JX_DSP_VIDEO_SETUP *v = g_dsp.video;
    if (!v || !v->mode_copy) return;
    v->mode_copy->card_id = 0;
    v->mode_copy->texture_mb = 0;
    const char *r = g_dsp.renderer ? g_dsp.renderer : "";
    size_t len = strlen(r);
    char *upper = static_cast<char *>(jx_mem_malloc(static_cast<uint32_t>(len + 1)));
    if (!upper) return;
    if (jx_dsp_debug) jx_mem_name(upper, "JX_DSP 3D card identification");
    // Runs through i == len so that the terminator is copied too. The cast to unsigned char
    // matters because toupper is undefined for negative values other than EOF.
    for (size_t i = 0; i <= len; ++i) upper[i] = static_cast<char>(toupper(static_cast<unsigned char>(r[i])));
    for (const CARD &c : kCards)
        if (strstr(upper, c.word)) {
            v->mode_copy->card_id = c.id;
            v->mode_copy->texture_mb = c.mb;
            v->mode_copy->max_texture_depth = c.depth;
            break;
        }
    jx_mem_free(upper);
}

// ---------------------------------------------------------------- switching

int jx_dsp_video_mode_switch(int16_t n) {
    // The caller sets jx_dsp_fullscreen first; it selects which branch and target are used. A 0
    // means the mode was refused before anything changed. Once an apply has been tried the result
    // is 1, even if it ended on the desktop mode or in a posted close.
    JX_DSP_APP *app = g_dsp.app;
    const JX_VIDEO_MODE *m = jx_dsp_mode(n);
    if (!m || !app) return 0;
    if (m->width < static_cast<uint32_t>(app->min_width) || m->height < static_cast<uint32_t>(app->min_height) ||
        m->bpp < static_cast<int16_t>(g_dsp.game_depth)) {
        char text[160];
        snprintf(text, sizeof text, "New video mode resolution must be at least equal to %dx%dx%d.", app->min_width,
                 app->min_height, static_cast<int>(g_dsp.game_depth));
        jx_dsp_message(text, nullptr, MB_OK);
        snprintf(text, sizeof text, "Requested video mode resolution was: %dx%dx%d.", static_cast<int>(m->width),
                 static_cast<int>(m->height), static_cast<int>(m->bpp));
        jx_dsp_message(text, nullptr, MB_OK);
        return 0;
    }
    // Has to run while current is still the old mode, whose tick it removes, and before the test
    // below, since it can force full screen for a small mode.
    jx_dsp_mode_menu_update(n);
    if (jx_dsp_fullscreen) {
        if (jx_dsp_3d_running) jx_dsp_3d_slots.flush();
        jx_dsp_menu_aside();
        if (g_dsp.main_window) {
            uint32_t style = win()->get_style(g_dsp.main_window);
            // Full screen drops caption and system menu and keeps the window on top; the windowed
            // branch undoes both.
            win()->set_style(g_dsp.main_window, style & ~(WS_CAPTION | WS_SYSMENU));
            win()->set_topmost(g_dsp.main_window, 1);
        }
        g_dsp.fullscreen_target = n;
    } else {
        if (jx_dsp_3d_running) jx_dsp_3d_slots.flush();
        // A minimised window keeps its style and menu as they are; the target is still recorded.
        if (!jx_dsp_minimized && g_dsp.main_window) {
            jx_dsp_menu_back();
            win()->set_style(g_dsp.main_window, win()->get_style(g_dsp.main_window) | WS_CAPTION | WS_SYSMENU |
                                                    WS_THICKFRAME | WS_MINIMIZEBOX);
            win()->set_topmost(g_dsp.main_window, 0);
        }
        g_dsp.windowed_target = n;
    }
    g_dsp.current = n;
    if (jx_dsp_video_mode_apply()) return 1;
    // Read before the fallback apply, which sets ever_applied itself. Otherwise a failure at the
    // very first mode would be reported as a failed switch.
    int had_applied = g_dsp.ever_applied;
    // The fallback is a window on the desktop mode. m still points at the requested entry, which
    // the message below quotes.
    jx_dsp_fullscreen = 0;
    g_dsp.current = g_dsp.desktop;
    int fallback = jx_dsp_video_mode_apply();
    // Both flags must be set to suppress the messages; either one alone does not.
    int quiet = (video_flags() & (JX_VIDEO_FULLSCREEN_ONLY | JX_VIDEO_FIXED_SIZE)) ==
                (JX_VIDEO_FULLSCREEN_ONLY | JX_VIDEO_FIXED_SIZE);
    if (fallback) {
        if (had_applied && !quiet) {
            char text[160];
            jx_dsp_message("An error occured while switching video mode. Using default video mode.", nullptr, MB_OK);
            snprintf(text, sizeof text, "Requested video mode resolution was: %dx%dx%d.", static_cast<int>(m->width),
                     static_cast<int>(m->height), static_cast<int>(m->bpp));
            jx_dsp_message(text, nullptr, MB_OK);
        }
    } else {
        // Nothing applied at all: say so and end the program in order, never
        // run on without a mode.
        jx_dsp_message("Error switching mode, Quitting!", "Fatal Error", MB_OK);
        if (g_dsp.main_window) jx_plat_events()->post(g_dsp.main_window, WM_CLOSE, 0, 0);
    }
    return 1;
}

// Returns 1 when the game ends up windowed and 0 in full screen. The accelerated path and refused
// toggles return 0 whatever the state.
int jx_dsp_fullscreen_toggle() {
    if (jx_dsp_3d_running && g_dsp.accelerated) {
        jx_dsp_fullscreen = jx_dsp_fullscreen ? 0 : 1;
        jx_dsp_video_mode_switch(jx_dsp_fullscreen ? g_dsp.fullscreen_target : g_dsp.windowed_target);
        return 0;
    }
    if (g_dsp.video) {
        // A game restricted to one state may not leave it, but may still return to it. A minimised
        // full-screen game passes the second test for that reason.
        if ((g_dsp.video->flags & JX_VIDEO_WINDOWED_ONLY) && !jx_dsp_fullscreen) return 0;
        if ((g_dsp.video->flags & JX_VIDEO_FULLSCREEN_ONLY) && jx_dsp_fullscreen && !jx_dsp_minimized) return 0;
    }
    jx_dsp_fullscreen = jx_dsp_fullscreen ? 0 : 1;
    if (!jx_dsp_fullscreen) {
        jx_dsp_menu_back();
        // The flag was flipped before the call, so a refused target has to flip it back.
        if (!jx_dsp_video_mode_switch(g_dsp.windowed_target)) jx_dsp_fullscreen = 1;
        if (jx_dsp_active && jx_dsp_ready && g_dsp.depth_choice && !jx_dsp_3d_running) jx_dsp_refresh();
        if (g_dsp.present) g_dsp.present();
    } else {
        jx_dsp_video_mode_switch(g_dsp.fullscreen_target);
    }
    jx_dsp_click();
    return jx_dsp_fullscreen ? 0 : 1;
}

namespace {

// Returns 1 in every case, including when nothing was switched. With accelerated 3D the presets do
// nothing at all.
int fullscreen_preset(int16_t preset) {
    if (jx_dsp_3d_running && g_dsp.accelerated) return 1;
    if (preset >= 0 && g_dsp.presets) {
        const JX_DSP_PRESET &p = g_dsp.presets[preset];
        int16_t depth = jx_dsp_3d_running ? 16 : static_cast<int16_t>(g_dsp.game_depth);
        int16_t n = jx_dsp_video_mode_find(static_cast<uint32_t>(p.width), static_cast<uint32_t>(p.height), depth);
        if (n >= 0) {
            // The switch reads the flag to choose its branch, so it is set beforehand and the old
            // value kept for a refusal.
            uint32_t previous = jx_dsp_fullscreen;
            jx_dsp_fullscreen = 1;
            if (jx_dsp_video_mode_switch(n)) {
                // Read from current rather than n, because a failed apply leaves the desktop mode
                // there. The virtual screen is then resized to the whole of that mode.
                const JX_VIDEO_MODE *m = jx_dsp_mode(g_dsp.current);
                jx_dsp_virtual_resize(&jx_dsp_virtual_screen, static_cast<int16_t>(m->width - jx_dsp_virtual_screen.w),
                                      static_cast<int16_t>(m->height - jx_dsp_virtual_screen.h), &g_dsp.full_position);
            } else {
                jx_dsp_fullscreen = previous;
            }
        }
    }
    jx_dsp_click();
    return 1;
}

}  // namespace

int jx_dsp_fullscreen_low() { return fullscreen_preset(g_dsp.low_preset); }
int jx_dsp_fullscreen_high() { return fullscreen_preset(g_dsp.high_preset); }

void jx_dsp_mode_menu_update(int16_t n) {
    JX_DSP_APP *app = g_dsp.app;
    // A menu position of 0 means the game has no mode menu. Everything below is skipped then, the
    // forced full screen included.
    if (!app || app->mode_menu_pos == 0 || !g_dsp.menu) return;
    JX_MENU *popup = jx_plat_menu_sub(g_dsp.menu, static_cast<int>(app->mode_menu_pos));
    const JX_VIDEO_MODE *m = jx_dsp_mode(n);
    if (!popup || !m) return;
    // Menu items stand in list order, so item position is mode_item_pos plus index. The old tick
    // goes before the new one is set, which leaves the right result when both are the same mode.
    if (g_dsp.current >= 0)
        jx_plat_menu_check(popup, app->mode_item_pos + static_cast<uint32_t>(g_dsp.current),
                           MF_BYPOSITION | MF_UNCHECKED);
    int16_t depth = jx_dsp_3d_running ? 16 : static_cast<int16_t>(g_dsp.game_depth);
    if (m->bpp == depth) g_dsp.depth_choice = 1;
    jx_plat_menu_check(popup, app->mode_item_pos + static_cast<uint32_t>(n), MF_BYPOSITION | MF_CHECKED);
    // Modes below 640x480 are used in full screen, whatever state was asked for.
    if (m->width < 640 || m->height < 480) jx_dsp_fullscreen = 1;
    for (int16_t i = 0; i < g_dsp.mode_count; ++i)
        if (g_dsp.modes[i].bpp < static_cast<int16_t>(g_dsp.game_depth))
            jx_plat_menu_enable(popup, app->mode_item_pos + static_cast<uint32_t>(i), MF_BYPOSITION | MF_GRAYED);
}

// ---------------------------------------------------------------- close

void jx_dsp_video_mode_restore() {
    JX_DSP_APP *app = g_dsp.app;
    // Uses the state saved by jx_dsp_close, as the ready flags are already down. Saving comes
    // first, because the steps below overwrite the state and mode to be stored.
    if (g_dsp.applied_at_close) {
        jx_dsp_save_settings();
        if (app) jx_lng_save(app->languages);
        JX_BITMAP &vs = jx_dsp_virtual_screen;
        // Blanks the picture before the last refresh. Under 3D the virtual screen is a size-only
        // record, so the pixels are tested first.
        if (jx_bit_has_pixels(&vs)) memset(vs.pixels, 0, jx_bit_row_bytes(vs.depth, vs.w) * static_cast<size_t>(vs.h));
        jx_dsp_refresh();
    }
    const JX_VIDEO_MODE *d = jx_dsp_mode(g_dsp.desktop);
    // Software path only: the desktop mode is applied as a window, provided it is at least 640
    // wide or 480 high.
    if (g_dsp.video && g_dsp.current != g_dsp.desktop && !(video_flags() & JX_VIDEO_3D) && d &&
        (d->width > 639 || d->height > 479)) {
        jx_dsp_fullscreen = 0;
        g_dsp.current = g_dsp.desktop;
        if (!jx_dsp_video_mode_apply()) jx_dsp_message("Error restoring video mode!", nullptr, MB_OK);
        // The apply above raised the ready flags again, and the buffers are about to go.
        clear_ready();
    }
    if (jx_dsp_3d_running) {
        jx_dsp_3d_slots.deinit();
        jx_dsp_3d_running = 0;
    }
    jx_dsp_release_directdraw();
    jx_dsp_buffers_deinit();
    // Whatever the back end did, the desktop mode is back after close.
    if (g_dsp.main_window) win()->mode_leave(g_dsp.main_window);
    // Freed last, since the lookups above read the list. With pointer and counts cleared,
    // jx_dsp_mode answers null and jx_dsp_list_modes starts a new list.
    jx_mem_free(g_dsp.modes);
    g_dsp.modes = nullptr;
    g_dsp.mode_count = 0;
    g_dsp.mode_capacity = 0;
}

void jx_dsp_close() {
    // Left in place, this flag would make apply_software force full screen again while the desktop
    // mode is being restored.
    if (g_dsp.video && (g_dsp.video->flags & JX_VIDEO_FULLSCREEN_ONLY)) g_dsp.video->flags &= ~JX_VIDEO_FULLSCREEN_ONLY;
    // Taken before clear_ready wipes it; it decides whether settings are saved and the picture
    // blanked.
    g_dsp.applied_at_close = jx_dsp_ready;
    g_dsp.opened = 0;
    clear_ready();
    jx_dsp_video_mode_restore();
    g_dsp.applied_at_close = 0;
    if (g_dsp.screensaver_set) {
        win()->screensaver_allow(1);
        g_dsp.screensaver_set = 0;
    }
    // Released after the display is down, and the flag is cleared so a second close does not
    // release it again.
    if (g_dsp.lock_held) {
        jx_plat_instance()->release();
        g_dsp.lock_held = 0;
    }
}
