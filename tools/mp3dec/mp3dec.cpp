// mp3dec IN.mp3 OUT.wav [--rate R] [--bits 8|16] [--channels 1|2]
// Decodes with the engine's MP3 stream, as a music track is decoded. Without
// options the output keeps the stream's rate and channels, 16-bit.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/sound/jx_mp3.h"

// WAV fields are little-endian; shifting writes them so on any host.
static void put32(std::vector<uint8_t> &b, uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
}
static void put16(std::vector<uint8_t> &b, uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }

static int usage() {
    std::fprintf(stderr, "usage: mp3dec IN.mp3 OUT.wav [--rate R] [--bits 8|16] [--channels 1|2]\n");
    return 2;
}

int main(int argc, char **argv) {
    if (argc < 3) return usage();
    // Zero for rate or channels stands for "keep the stream's own" until the probe below has read
    // them.
    long rate = 0, bits = 16, channels = 0;
    for (int i = 3; i < argc; i += 2) {
        if (i + 1 >= argc) return usage();
        long v = std::strtol(argv[i + 1], nullptr, 10);
        if (!std::strcmp(argv[i], "--rate"))
            rate = v;
        else if (!std::strcmp(argv[i], "--bits"))
            bits = v;
        else if (!std::strcmp(argv[i], "--channels"))
            channels = v;
        else
            return usage();
    }
    // This first open serves only to learn the stream's rate and channels, which must be known
    // before the real output format can be built.
    JX_SND_OUTPUT_FORMAT probe{16, 2, 44100, 44100};
    JX_MP3 *s = jx_mp3_open(argv[1], JX_MP3_IN_MEMORY, &probe);
    if (!s) {
        std::fprintf(stderr, "mp3dec: %s is not an MPEG-1 or MPEG-2 Layer III file\n", argv[1]);
        return 1;
    }
    if (!rate) rate = s->stream_rate;
    if (!channels) channels = s->stream_channels;
    jx_mp3_close(s);
    // The check comes before the casts to uint8_t below; without it, --bits 264 would wrap to 8.
    if (rate <= 0 || rate > 384000 || (bits != 8 && bits != 16) || (channels != 1 && channels != 2)) return usage();
    JX_SND_OUTPUT_FORMAT format{uint8_t(bits), uint8_t(channels), uint32_t(rate), uint32_t(rate)};
    s = jx_mp3_open(argv[1], JX_MP3_IN_MEMORY, &format);
    if (!s) {
        std::fprintf(stderr, "mp3dec: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> pcm;
    std::vector<uint8_t> chunk(65536);
    int more = 1;
    // The whole chunk is appended even on the last call, so pcm ends up too long until the resize
    // cuts it to total_output, read while the stream is still open.
    while (more) {
        more = jx_mp3_decode(s, chunk.data(), uint32_t(chunk.size()));
        pcm.insert(pcm.end(), chunk.begin(), chunk.end());
    }
    pcm.resize(size_t(s->total_output));  // the silence after the end is not music
    jx_mp3_close(s);
    std::vector<uint8_t> wav;
    // Bytes for one sample of all channels: 2 channels at 16 bits give 4, so 44100 Hz gives 176400
    // bytes per second.
    uint32_t block = uint32_t(channels * bits / 8);
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8-byte chunk header: 44 header bytes less 8 is 36.
    put32(wav, uint32_t(36 + pcm.size()));
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(wav, 16);
    // Format tag 1 is uncompressed PCM.
    put16(wav, 1);
    put16(wav, uint32_t(channels));
    put32(wav, uint32_t(rate));
    put32(wav, uint32_t(rate) * block);
    put16(wav, block);
    put16(wav, uint32_t(bits));
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    put32(wav, uint32_t(pcm.size()));
    wav.insert(wav.end(), pcm.begin(), pcm.end());
    FILE *f = std::fopen(argv[2], "wb");
    // The result of fclose counts too, since buffered bytes may fail to reach the disk only then.
    if (!f || std::fwrite(wav.data(), 1, wav.size(), f) != wav.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "mp3dec: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
