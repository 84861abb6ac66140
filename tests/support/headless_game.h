// A test fixture that plays the built game folder with the headless driver:
// the game folder is the current folder and the driver's hooks, input and
// message recorder are installed for the test. Tests that use it link
// kelmora_headless_play.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>

#include "tools/headless/headless_play.h"

class HeadlessGame : public testing::Test {
protected:
    void SetUp() override {
        here_ = std::filesystem::current_path();
        std::filesystem::current_path(JX_GAME_DIR);
        Headless_Install();
    }
    void TearDown() override {
        Headless_Uninstall();
        std::filesystem::current_path(here_);
    }

private:
    std::filesystem::path here_;
};
