// Platform: message boxes, the fake that records boxes and answers a script.
#include "platform/plat_msgbox.h"

#include <cstdio>
#include <cstring>

namespace {

// Stands in for real boxes by recording what would be shown and answering at once. Each fake_show
// takes the next scripted answer, or the default button's when none is left, and stores it with
// the box in g_fake, which the script and record functions share.
constexpr int k_kept = 32;

struct FAKE_MSGBOX {
    JX_PLAT_MSGBOX_RECORD records[k_kept];
    int count;
    int script[k_kept];
    int script_length;
    int script_next;
};

FAKE_MSGBOX g_fake;

int fake_show(const char *text, const char *caption, uint32_t type) {
    int answer = g_fake.script_next < g_fake.script_length ? g_fake.script[g_fake.script_next++]
                                                           : jx_plat_msgbox_default_answer(type);
    // Past 32 boxes only the count goes on, so the first 32 records stay as they were.
    if (g_fake.count < k_kept) {
        JX_PLAT_MSGBOX_RECORD &r = g_fake.records[g_fake.count];
        std::snprintf(r.text, sizeof r.text, "%s", text != nullptr ? text : "");
        std::snprintf(r.caption, sizeof r.caption, "%s", caption != nullptr ? caption : "");
        r.type = type;
        r.answer = answer;
    }
    g_fake.count++;
    return answer;
}

const JX_PLAT_MSGBOX k_fake = {
    .show = fake_show,
};

}  // namespace

const JX_PLAT_MSGBOX *jx_plat_msgbox_fake() { return &k_fake; }

void jx_plat_msgbox_fake_reset() { std::memset(&g_fake, 0, sizeof g_fake); }

int jx_plat_msgbox_fake_answer(int answer) {
    if (g_fake.script_length >= k_kept) return 0;
    g_fake.script[g_fake.script_length++] = answer;
    return 1;
}

int jx_plat_msgbox_fake_count() { return g_fake.count; }

const JX_PLAT_MSGBOX_RECORD *jx_plat_msgbox_fake_record(int n) {
    // After 40 boxes the count is 40, but index 35 has no record; hence the second bound.
    if (n < 0 || n >= g_fake.count || n >= k_kept) return nullptr;
    return &g_fake.records[n];
}
