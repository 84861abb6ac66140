// Byte order of outside data: every loader reads its fields through these,
// never through a copy of its own.
//
// Fields of a record whose bytes are known to be there (its size was checked
// against what was read) are taken at their place: jx_le16 (p), jx_le32 (p),
// jx_be32 (p) for the PNG chunks; jx_put_le16 / jx_put_le32 write them.
//
// A buffer whose length is not yet trusted is read through a JX_BYTES cursor:
// each read is compared with what is left (never "position + n <= end"), a
// read past the end gives 0, reads nothing and sets the sticky `failed` flag,
// so that a loader reads a whole record and checks once.
//
//   JX_BYTES in = jx_bytes(buffer, size);
//   uint16_t count = jx_bytes_u16(&in);
//   uint32_t offset = jx_bytes_u32(&in);
//   if (in.failed) return refuse("truncated");
#pragma once
#include <cstddef>
#include <cstdint>

inline uint16_t jx_le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t jx_le32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline uint32_t jx_be32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[3]);
}
inline void jx_put_le16(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void jx_put_le32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

struct JX_BYTES {
    const uint8_t *data;
    size_t size;
    size_t position;  // the next byte read
    int failed;       // a read ran past the end (sticky)
};

inline JX_BYTES jx_bytes(const void *data, size_t size) {
    return JX_BYTES{static_cast<const uint8_t *>(data), data ? size : 0, 0, 0};
}
// Bytes not yet read.
inline size_t jx_bytes_left(const JX_BYTES *in) { return in->size - in->position; }
// The next n bytes (NULL, nothing read and `failed` set when fewer are left).
inline const uint8_t *jx_bytes_take(JX_BYTES *in, size_t n) {
    if (in->failed || jx_bytes_left(in) < n) {
        in->failed = 1;
        return nullptr;
    }
    const uint8_t *p = in->data + in->position;
    in->position += n;
    return p;
}
inline uint8_t jx_bytes_u8(JX_BYTES *in) {
    const uint8_t *p = jx_bytes_take(in, 1);
    return p ? p[0] : 0;
}
inline uint16_t jx_bytes_u16(JX_BYTES *in) {
    const uint8_t *p = jx_bytes_take(in, 2);
    return p ? jx_le16(p) : 0;
}
inline uint32_t jx_bytes_u32(JX_BYTES *in) {
    const uint8_t *p = jx_bytes_take(in, 4);
    return p ? jx_le32(p) : 0;
}
inline uint32_t jx_bytes_be32(JX_BYTES *in) {
    const uint8_t *p = jx_bytes_take(in, 4);
    return p ? jx_be32(p) : 0;
}
