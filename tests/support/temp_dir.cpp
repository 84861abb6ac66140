/*
 * Makes a private folder tree for a test, points environment variables and the current folder into
 * it as the flags ask, and puts them back at destruction. The constructor saves each value before
 * replacing it; the destructor reads the same flags to know what to restore, then deletes the
 * tree. The free functions write and read whole files and turn game paths into system ones.
 */
#include "temp_dir.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::atomic<uint32_t> folder_serial;

// was_set keeps an unset variable apart from one set to an empty string: restore unsets the first
// and sets the second again.
JX_TEMP_DIR_SAVED_ENV save_and_set(const char *name, const std::string &value) {
    JX_TEMP_DIR_SAVED_ENV saved{false, {}};
    if (const char *old = std::getenv(name)) {
        saved.was_set = true;
        saved.value = old;
    }
    setenv(name, value.c_str(), 1);
    return saved;
}

void restore(const char *name, const JX_TEMP_DIR_SAVED_ENV &saved) {
    if (saved.was_set)
        setenv(name, saved.value.c_str(), 1);
    else
        unsetenv(name);
}

// A name no other process or test can be using: ctest runs cases in parallel,
// so the name carries a random part besides a serial number.
std::string make_unique_folder() {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    std::random_device entropy;
    for (uint32_t attempt = 0; attempt < 1000; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "jx-test-%08x%08x-%u", entropy(), entropy(), folder_serial.fetch_add(1));
        const fs::path candidate = base / name;
        // create_directory is true only when this call made the folder, so a name already taken
        // leads to another attempt.
        if (fs::create_directory(candidate, ec)) return candidate.string();
    }
    std::fprintf(stderr, "JX_TEMP_DIR: no temporary folder could be made\n");
    std::abort();
}

}  // namespace

JX_TEMP_DIR::JX_TEMP_DIR(uint32_t flags_) : flags(flags_) {
    path = make_unique_folder();
    u3 = path + "/u3";
    xdg_data = path + "/xdg";
    runtime = path + "/run";
    fs::create_directory(u3);
    fs::create_directory(xdg_data);
    fs::create_directory(runtime);
    // The XDG rules ask for a runtime folder of mode 0700, whatever the umask gave.
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    if (flags & JX_TEMP_DIR_U3) saved_u3 = save_and_set("U3_APP_DATA_PATH", u3);
    if (flags & JX_TEMP_DIR_XDG) saved_xdg = save_and_set("XDG_DATA_HOME", xdg_data);
    if (flags & JX_TEMP_DIR_RUNTIME) saved_runtime = save_and_set("XDG_RUNTIME_DIR", runtime);
    if (flags & JX_TEMP_DIR_CHDIR) {
        saved_cwd = fs::current_path().string();
        fs::current_path(path);
    }
}

JX_TEMP_DIR::~JX_TEMP_DIR() {
    if (flags & JX_TEMP_DIR_CHDIR) {
        // The process leaves the folder before it is deleted. A failure goes into ec, as nothing
        // may be thrown from a destructor.
        std::error_code ec;
        fs::current_path(saved_cwd, ec);
    }
    if (flags & JX_TEMP_DIR_U3) restore("U3_APP_DATA_PATH", saved_u3);
    if (flags & JX_TEMP_DIR_XDG) restore("XDG_DATA_HOME", saved_xdg);
    if (flags & JX_TEMP_DIR_RUNTIME) restore("XDG_RUNTIME_DIR", saved_runtime);
    std::error_code ec;
    fs::remove_all(path, ec);
}

bool jx_test_write_file(const std::string &folder, const std::string &name, const std::string &bytes) {
    std::ofstream out(fs::path(folder) / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool jx_test_read_file(const std::string &path, std::string *bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    // An empty file sets only the fail state of this stream; str() still gives "" and the result
    // is true.
    all << in.rdbuf();
    *bytes = all.str();
    return true;
}

// Only the separators change, not the case: "Data\\a.pcx" gives "Data/a.pcx".
std::string jx_test_os_name(const std::string &game_name) {
    std::string name = game_name;
    for (char &c : name)
        if (c == '\\') c = '/';
    return name;
}
