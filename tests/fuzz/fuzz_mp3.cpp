// libFuzzer entry for the MP3 stream: each input is opened from memory and
// decoded to its end, as a music track is, in an output shape chosen by the
// input's last byte (bits, channels, rate, looping). Nothing touches the
// current folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/sound/jx_mp3.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    uint8_t shape = data[size - 1];
    static const uint32_t rates[4] = {44100, 22050, 48000, 11025};
    JX_SND_OUTPUT_FORMAT format{uint8_t(shape & 1 ? 8 : 16), uint8_t(shape & 2 ? 1 : 2), rates[(shape >> 2) & 3],
                                rates[(shape >> 2) & 3]};
    uint32_t flags = (shape & 16) ? JX_MP3_LOOP : 0;
    JX_MP3 *s = jx_mp3_open_memory(data, size, flags, &format);
    if (!s) return 0;
    static uint8_t buffer[4096];
    // A looping stream never ends by itself, and long inputs would slow the
    // search down: a bounded number of requests and frames (past a rewind
    // too, for the looping shapes on short inputs).
    for (int i = 0; i < 256 && s->frames < 12 && jx_mp3_decode(s, buffer, sizeof buffer); i++) {}
    if (s->buffered > s->output_size) std::abort();
    jx_mp3_close(s);
    return 0;
}
