// s3mdump: what the S3M loader makes of a file.
//
//   s3mdump FILE.s3m
//
// Prints the header values and flags of the converted song, its order list,
// its instruments and a disassembly of every track's byte-code (one line per
// event: row, addressing prefixes, command, key, value, parameters). Exit
// status 2 when the file cannot be read or the loader refuses it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/sound/jx_mod.h"
#include "engine/sound/jx_mod_dump.h"

// Takes the raw image as well as the converted song, because the tracker version and the S3M flags
// are read straight from the file header, low byte first. It must be called only after the loader
// has accepted the image.
static void dump_song(const std::vector<uint8_t> &image, const JX_MOD_SONG *song) {
    const JX_MOD_PARAMS *p = song->params;
    const uint16_t version = static_cast<uint16_t>(image[0x28] | image[0x29] << 8);
    const uint16_t flags = static_cast<uint16_t>(image[0x26] | image[0x27] << 8);
    // The precision stops the print after 28 characters even if the title has no closing NUL; the
    // instruments' file names are bounded to 12 in the same way.
    std::printf("title \"%.28s\"\n", song->name);
    // The effect mode is what remains of flags_c above its low five bits: 0x60 gives 3.
    std::printf("tracker version 0x%04X  effect mode %u  S3M flags 0x%04X\n", version, p->flags_c >> 5, flags);
    // The song holds 32 tracks for each pattern, so 320 tracks print as 10 patterns.
    std::printf("orders %u  instruments %u  patterns %u  tracks %u\n", p->order_count, song->instrument_count,
                song->track_count / 32, song->track_count);
    std::printf("flags A 0x%02X  B 0x%02X  C 0x%02X  sample-offset mode %u\n", p->flags_a, p->flags_b, p->flags_c,
                p->offset_mode);
    // The tempo is worked back from the period: 4800000 gives 125. A period of 0 prints tempo 0
    // instead of dividing by zero.
    std::printf("master volume %u  global volume %u  speed %u (%u per row)  tick period %u (tempo %u)\n",
                p->master_volume, p->global_volume, p->speed, p->speed / 6, p->tick_period,
                p->tick_period ? 600000000u / p->tick_period : 0);
    std::printf("frequency limits 0x%X..0x%X\n", p->min_frequency, p->max_frequency);
    std::printf("channel  volume  pan  setting\n");
    for (int i = 0; i < JX_MOD_CHANNELS; i++)
        std::printf("%7d  %6u  %3u  %7u\n", i, p->channel_volume[i], p->channel_pan[i], p->channel_setting[i]);
    std::printf("order list:");
    for (uint32_t i = 0; i < p->order_count; i++) std::printf(" %u", p->orders[i]);
    std::printf("\n");
    for (uint32_t i = 0; i < song->instrument_count; i++) {
        const JX_MOD_INSTRUMENT &n = song->instruments[i];
        std::printf("instrument %u: number %u \"%.12s\" length %u", i + 1, n.number, n.file_name, n.length);
        // Loop bounds are printed only for instruments whose loop flag is set.
        if (n.flags & JX_MOD_INST_LOOP) std::printf(" loop %u..%u", n.loop_start, n.loop_end);
        std::printf(" volume %u middle-C %u flags 0x%02X\n", n.volume, n.middle_c, n.flags);
    }
    for (uint32_t t = 0; t < song->track_count; t++) {
        const JX_MOD_TRACK &k = song->tracks[t];
        // Tracks without byte-code are skipped, so gaps in the printed numbers are normal.
        if (!k.data || !k.length) continue;
        // Tracks are numbered within their pattern: index 35 prints as track 3.
        std::printf("pattern %u track %u (channel %u), %u bytes:\n", k.pattern, t % 32, k.channel, k.length);
        const std::string text = jx_mod_disassemble(k.data, k.length);
        // The disassembly is one text with many lines; it is split here so that each line can be
        // indented.
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find('\n', start);
            std::printf("  %s\n", text.substr(start, end - start).c_str());
            start = end + 1;
        }
    }
}

int main(int argc, char **argv) {
    if (argc != 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        std::fprintf(argc == 2 ? stdout : stderr, "usage: s3mdump FILE.s3m\n");
        return argc == 2 ? 0 : 2;
    }
    std::vector<uint8_t> image;
    if (!jx_mod_read_file(argv[1], &image)) {
        std::fprintf(stderr, "s3mdump: cannot open %s\n", argv[1]);
        return 2;
    }
    // The pool is handed to both the conversion and the freeing of the song, so it is destroyed
    // last.
    JX_POOL *pool = jx_pool_create();
    JX_MOD_SONG *song = jx_mod_s3m_convert(image.data(), static_cast<uint32_t>(image.size()), 2, pool);
    if (!song) {
        jx_pool_destroy(pool);
        std::fprintf(stderr, "s3mdump: Could not load %s\n", argv[1]);
        return 2;
    }
    dump_song(image, song);
    // Freeing works by slot number, not by pointer, so the song is first put in slot 0.
    jx_mod_song_select(0, song);
    jx_mod_song_free(0, pool);
    jx_pool_destroy(pool);
    return 0;
}
