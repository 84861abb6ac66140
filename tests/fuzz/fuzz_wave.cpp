// libFuzzer entry for the WAVE reader: each input is read from memory as an
// effect file is read, and the PCM bytes the head announces are copied out
// as the effect load copies them. Nothing touches the current folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/sound/jx_wave.h"
#include "platform/plat_audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    JX_WAVE_MEMORY memory{data, size, 0};
    JX_WAVE_SOURCE source = jx_wave_memory_source(&memory);
    JX_WAVE_INFO info{};
    if (jx_wave_read_head(&source, &info) != JX_WAVE_OK) return 0;
    // The reader promised this many bytes from here on.
    if (info.data_offset + info.data_size > size || info.data_size == 0) std::abort();
    auto *pcm = static_cast<uint8_t *>(std::malloc(info.data_size));
    if (!pcm) return 0;
    if (source.read(source.context, pcm, info.data_size) != info.data_size) std::abort();
    JX_AUDIO_FORMAT format{info.channels, info.bits, info.rate, info.block_align, info.bytes_per_second};
    if (jx_plat_audio_format_valid(&format) && info.data_size % format.block_align != 0) std::abort();
    std::free(pcm);
    return 0;
}
