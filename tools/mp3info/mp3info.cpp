// mp3info FILE: frames, versions, modes, block types and bit-reservoir use,
// as the engine's decoder sees them.
#include <cstdio>
#include <map>
#include <string>

#include "engine/sound/jx_mp3.h"

namespace {

// Totals for one file, filled by the two callbacks through their context pointer. The maps count
// by printed label, so a label that never occurs is not listed and the rest come out in
// alphabetical order.
struct INFO {
    uint32_t frames = 0, decoded = 0, crc = 0, reaching_back = 0, max_back = 0;
    std::map<std::string, uint32_t> versions, modes, rates, blocks, bitrates;
    uint32_t granules = 0, scfsi = 0, preflag = 0, scale1 = 0, linbits = 0, mixed = 0;
    uint64_t main_bytes = 0;
};

const char *MODES[4] = {"stereo", "joint stereo", "dual channel", "mono"};
const char *BLOCKS[4] = {"long", "start", "short", "stop"};

void on_frame(void *context, const JX_MP3_FRAME_REPORT *r) {
    auto *info = static_cast<INFO *>(context);
    info->frames++;
    info->decoded += r->decoded;
    // In an MPEG audio header a protection bit of 0 means that a CRC is present, hence the test
    // for zero.
    info->crc += r->header.protection == 0;
    info->versions[r->header.version ? "MPEG-1" : "MPEG-2"]++;
    std::string mode = MODES[r->header.mode];
    // The extension bits have a meaning only in joint stereo; a value of 2 gives "joint stereo
    // (MS,-)".
    if (r->header.mode == 1)
        mode += std::string(" (") + ((r->header.mode_extension & 2) ? "MS" : "-") + "," +
                ((r->header.mode_extension & 1) ? "IS" : "-") + ")";
    info->modes[mode]++;
    // main_data_begin is how many bytes before this frame its main data starts; 0 means the frame
    // borrows nothing from the reservoir.
    if (r->main_data_begin) info->reaching_back++;
    if (r->main_data_begin > info->max_back) info->max_back = r->main_data_begin;
    info->main_bytes += r->main_data_bytes;
}

void on_granule(void *context, const JX_MP3_GRANULE_REPORT *r) {
    auto *info = static_cast<INFO *>(context);
    info->granules++;
    // block_type counts only when window switching is on; otherwise the granule uses the normal
    // long block.
    std::string b = r->window_switching ? BLOCKS[r->block_type] : "long";
    if (r->mixed_block && r->window_switching) b += " (mixed)", info->mixed++;
    info->blocks[b]++;
    info->scfsi += r->scfsi != 0;
    info->preflag += r->preflag;
    info->scale1 += r->scalefac_scale;
    // Huffman tables from 16 up carry linbits. Each region is counted, so one granule can add more
    // than one.
    for (uint32_t t : r->table_select) info->linbits += t >= 16;
}

void print(const char *title, const std::map<std::string, uint32_t> &m) {
    std::printf("%s:", title);
    for (const auto &[k, v] : m) std::printf(" %s %u;", k.c_str(), v);
    std::printf("\n");
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mp3info FILE\n");
        return 2;
    }
    INFO info;
    JX_MP3_OBSERVER observer{on_frame, on_granule, &info};
    JX_SND_OUTPUT_FORMAT format{16, 2, 44100, 44100};
    JX_MP3 *s = jx_mp3_open(argv[1], JX_MP3_IN_MEMORY, &format);
    if (!s) {
        std::fprintf(stderr, "mp3info: %s is not an MPEG-1 or MPEG-2 Layer III file\n", argv[1]);
        return 1;
    }
    // The first open finds the stream's rate; the second asks for exactly that rate as both
    // limits.
    format.highest_rate = format.lowest_rate = s->stream_rate;
    jx_mp3_close(s);
    s = jx_mp3_open(argv[1], JX_MP3_IN_MEMORY, &format);
    if (!s) return 1;
    jx_mp3_set_observer(&observer);
    static uint8_t chunk[1 << 16];
    // The samples are thrown away: decoding runs only so that the observer's callbacks fill info.
    while (jx_mp3_decode(s, chunk, sizeof chunk)) {}
    // The observer is a local object, so it is detached before main returns.
    jx_mp3_set_observer(nullptr);
    std::printf("file: %s\n", argv[1]);
    std::printf("rate: %u Hz, channels: %u\n", s->stream_rate, s->stream_channels);
    std::printf("frames: %u (%u decoded, %u with CRC)\n", info.frames, info.decoded, info.crc);
    print("versions", info.versions);
    print("modes", info.modes);
    print("block types", info.blocks);
    std::printf("granules: %u; scfsi %u, preflag %u, scalefac_scale 1 %u, linbits regions %u\n", info.granules,
                info.scfsi, info.preflag, info.scale1, info.linbits);
    std::printf("bit reservoir: %u frames reach back, at most %u bytes; %llu main data bytes\n", info.reaching_back,
                info.max_back, static_cast<unsigned long long>(info.main_bytes));
    // An ID3v1 title is 30 bytes and may lack a closing NUL, so the precision bounds the read.
    if (s->tag[0] == 'T') std::printf("ID3v1 title: %.30s\n", reinterpret_cast<const char *>(s->tag + 3));
    jx_mp3_close(s);
    return 0;
}
