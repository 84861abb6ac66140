// Platform: process-wide services, the fake that tests install and inspect.
#include "platform/plat_system.h"

#include <cstring>

namespace {

// Replaces the operating system's services with one static record that tests fill and inspect. The
// setters decide what the memory, environment and folder calls answer, while handler installs and
// standard error text are stored for the test to read. Nothing here takes a lock, so the test and
// the code it runs must not use the fake from several threads at once. A reset between tests keeps
// one test's answers out of the next.
constexpr size_t k_stderr_size = 64 * 1024;
constexpr int k_env_count = 16;
constexpr size_t k_env_text = 256;

struct FAKE_ENV {
    int used;
    char name[k_env_text];
    char value[k_env_text];
};

// All zero bytes must remain the valid starting state, because the reset clears the record with
// memset: no text, no handler, every place free. A member with a constructor would break that.
struct FAKE_SYSTEM {
    char stderr_text[k_stderr_size];
    size_t stderr_length;
    JX_SIGNAL_HANDLER handler;
    int install_count;
    uint64_t total, available;
    int memory_result;
    FAKE_ENV env[k_env_count];
    char program_folder[k_env_text];  // empty: unknown
};

FAKE_SYSTEM g_fake;

int fake_signals_install(JX_SIGNAL_HANDLER handler) {
    g_fake.handler = handler;
    g_fake.install_count++;
    return 1;
}

void fake_write_stderr(const char *text) {
    if (text == nullptr) return;
    // One byte is held back for the terminator, so at most 65535 bytes are kept. With 65530
    // stored, a text of 10 bytes adds its first 5, and later ones add nothing.
    size_t room = k_stderr_size - 1 - g_fake.stderr_length;
    size_t length = std::strlen(text);
    if (length > room) length = room;
    std::memcpy(g_fake.stderr_text + g_fake.stderr_length, text, length);
    g_fake.stderr_length += length;
    g_fake.stderr_text[g_fake.stderr_length] = '\0';
}

int fake_physical_memory(uint64_t *total, uint64_t *available) {
    // While the result is 0, as after a reset, both sizes read as 0 whatever was set.
    int ok = g_fake.memory_result;
    if (total != nullptr) *total = ok ? g_fake.total : 0;
    if (available != nullptr) *available = ok ? g_fake.available : 0;
    return ok;
}

FAKE_ENV *find_env(const char *name) {
    for (FAKE_ENV &e : g_fake.env) {
        // A removed variable keeps its old text in its place, so the used flag has to be tested
        // along with the name.
        if (e.used && std::strcmp(e.name, name) == 0) return &e;
    }
    return nullptr;
}

const char *fake_get_env(const char *name) {
    if (name == nullptr) return nullptr;
    FAKE_ENV *e = find_env(name);
    // Points into the variable's place: setting the same name again changes the text that an
    // earlier caller still holds.
    return e != nullptr ? e->value : nullptr;
}

int fake_program_folder(char *out, size_t size) {
    if (out == nullptr || size == 0) return 0;
    out[0] = '\0';
    size_t n = std::strlen(g_fake.program_folder);
    // The terminator must fit too: a folder of 10 bytes needs a size of at least 11. Otherwise out
    // stays empty, as set above.
    if (n == 0 || n + 1 > size) return 0;
    std::memcpy(out, g_fake.program_folder, n + 1);
    return 1;
}

const JX_PLAT_SYSTEM k_fake = {
    .signals_install = fake_signals_install,
    .write_stderr = fake_write_stderr,
    .physical_memory = fake_physical_memory,
    .get_env = fake_get_env,
    .program_folder = fake_program_folder,
};

}  // namespace

const JX_PLAT_SYSTEM *jx_plat_system_fake() { return &k_fake; }

void jx_plat_system_fake_reset() { std::memset(&g_fake, 0, sizeof g_fake); }

const char *jx_plat_system_fake_stderr() { return g_fake.stderr_text; }

JX_SIGNAL_HANDLER jx_plat_system_fake_handler() { return g_fake.handler; }

int jx_plat_system_fake_install_count() { return g_fake.install_count; }

void jx_plat_system_fake_set_memory(uint64_t total, uint64_t available, int result) {
    g_fake.total = total;
    g_fake.available = available;
    g_fake.memory_result = result;
}

int jx_plat_system_fake_set_env(const char *name, const char *value) {
    if (name == nullptr || std::strlen(name) >= k_env_text) return 0;
    if (value != nullptr && std::strlen(value) >= k_env_text) return 0;
    FAKE_ENV *e = find_env(name);
    if (value == nullptr) {
        // Only frees the place; removing a name that is not set also gives 1.
        if (e != nullptr) e->used = 0;
        return 1;
    }
    if (e == nullptr) {
        for (FAKE_ENV &free_place : g_fake.env) {
            if (!free_place.used) {
                e = &free_place;
                break;
            }
        }
        // A full table refuses new names only, since a name already present was found above and
        // skips this search.
        if (e == nullptr) return 0;
        std::strcpy(e->name, name);
        e->used = 1;
    }
    // Reached for new and existing names alike; the length check at the top guarantees that the
    // copy fits.
    std::strcpy(e->value, value);
    return 1;
}

void jx_plat_system_fake_set_program_folder(const char *folder) {
    // Cleared first, so a folder of 256 bytes or more leaves the answer unknown and not the
    // previous one.
    g_fake.program_folder[0] = '\0';
    if (folder != nullptr && std::strlen(folder) < k_env_text) std::strcpy(g_fake.program_folder, folder);
}
