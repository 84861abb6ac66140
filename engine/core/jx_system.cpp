// System check: the start-up requirement and the accessibility hot keys.
#include "engine/core/jx_system.h"

#include <atomic>

#include "engine/core/jx_message.h"

namespace {

const char requirement_text[] =
    "Sorry, but this program requires Direct/X 5.0 or newer to be installed on a Windows 9x or Windows 2000 "
    "system. Click Ok to exit.";

// Linux has no DirectX to probe: it is the modern system that the check
// takes without probing. It has no accessibility hot keys that a game should
// turn off either, so there is nothing to save or put back.
int linux_query(uint32_t *version, uint32_t *platform) {
    *version = JX_SYS_DX_701;
    *platform = JX_SYS_NT5;
    return 1;
}

int nothing_to_change() { return 1; }

const JX_SYS_PROVIDER linux_provider = {
    .query = linux_query,
    .save_access_keys = nothing_to_change,
    .restore_access_keys = nothing_to_change,
};

std::atomic<const JX_SYS_PROVIDER *> provider{&linux_provider};

const JX_SYS_PROVIDER *current() { return provider.load(std::memory_order_acquire); }

int may_run(uint32_t version, uint32_t platform) {
    return version >= JX_SYS_DX_5 && (platform == JX_SYS_WIN9X || platform == JX_SYS_NT5);
}

}  // namespace

const JX_SYS_PROVIDER *jx_sys_set_provider(const JX_SYS_PROVIDER *table) {
    if (!table) table = &linux_provider;
    if (!table->query || !table->save_access_keys || !table->restore_access_keys) return nullptr;
    return provider.exchange(table, std::memory_order_acq_rel);
}

void jx_sys_get_directx_version(uint32_t *version, uint32_t *platform) {
    uint32_t v = 0, p = 0;
    if (!current()->query(&v, &p)) v = p = 0;
    if (version) *version = v;
    if (platform) *platform = p;
}

int jx_sys_check_directx(JX_SYS_CONFIG *config) {
    current()->save_access_keys();
    uint32_t version = 0, platform = 0;
    jx_sys_get_directx_version(&version, &platform);
    if (config) {
        config->version = version;
        config->platform = platform;
    }
    if (may_run(version, platform)) return 1;
    // The program ends after this: the user's hot keys must not stay off.
    current()->restore_access_keys();
    jx_dsp_message(requirement_text, nullptr, 0);
    return 0;
}

int jx_sys_restore_access_keys() { return current()->restore_access_keys(); }
