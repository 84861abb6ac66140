/*
 * Works out a picture's size from at most its first 24 bytes, without decoding pixels. The PNG
 * signature is tested first, then PCX by its first byte together with the extension, then TGA by
 * extension alone, because a TGA file does not start with a signature. PNG stores its sizes high
 * byte first and goes through be32; the other two go through le16. The caller's width and height
 * are written only when the result is 1.
 */
#include "picture_sizes.h"

#include <cstring>

#include "engine/core/jx_io.h"

static uint32_t be32(const uint8_t *b) {
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

static uint32_t le16(const uint8_t *b) { return uint32_t{b[0]} | (uint32_t{b[1]} << 8); }

static int ends_with(const char *name, const char *suffix) {
    const size_t n = std::strlen(name), s = std::strlen(suffix);
    if (n < s) {
        return 0;
    }
    // Only the name is folded to lower case, so callers must pass the suffix in lower case.
    for (size_t i = 0; i < s; i++) {
        char c = name[n - s + i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != suffix[i]) {
            return 0;
        }
    }
    return 1;
}

int picture_size(const char *name, int32_t *width, int32_t *height) {
    JX_FILE *file = jx_io_fopen(name, "rb");
    if (file == nullptr) {
        return 0;
    }
    uint8_t h[24] = {};
    const size_t got = jx_io_fread(h, 1, sizeof h, file);
    jx_io_fclose(file);
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint32_t w = 0, hh = 0;
    if (got >= 24 && std::memcmp(h, png, 8) == 0 && std::memcmp(h + 12, "IHDR", 4) == 0) {
        w = be32(h + 16);
        hh = be32(h + 20);
    } else if (got >= 12 && h[0] == 0x0A && ends_with(name, ".pcx")) {
        const uint32_t x0 = le16(h + 4), y0 = le16(h + 6), x1 = le16(h + 8), y1 = le16(h + 10);
        if (x1 < x0 || y1 < y0) {
            return 0;
        }
        // The PCX corners are inclusive: 0 to 319 is 320 pixels.
        w = x1 - x0 + 1;
        hh = y1 - y0 + 1;
    } else if (got >= 18 && ends_with(name, ".tga")) {
        w = le16(h + 12);
        hh = le16(h + 14);
    } else {
        return 0;
    }
    if (w == 0 || hh == 0 || w > 32767 || hh > 32767) {
        return 0;
    }
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(hh);
    return 1;
}
