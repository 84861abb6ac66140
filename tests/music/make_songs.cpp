// Writes the music tests' song set into a folder, one NAME.s3m each (the S3M
// loader's fuzz seeds are made this way: tests/music/seeds).
//   s3m_songs FOLDER
#include <cstdio>
#include <string>

#include "music/song_set.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: s3m_songs FOLDER\n");
        return 2;
    }
    for (const TEST_SONG &t : test_song_set()) {
        const std::string path = std::string(argv[1]) + "/" + t.name + ".s3m";
        const std::vector<uint8_t> bytes = s3m_write(t.song);
        std::FILE *f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
            std::fprintf(stderr, "s3m_songs: cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose(f);
    }
    return 0;
}
