// RIFF WAVE PCM reader (see jx_wave.h).
#include "engine/sound/jx_wave.h"

#include <cstring>

namespace {

// Low byte first, whatever the host's byte order: 44 AC gives 0xAC44, 44100.
uint16_t le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t *p) {
    // Each byte is widened before its shift, because a top byte of 0x80 or more shifted by 24 as
    // an int would reach the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool read_all(const JX_WAVE_SOURCE *s, void *out, size_t bytes) { return s->read(s->context, out, bytes) == bytes; }

size_t memory_read(void *context, void *out, size_t bytes) {
    auto *m = static_cast<JX_WAVE_MEMORY *>(context);
    // A position at or past the end leaves 0 bytes instead of wrapping the unsigned subtraction.
    size_t left = m->position < m->size ? m->size - m->position : 0;
    if (bytes > left) bytes = left;
    std::memcpy(out, m->data + m->position, bytes);
    m->position += bytes;
    return bytes;
}

int memory_seek(void *context, uint64_t offset) {
    auto *m = static_cast<JX_WAVE_MEMORY *>(context);
    if (offset > m->size) return 0;
    m->position = size_t(offset);
    return 1;
}

}  // namespace

// On failure the fields parsed so far stay filled, but data_size stays 0 until every check has
// passed.
int32_t jx_wave_read_head(const JX_WAVE_SOURCE *source, JX_WAVE_INFO *info) {
    *info = JX_WAVE_INFO{};
    // A short file reads as zeros, which fail the first check they reach.
    uint8_t head[JX_WAVE_HEAD_SIZE + JX_WAVE_FMT_READ] = {};
    source->read(source->context, head, sizeof head);
    if (std::memcmp(head, "RIFF", 4) != 0) return JX_WAVE_NOT_RIFF;
    if (std::memcmp(head + 8, "WAVE", 4) != 0 || std::memcmp(head + 12, "fmt ", 4) != 0) return JX_WAVE_NOT_WAVE;
    info->fmt_size = le32(head + 16);
    const uint8_t *fmt = head + JX_WAVE_HEAD_SIZE;
    info->tag = le16(fmt);
    info->channels = le16(fmt + 2);
    info->rate = le32(fmt + 4);
    info->bytes_per_second = le32(fmt + 8);
    info->block_align = le16(fmt + 12);
    info->bits = le16(fmt + 14);
    if (info->tag != 1) return JX_WAVE_NOT_PCM;
    // 64 bits: a fmt size near 4 GB cannot wrap to an early offset.
    uint64_t chunk = uint64_t(JX_WAVE_HEAD_SIZE) + info->fmt_size;
    uint8_t data_head[8];
    // The size check also keeps the subtraction for `left` from wrapping. With n = 16 the chunk
    // starts at 36, so the source needs at least 44 bytes.
    if (chunk + sizeof data_head > source->size || !source->seek(source->context, chunk) ||
        !read_all(source, data_head, sizeof data_head))
        return JX_WAVE_BAD_DATA;
    if (std::memcmp(data_head, "data", 4) != 0) return JX_WAVE_BAD_DATA;
    uint32_t declared = le32(data_head + 4);
    info->data_offset = chunk + sizeof data_head;
    uint64_t left = source->size - info->data_offset;
    if (declared == 0 || declared > left) return JX_WAVE_BAD_DATA;
    uint32_t size = declared;
    // With block align 4, 10 declared bytes become 8, and 3 become 0, which is refused below. A
    // zero block align skips the division.
    if (info->block_align != 0) size -= size % info->block_align;
    if (size == 0) return JX_WAVE_BAD_DATA;
    info->data_size = size;
    return JX_WAVE_OK;
}

JX_WAVE_SOURCE jx_wave_memory_source(JX_WAVE_MEMORY *memory) {
    // The source keeps the pointer, so `memory` must outlive it. Reading begins at its current
    // position, which must be 0 for the head.
    return JX_WAVE_SOURCE{memory, memory_read, memory_seek, memory->size};
}
