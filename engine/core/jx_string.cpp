// Engine strings.
#include "engine/core/jx_string.h"

#include <cstring>

#include "engine/core/jx_error.h"
#include "engine/core/jx_mem.h"

namespace {

// Lengths are 16-bit: the longest block is 65535 + 1 bytes.
constexpr uint32_t string_length_max = 0xFFFF;

constexpr int32_t string_no_memory = 0;
constexpr int32_t string_too_big = 1;
constexpr int32_t string_destroy_null = 2;
constexpr int32_t string_null_string = 3;

const char *const string_messages[] = {
    "Could not malloc space",
    "String too big",
    "Trying to destroy a null string",
    "Passed a NULL string to string function.  Shame on you.",
    nullptr,
};

struct STRING_STATE {
    JX_ERROR_MODULE errors;
};

STRING_STATE state;

int raise(int32_t code) { return jx_error_raise_for(&state.errors, code); }

}  // namespace

int jx_string_init(JX_MODULE_CONFIG *config) {
    jx_error_register(&state.errors, config, "String", string_messages);
    return 1;
}

int jx_string_deinit() { return 1; }

int jx_string_create(char **result, const char *source, uint32_t length) {
    if (result == nullptr) return raise(string_null_string);
    *result = nullptr;
    if (length == 0) {
        if (source == nullptr) return 0;
        // The terminator is counted; a source too long for 16 bits would wrap.
        const size_t whole = std::strlen(source) + 1;
        if (whole > string_length_max) return raise(string_too_big);
        length = static_cast<uint32_t>(whole);
    }
    if (length > string_length_max) return raise(string_too_big);

    auto *string = static_cast<char *>(jx_mem_malloc(length + 1));
    if (string == nullptr) return raise(string_no_memory);
    // Copy no further than the source's terminator: a length longer than the
    // source leaves zeros, never bytes from beyond it.
    const size_t copied = source != nullptr ? strnlen(source, length) : 0;
    if (copied != 0) std::memcpy(string, source, copied);
    std::memset(string + copied, 0, length + 1 - copied);
    *result = string;
    return 1;
}

int jx_string_destroy(char *string) {
    if (string == nullptr) return raise(string_destroy_null);
    jx_mem_free(string);
    return 1;
}

void jx_string_copy(char *dest, const char *source) {
    if (dest == nullptr || source == nullptr) {
        raise(string_null_string);
        return;
    }
    std::memmove(dest, source, std::strlen(source) + 1);
}

uint32_t jx_string_length(const char *string) {
    if (string == nullptr) {
        raise(string_null_string);
        return 0;
    }
    return static_cast<uint32_t>(std::strlen(string));
}

void jx_string_trim(char *string) {
    if (string == nullptr) {
        raise(string_null_string);
        return;
    }
    // Trailing blanks first, down to index 1: a lone blank at index 0 is left
    // to the leading pass. Only the blank (32) counts; tabs stay.
    size_t end = std::strlen(string);
    while (end > 1 && string[end - 1] == ' ') string[--end] = '\0';
    size_t start = 0;
    while (string[start] == ' ') ++start;
    if (start != 0) std::memmove(string, string + start, std::strlen(string + start) + 1);
}
