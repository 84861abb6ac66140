// The input module on the fake devices: each test writes what the devices
// hold into the fake and runs frames with jx_inp_update.
#pragma once
#include <gtest/gtest.h>

#include "engine/core/jx_error.h"
#include "engine/core/jx_input.h"
#include "platform/plat_input.h"
#include "platform/plat_msgbox.h"

struct InputTest : testing::Test {
    void SetUp() override {
        jx_error_init(&error_config);
        jx_plat_input_fake_reset();
        ASSERT_NE(jx_plat_input_use(jx_plat_input_fake_table()), nullptr);
        jx_plat_msgbox_fake_reset();
        jx_plat_msgbox_use(jx_plat_msgbox_fake());
    }
    void TearDown() override {
        jx_inp_deinit();
        jx_plat_input_use(nullptr);
        jx_plat_msgbox_use(nullptr);
    }
    // Init and the window's first activation, as display open gives it.
    void start() {
        ASSERT_EQ(jx_inp_init(&config), 1);
        jx_inp_activate(1);
    }
    // One frame with the devices as the fake holds them.
    void frame() { jx_inp_update(); }
    void key(uint8_t code, bool down) { dev.keys[code] = down ? JX_PLAT_DOWN : 0; }

    JX_MODULE_CONFIG error_config{0};
    JX_INP_CONFIG config{{0}, 0};
    JX_PLAT_INPUT_FAKE &dev = *jx_plat_input_fake();
};
