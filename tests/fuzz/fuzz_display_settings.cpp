// libFuzzer entry for the [Display] settings: each input becomes the settings
// file of the private folder, the display module reads it as display init does
// (on the headless window fake, with the game's 800 x 600 descriptor), then
// saves its settings into it and reads them again.
#include <cstddef>
#include <cstdint>

#include "engine/core/jx_io.h"
#include "engine/display/dsp_internal.h"
#include "fuzz/fuzz_support.h"
#include "platform/plat_window_fake.h"

namespace {

constexpr const char *SETTINGS = "Kelmora.ini";

bool start() {
    if (!jx_fuzz_ready() || !jx_io_init_user_folder(SETTINGS, "Kelmora")) return false;
    jx_plat_window_use(jx_plat_window_fake_table());
    return jx_io_get_settings_path() != nullptr;
}

JX_DSP_APP game_descriptor() {
    JX_DSP_APP app{};
    app.class_name = "Kelmora";
    app.title = "Kelmora";
    app.x = app.y = -1;
    app.virtual_width = 800;
    app.virtual_height = 600;
    return app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = start();
    if (!ready || !jx_fuzz_write(SETTINGS, data, size)) return 0;
    JX_DSP_APP app = game_descriptor();
    g_dsp.app = &app;
    jx_dsp_settings_read();
    jx_dsp_save_settings();
    jx_dsp_settings_read();
    g_dsp.app = nullptr;
    return 0;
}
