// The MP3 stream reads its file on the timer thread with jx_io_fread and
// jx_io_feof while the main thread opens, reads and closes other files: those
// two calls must touch nothing but their own record.
#include <atomic>
#include <thread>

#include "files_fixture.h"

namespace {

using IoThreadsTest = FilesTest;

TEST_F(IoThreadsTest, EntryReadsOnASecondThreadBesideOpensAndCloses) {
    std::string song, other;
    for (int i = 0; i < 20000; i++) song.push_back((char)(i * 13));
    for (int i = 0; i < 3000; i++) other.push_back((char)(i * 5 + 1));
    write_bytes(cwd / "resource.dat", make_pack({{"SND\\1.MP3", "SND\\1.MP3", song, 0x6B},
                                                 {"DATA\\OTHER.TXT", "DATA\\OTHER.TXT", other, 0x19}}));
    write_bytes(cwd / "loose.txt", "line one\nline two\n");
    ASSERT_EQ(start_io("resource.dat"), 1);
    JX_FILE *stream = jx_io_fopen("snd\\1.mp3", "rb");
    ASSERT_NE(stream, nullptr);

    std::atomic<bool> ok{true};
    std::thread timer([&] {
        for (int pass = 0; pass < 20; pass++) {
            jx_io_fseek(stream, 0, SEEK_SET);
            std::string got;
            char chunk[1152];
            while (!jx_io_feof(stream)) {
                size_t n = jx_io_fread(chunk, 1, sizeof chunk, stream);
                if (n == 0) break;
                got.append(chunk, n);
            }
            if (got != song) ok = false;
        }
    });
    for (int i = 0; i < 200; i++) {
        JX_FILE *f = jx_io_fopen(i % 2 ? "data\\other.txt" : "loose.txt", "rb");
        ASSERT_NE(f, nullptr);
        char line[64];
        jx_io_fgets(line, sizeof line, f);
        jx_io_fclose(f);
    }
    timer.join();
    EXPECT_TRUE(ok);
    jx_io_fclose(stream);
}

}  // namespace
