// The display tests' fixture (see display_fixture.h).
#include "display/display_fixture.h"

#include <cstdio>

#include "engine/core/jx_error.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_message.h"
#include "engine/core/jx_string.h"
#include "platform/plat_msgbox.h"
#include "platform/plat_time.h"
#include "game/game_layout.h"

namespace {

// Lets the display module run without a screen. SetUp installs the platform fakes, starts the
// engine core and fills the records a test passes on through start; TearDown takes it apart again.
// The 3D back end here draws nothing: it notes its calls as text in g_fake3d.calls, which
// count_calls searches. These globals outlive a single test, so SetUp must reset them or renew
// what they point to.
FAKE_3D g_fake3d;
int *g_texts_loaded;
JX_MEM_CONFIG g_mem_config{0, 0};
JX_MODULE_CONFIG g_module_config{0};
JX_IO_CONFIG g_io_config{0, nullptr, "Kelmora.ini"};

std::string mode_text(const JX_VIDEO_MODE *m) {
    char text[64];
    snprintf(text, sizeof text, "%ux%ux%d", m->width, m->height, m->bpp);
    return text;
}

uint32_t f3d_init(void *, const JX_RECT *view, const char **renderer, const char **vendor) {
    char text[64];
    snprintf(text, sizeof text, "init %d,%d,%u,%u", view->x, view->y, view->w, view->h);
    g_fake3d.calls.push_back(text);
    *renderer = g_fake3d.renderer;
    *vendor = g_fake3d.vendor;
    return g_fake3d.caps;
}
void f3d_deinit() { g_fake3d.calls.push_back("deinit"); }
// As the OpenGL back end: the display mode changes through the platform.
int f3d_mode_set(JX_VIDEO_MODE *mode, uint32_t fullscreen) {
    // Noted before the failure checks, so refused attempts count too. Full screen at 800x600 in 32
    // bits reads "mode 800x600x32 fs".
    g_fake3d.calls.push_back("mode " + mode_text(mode) + (fullscreen ? " fs" : " win"));
    // Counts down: a value of 2 refuses the next two calls and lets the third go on.
    // mode_set_result 0 refuses for as long as it stays 0.
    if (g_fake3d.mode_set_fails > 0) {
        --g_fake3d.mode_set_fails;
        return 0;
    }
    if (!g_fake3d.mode_set_result) return 0;
    JX_PLAT_MODE m{mode->width, mode->height, mode->bpp, mode->refresh, 0};
    if (fullscreen) return jx_plat_window()->mode_set(jx_dsp_main_window(), &m);
    // The result of leaving the mode is dropped, so going to a window counts as success here,
    // while full screen hands on the platform's own answer.
    jx_plat_window()->mode_leave(jx_dsp_main_window());
    return 1;
}
int f3d_resize(const JX_RECT *) {
    g_fake3d.calls.push_back("resize");
    return 1;
}
void f3d_flush() { g_fake3d.calls.push_back("flush"); }
int f3d_put(JX_BITMAP *, const JX_RECT *, const JX_RECT *, uint32_t) { return 1; }
int f3d_save(const char *name, const JX_RECT *, uint32_t) {
    g_fake3d.calls.push_back(std::string("save ") + name);
    return 1;
}
void f3d_update() { g_fake3d.calls.push_back("update"); }

// The slots left out keep their defaults when installed.
const JX_DSP_3D_INTERFACE k_fake_3d = {
    .init = f3d_init,
    .deinit = f3d_deinit,
    .video_mode_set = f3d_mode_set,
    .resize = f3d_resize,
    .flush = f3d_flush,
    .bit_put = f3d_put,
    .bit_save = f3d_save,
    .bit_free = nullptr,
    .screen_clear = nullptr,
    .display_update = f3d_update,
    .draw_pixel = nullptr,
    .draw_line = nullptr,
    .draw_rectangle = nullptr,
    .draw_circle = nullptr,
    .get_pixel = nullptr,
};

const JX_DSP_3D_INTERFACE *provider() { return &k_fake_3d; }

int load_texts() {
    // The callback takes no arguments, so the running test's counter is reached through this
    // pointer; outside a test it is null and nothing is counted.
    if (g_texts_loaded) ++*g_texts_loaded;
    return 1;
}

intptr_t game_proc(JX_HWND window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return jx_dsp_window_proc(window, message, wparam, lparam);
}

}  // namespace

FAKE_3D &fake_3d() { return g_fake3d; }
const JX_DSP_3D_INTERFACE *fake_3d_table() { return &k_fake_3d; }

int count_calls(const std::string &prefix) {
    int n = 0;
    // Searching from position 0 backwards matches only at the start, so "save" finds "save
    // Snap0002.tga" but no text that has "save" further on.
    for (const std::string &c : g_fake3d.calls) n += c.rfind(prefix, 0) == 0;
    return n;
}

