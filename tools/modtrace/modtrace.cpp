// modtrace: plays an S3M song through the module player (no mixer) and prints
// the order, pattern and row at each row, then the time at which the song
// first ends (reaches a row it has already played, or runs out of orders).
//
//   modtrace FILE.s3m [--seconds N] [--quiet]
//
// Exit status: 0 when the song ended within N seconds (default 600), 1 when it
// did not, 2 when the file cannot be read or converted.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/sound/jx_mod.h"
#include "engine/sound/jx_mod_dump.h"

static void print_row(void *, double seconds, uint32_t order, uint32_t pattern, uint32_t row) {
    std::printf("%9.3f  order %3u  pattern %3u  row %2u\n", seconds, order, pattern, row);
}

static int usage() {
    std::fprintf(stderr, "usage: modtrace FILE.s3m [--seconds N] [--quiet]\n");
    return 2;
}

int main(int argc, char **argv) {
    const char *name = nullptr;
    double seconds = 600;
    bool quiet = false;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--quiet"))
            quiet = true;
        else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h"))
            return usage() & 0;
        else if (!name && argv[i][0] != '-')
            name = argv[i];
        else
            return usage();
    }
    if (!name) return usage();
    std::vector<uint8_t> image;
    if (!jx_mod_read_file(name, &image)) {
        std::fprintf(stderr, "modtrace: cannot open %s\n", name);
        return 2;
    }
    JX_POOL *pool = jx_pool_create();
    JX_MOD_SONG *song = jx_mod_s3m_convert(image.data(), static_cast<uint32_t>(image.size()), 2, pool);
    if (!song) {
        jx_pool_destroy(pool);
        std::fprintf(stderr, "modtrace: Could not load %s\n", name);
        return 2;
    }
    if (jx_mod_set_callbacks(jx_snd_player_alloc, nullptr, jx_snd_player_free, nullptr, nullptr, nullptr,
                             jx_snd_player_random) ||
        jx_mod_init(128, 1, 1, 0, 0, 8, 360)) {
        std::fprintf(stderr, "modtrace: the player could not start\n");
        return 2;
    }
    const double end = jx_mod_trace(song, seconds, quiet ? nullptr : print_row, nullptr);
    jx_mod_song_select(0, song);
    jx_mod_song_free(0, pool);
    jx_mod_deinit();
    jx_mod_clear_callbacks();
    jx_pool_destroy(pool);
    if (end < 0) {
        std::printf("no end within %.3f s\n", seconds);
        return 1;
    }
    std::printf("song ends at %.3f s\n", end);
    return 0;
}
