// The system check's rule over an injected provider, and this system's own
// answers.
#include <gtest/gtest.h>

#include "engine/core/jx_error.h"
#include "engine/core/jx_system.h"
#include "support/message_recorder.h"

namespace {

// Holds what the injected provider answers and counts its save and restore calls. The scripted
// functions share this one object, so it is assigned anew for each case; otherwise the counts
// would add up from case to case.
struct SCRIPT {
    int answers;
    uint32_t version, platform;
    int saves, restores;
};
SCRIPT script;

// Writes both outputs even when answers is 0, so a failed query still hands over plausible values,
// such as 0x701 and 3, which the check has to discard.
int scripted_query(uint32_t *version, uint32_t *platform) {
    *version = script.version;
    *platform = script.platform;
    return script.answers;
}
int scripted_save() {
    ++script.saves;
    return 1;
}
int scripted_restore() {
    ++script.restores;
    return 1;
}
const JX_SYS_PROVIDER scripted = {
    .query = scripted_query,
    .save_access_keys = scripted_save,
    .restore_access_keys = scripted_restore,
};

const char kRequirement[] =
    "Sorry, but this program requires Direct/X 5.0 or newer to be installed on a Windows 9x or Windows 2000 "
    "system. Click Ok to exit.";

struct SystemCheck : testing::Test {
    void SetUp() override { jx_sys_set_provider(&scripted); }
    void TearDown() override { jx_sys_set_provider(nullptr); }
};

}  // namespace

TEST_F(SystemCheck, PassesFromDirectX5OnTheNineXFamilyAndNT5Only) {
    struct CASE {
        const char *name;
        int answers;
        uint32_t version, platform;
        int passes;
    };
    // The last row repeats the numbers of the first with a failing query. The two rows of platform
    // 2 differ only in the version, so 0x701 does not help that platform.
    const CASE cases[] = {
        {"XP: NT 5, no probe", 1, 0x701, 3, 1},
        {"98 of build 1998", 1, 0x501, 1, 1},
        {"95 with DirectX 5", 1, 0x500, 1, 1},
        {"95 with DirectX 3 only", 1, 0x300, 1, 0},
        {"NT 4 with DirectInput", 1, 0x300, 2, 0},
        {"NT 4 whatever it reports", 1, 0x701, 2, 0},
        {"NT before 4", 1, 0, 0, 0},
        {"the version query failed", 0, 0x701, 3, 0},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.name);
        script = SCRIPT{c.answers, c.version, c.platform, 0, 0};
        JX_MESSAGE_RECORDER boxes;
        // 99 is neither scripted nor expected in any case, so a field that the check left alone
        // would show up below, also where a failed query must give 0.
        JX_SYS_CONFIG config{0, 99, 99};
        EXPECT_EQ(jx_sys_check_directx(&config), c.passes);
        EXPECT_EQ(config.version, c.answers ? c.version : 0);
        EXPECT_EQ(config.platform, c.answers ? c.platform : 0);
        EXPECT_EQ(script.saves, 1);
        if (c.passes) {
            EXPECT_TRUE(boxes.messages.empty());
            EXPECT_EQ(script.restores, 0) << "restored at the end of shutdown, not now";
        } else {
            ASSERT_EQ(boxes.messages.size(), 1u);
            EXPECT_EQ(boxes.messages[0].text, kRequirement);
            EXPECT_EQ(boxes.messages[0].caption, "Error");  // a NULL caption
            EXPECT_EQ(boxes.messages[0].type, 0u);
            EXPECT_EQ(script.restores, 1) << "a refused start leaves the hot keys as it found them";
        }
    }
    // The last case ended with one restore; without this reset the count below would be 2.
    script = SCRIPT{};
    EXPECT_EQ(jx_sys_restore_access_keys(), 1);
    EXPECT_EQ(script.restores, 1);
}

TEST_F(SystemCheck, LinuxIsTheModernSystemAndChangesNothing) {
    const JX_SYS_PROVIDER incomplete = {
        .query = scripted_query, .save_access_keys = nullptr, .restore_access_keys = scripted_restore};
    // A provider without save_access_keys is refused and replaces nothing: the next call, which
    // returns the provider it takes over from, still gives scripted. Its nullptr also selects the
    // system's own answers for the rest of the test.
    EXPECT_EQ(jx_sys_set_provider(&incomplete), nullptr);
    EXPECT_EQ(jx_sys_set_provider(nullptr), &scripted);
    JX_MESSAGE_RECORDER boxes;
    JX_SYS_CONFIG config{0, 0, 0};
    EXPECT_EQ(jx_sys_check_directx(&config), 1);
    EXPECT_EQ(config.version, 0x701u);
    EXPECT_EQ(config.platform, 3u);
    EXPECT_TRUE(boxes.messages.empty());
    EXPECT_EQ(jx_sys_restore_access_keys(), 1);
    uint32_t version = 0;
    jx_sys_get_directx_version(&version, nullptr);
    EXPECT_EQ(version, 0x701u);
    EXPECT_EQ(jx_sys_check_directx(nullptr), 1);
}
