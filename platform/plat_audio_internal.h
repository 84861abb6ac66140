// Platform: what both audio back ends share (not for use outside platform/).
#pragma once
#include <cstdint>

#include "platform/plat_audio.h"

// The one or two regions of a lock of `bytes` from `offset` in a buffer of
// `size` bytes at `data` (the whole buffer with JX_AUDIO_LOCK_ENTIRE); 1, or
// 0 for a range that does not fit (regions untouched).
inline int jx_plat_audio_lock_regions(uint8_t *data, uint32_t size, uint32_t offset, uint32_t bytes, uint32_t flags,
                                      JX_AUDIO_REGIONS *regions) {
    if (flags & JX_AUDIO_LOCK_ENTIRE) offset = 0, bytes = size;
    if (offset >= size || bytes == 0 || bytes > size) return 0;
    regions->first = data + offset;
    regions->first_bytes = bytes < size - offset ? bytes : size - offset;
    regions->second = regions->first_bytes < bytes ? data : nullptr;
    regions->second_bytes = bytes - regions->first_bytes;
    return 1;
}
