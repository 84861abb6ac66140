// The shared fixtures: the temporary folder sets and restores what it promises.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

// Builds a temporary folder inside a block, checks the environment, folders and files while it
// lives, and checks after the block that all is as before. One variable is set beforehand and the
// other removed, so both ways of restoring are seen: an old value put back, and a variable unset
// again.
TEST(TempDir, PointsTheUserFoldersIntoItAndRestoresThemAfterwards) {
    setenv("XDG_DATA_HOME", "/nowhere/data", 1);
    unsetenv("U3_APP_DATA_PATH");
    const fs::path before = fs::current_path();
    std::string root;
    {
        JX_TEMP_DIR dir(JX_TEMP_DIR_DEFAULT | JX_TEMP_DIR_CHDIR);
        root = dir.path;
        EXPECT_EQ(std::string(std::getenv("U3_APP_DATA_PATH")), dir.u3);
        EXPECT_EQ(std::string(std::getenv("XDG_DATA_HOME")), dir.xdg_data);
        EXPECT_EQ(std::string(std::getenv("XDG_RUNTIME_DIR")), dir.runtime);
        EXPECT_TRUE(fs::is_directory(dir.u3));
        EXPECT_TRUE(fs::is_directory(dir.xdg_data));
        EXPECT_EQ(fs::status(dir.runtime).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_EQ(fs::current_path(), fs::path(dir.path));

        // The explicit length 3 keeps the zero byte; without it the string would end after "x" and
        // the check of binary content would prove nothing.
        ASSERT_TRUE(jx_test_write_file(dir.path, "a.txt", std::string("x\0y", 3)));
        std::string bytes;
        ASSERT_TRUE(jx_test_read_file(dir.path + "/a.txt", &bytes));
        EXPECT_EQ(bytes, std::string("x\0y", 3));

        JX_TEMP_DIR other(JX_TEMP_DIR_XDG);  // nested: a folder of its own
        EXPECT_NE(other.path, dir.path);
        EXPECT_EQ(std::string(std::getenv("XDG_DATA_HOME")), other.xdg_data);
    }
    EXPECT_FALSE(fs::exists(root));
    EXPECT_EQ(fs::current_path(), before);
    EXPECT_STREQ(std::getenv("XDG_DATA_HOME"), "/nowhere/data");
    EXPECT_EQ(std::getenv("U3_APP_DATA_PATH"), nullptr);
}