void DisplayTest::SetUp() {
    // Must come first: the folder sets the environment and the current folder that the engine's
    // user folder and the test's files depend on.
    dir = new JX_TEMP_DIR(JX_TEMP_DIR_DEFAULT | JX_TEMP_DIR_CHDIR);
    g_fake3d = FAKE_3D{};
    jx_plat_window_fake_reset();
    jx_plat_instance_fake_reset();
    jx_plat_events_fake_reset();
    jx_plat_time_fake_reset();
    jx_plat_msgbox_fake_reset();
    jx_plat_window_use(jx_plat_window_fake_table());
    jx_plat_instance_use(jx_plat_instance_fake_table());
    jx_plat_events_use(jx_plat_events_fake());
    jx_plat_time_use(jx_plat_time_fake());
    jx_plat_msgbox_use(jx_plat_msgbox_fake());
    // Memory starts first and the file module last; TearDown stops them in the opposite order.
    jx_mem_init(&g_mem_config);
    jx_error_init(&g_module_config);
    jx_list_init(&g_module_config);
    jx_string_init(&g_module_config);
    jx_io_init(&g_io_config);
    jx_io_init_user_folder("Kelmora.ini", "Kelmora");
    started_io = true;
    g_texts_loaded = &texts_loaded;
    jx_dsp_3d_set_provider(provider);

    // Cleared by hand because some tests call TearDown and SetUp in a loop on the same object.
    // Other members, such as texts_loaded and mode_copy, keep their values then.
    app = JX_DSP_APP{};
    app.class_name = "KelmoraTest";
    app.title = "Kelmora";
    app.resource_name = app.icon_name = "KELMORA";
    app.presets = presets;
    describe_game_layout(&app);
    app.menu_callback = load_texts;
    app.active_flag = &app_active;
    app.ready_flag = &display_ready;
    app.fullscreen_flag = &fullscreen_flag;
    app.low_res_flag = &low_flag;
    app.high_res_flag = &high_flag;
    app.command_line = "";
    app.window_proc = game_proc;
    video = JX_DSP_VIDEO_SETUP{};
    video.mode_copy = &mode_copy;
    video.screen_copy = &screen_copy;
    video.keep_aspect = 1;
    video.game_depth = 16;
}

void DisplayTest::TearDown() {
    // The display closes and its window goes while the fakes and the core are still in place.
    jx_dsp_close();
    jx_dsp_window_destroy();
    // The list in app.languages is freed here, so a test that stores one there must not free it.
    // Null is accepted.
    jx_lng_free(app.languages);
    jx_message_set_handler(nullptr);
    jx_dsp_3d_interface_set(nullptr);
    jx_dsp_3d_set_provider(nullptr);
    jx_dsp_ready = 0;
    jx_dsp_3d_running = 0;
    jx_io_deinit();
    jx_string_deinit();
    jx_list_deinit();
    jx_error_deinit();
    jx_mem_deinit();
    jx_plat_window_use(nullptr);
    jx_plat_instance_use(nullptr);
    jx_plat_events_use(nullptr);
    jx_plat_time_use(nullptr);
    jx_plat_msgbox_use(nullptr);
    g_texts_loaded = nullptr;
    // Deleted last, since this removes the files and restores the environment.
    delete dir;
}

void DisplayTest::write_settings(const std::string &text) {
    ASSERT_TRUE(jx_test_write_file(dir->u3, "Kelmora.ini", text));
}

std::string DisplayTest::read_settings() { return read_u3("Kelmora.ini"); }

std::string DisplayTest::read_u3(const std::string &name) {
    // The result is not checked: a file that cannot be read is no test failure here.
    std::string bytes;
    jx_test_read_file(dir->u3 + "/" + name, &bytes);
    return bytes;
}

void DisplayTest::set_modes(const std::vector<JX_PLAT_MODE> &modes, int desktop_index) {
    JX_PLAT_WINDOW_FAKE *f = jx_plat_window_fake();
    f->mode_count = 0;
    for (const JX_PLAT_MODE &m : modes) f->modes[f->mode_count++] = m;
    // The index counts from 0, is not checked and must lie inside modes.
    f->desktop = modes[static_cast<size_t>(desktop_index)];
    f->current = f->desktop;
    f->screen_width = static_cast<int32_t>(f->desktop.width);
    f->screen_height = static_cast<int32_t>(f->desktop.height);
    // The work area is the whole desktop: 1024x768 gives 0,0,1024,768.
    f->work = JX_PLAT_RECT{0, 0, f->screen_width, f->screen_height};
}

int DisplayTest::start(uint32_t video_flags) {
    video.flags = video_flags;
    if (!jx_dsp_init(&app)) return 0;
    return jx_dsp_open(&video);
}

intptr_t DisplayTest::send(uint32_t message, uintptr_t wparam, intptr_t lparam) {
    // Goes straight to the engine's procedure, past both the queue and app.window_proc.
    return jx_dsp_window_proc(jx_dsp_main_window(), message, wparam, lparam);
}

int DisplayTest::run_queue(int limit) {
    int n = 0;
    JX_MSG msg{};
    // The limit is tested before peek, so no message is taken out and then lost. WM_QUIT is taken
    // out but neither dispatched nor counted.
    while (n < limit && jx_plat_events()->peek(&msg)) {
        if (msg.message == WM_QUIT) break;
        jx_plat_events()->dispatch(&msg);
        ++n;
    }
    return n;
}

// Stops at 200 messages, so a queue that keeps filling cannot hold the test for ever.
std::vector<JX_MSG> DisplayTest::drain() {
    std::vector<JX_MSG> out;
    JX_MSG msg{};
    while (out.size() < 200 && jx_plat_events()->peek(&msg)) out.push_back(msg);
    return out;
}
