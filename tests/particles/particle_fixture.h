// Shared pieces of the particle suites: a picture loader that gives fake
// texture names and remembers what it was asked for, and effects texts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Texture names given by the fake loader: 100, 101, ... in load order.
inline constexpr uint32_t kFirstFakeTexture = 100;

struct FAKE_TEXTURES {
    FAKE_TEXTURES();
    ~FAKE_TEXTURES();
    FAKE_TEXTURES(const FAKE_TEXTURES &) = delete;
    FAKE_TEXTURES &operator=(const FAKE_TEXTURES &) = delete;
    std::vector<std::string> loaded;  // file names, in order
    std::string refuse;               // this name fails to load
};

// Parses `text` as the effects file "fx.txt".
void parse_fx(const std::string &text);

struct JX_TEMP_DIR;
// With the file layer started on a temporary per-user folder, the message
// line of "error.txt" there (the line after the first rule).
struct FATAL_LOG {
    FATAL_LOG();
    ~FATAL_LOG();
    std::string message() const;
    JX_TEMP_DIR *dir;
};
