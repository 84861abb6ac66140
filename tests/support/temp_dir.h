// Test fixture: a fresh temporary folder for the scope of one test, with the
// per-user folders of the engine pointed into it, so that no test touches the
// home folder or sees another test's files.
//
//   JX_TEMP_DIR dir;                       // U3, XDG data and runtime folders
//   JX_TEMP_DIR here(JX_TEMP_DIR_CHDIR);   // also makes it the current folder
//
// Environment variables set (each restored, or unset, at the end of the scope):
//   U3_APP_DATA_PATH  <path>/u3        (JX_TEMP_DIR_U3)
//   XDG_DATA_HOME     <path>/xdg       (JX_TEMP_DIR_XDG)
//   XDG_RUNTIME_DIR   <path>/run, 0700 (JX_TEMP_DIR_RUNTIME)
// The folders exist from the start. With JX_TEMP_DIR_CHDIR the current folder
// becomes <path> and is restored at the end. The whole tree is removed at the
// end. Paths are in the operating system's form ("/").
#pragma once
#include <cstdint>
#include <string>

inline constexpr uint32_t JX_TEMP_DIR_U3 = 0x1;
inline constexpr uint32_t JX_TEMP_DIR_XDG = 0x2;
inline constexpr uint32_t JX_TEMP_DIR_RUNTIME = 0x4;
inline constexpr uint32_t JX_TEMP_DIR_CHDIR = 0x8;
inline constexpr uint32_t JX_TEMP_DIR_DEFAULT = JX_TEMP_DIR_U3 | JX_TEMP_DIR_XDG | JX_TEMP_DIR_RUNTIME;

struct JX_TEMP_DIR_SAVED_ENV {
    bool was_set;
    std::string value;
};

struct JX_TEMP_DIR {
    explicit JX_TEMP_DIR(uint32_t flags = JX_TEMP_DIR_DEFAULT);
    ~JX_TEMP_DIR();
    JX_TEMP_DIR(const JX_TEMP_DIR &) = delete;
    JX_TEMP_DIR &operator=(const JX_TEMP_DIR &) = delete;

    std::string path;      // the folder itself
    std::string u3;        // <path>/u3
    std::string xdg_data;  // <path>/xdg
    std::string runtime;   // <path>/run
    uint32_t flags;
    JX_TEMP_DIR_SAVED_ENV saved_u3, saved_xdg, saved_runtime;
    std::string saved_cwd;
};

// Writes `bytes` into the file `name` under `folder` (OS form); true on success.
bool jx_test_write_file(const std::string &folder, const std::string &name, const std::string &bytes);
// Reads a whole file (OS form) into `bytes`; true on success.
bool jx_test_read_file(const std::string &path, std::string *bytes);
// A game name ("gfx\tiles\rock.png") in the OS form ("gfx/tiles/rock.png").
std::string jx_test_os_name(const std::string &game_name);
