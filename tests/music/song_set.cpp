/*
 * Builds a table of small songs, each with its playing time as a fixed number. Every case starts
 * from a fresh basic song, so nothing carries over from the case before, then may get extra cells,
 * orders or header values before it is added. A row lasts speed * 2.5 / tempo seconds: 0.12 at the
 * default 6 and 125, so a full pattern of 64 rows takes 7.68.
 */
#include "music/song_set.h"

namespace {

S3M_CELL note(int row, int channel, int n = 0x40) {
    return {.row = row, .channel = channel, .note = n, .instrument = 1};
}

S3M_CELL fx(int row, int channel, char command, int info) {
    return {.row = row, .channel = channel, .command = command, .info = info};
}

// `patterns` patterns with a note on row 0, played in order 0..n-1.
S3M_SONG plain(int patterns) { return s3m_basic_song(patterns); }

void add(std::vector<TEST_SONG> &set, const char *name, S3M_SONG s, double seconds) {
    s.title = name;
    set.push_back({name, std::move(s), seconds});
}

}  // namespace

std::vector<TEST_SONG> test_song_set() {
    std::vector<TEST_SONG> set;
    add(set, "plain", plain(2), 15.359);

    S3M_SONG s = plain(5);
    // Pattern 3 stops after row 20 and pattern 4 starts at row 10: 192 + 21 + 54 = 267 rows, 32.04
    // seconds.
    s.patterns[3].push_back(fx(20, 1, 'C', 0x10));
    add(set, "break", s, 32.040);

    s = plain(1);
    s.patterns[0].push_back(fx(0, 0, 'A', 3));
    s.patterns[0].push_back(fx(0, 1, 'T', 150));
    add(set, "speed-tempo", s, 3.199);

    s = plain(2);
    s.speed = 3;
    s.tempo = 200;
    add(set, "header-fast", s, 4.799);

    s = plain(2);
    s.patterns[1].push_back(fx(32, 0, 'B', 0));
    add(set, "jump-back", s, 11.639);

    s = plain(3);
    s.patterns[0].push_back(fx(10, 2, 'B', 2));
    add(set, "jump-forward", s, 9.000);

    s = plain(4);
    s.orders = {0, 254, 1, 254, 2, 255, 3};
    add(set, "skip-orders", s, 23.040);

    s = plain(2);
    s.orders = {0, 255, 1};
    add(set, "end-marker", s, 7.680);

    s = plain(1);
    s.patterns[0].push_back(fx(4, 0, 'S', 0xB0));
    // Rows 4..8 play twice more: 64 + 10 = 74 rows.
    s.patterns[0].push_back(fx(8, 0, 'S', 0xB2));
    add(set, "pattern-loop", s, 8.880);

    s = plain(1);
    s.patterns[0].push_back(fx(10, 1, 'S', 0xE3));
    s.patterns[0].push_back(fx(20, 1, 'S', 0xE1));
    add(set, "pattern-delay", s, 8.160);

    s = plain(3);
    // The break row is read as decimal digits, 0x15 being row 15: 6 + 6 + 1 = 13 rows.
    s.patterns[0].push_back(fx(5, 0, 'C', 0x15));
    s.patterns[1].push_back(fx(20, 0, 'C', 0x63));
    add(set, "break-bcd", s, 1.560);

    s = plain(3);
    s.patterns[0].push_back(fx(12, 0, 'B', 2));
    s.patterns[0].push_back(fx(12, 1, 'C', 0x20));
    add(set, "jump-and-break", s, 6.840);

    s = plain(1);
    // 16 rows at 0.12 and 48 at 6 * 2.5 / 32 = 0.46875 seconds make 24.42, so speed 0 leaves 6 in
    // force.
    s.patterns[0].push_back(fx(16, 0, 'T', 0x20));
    s.patterns[0].push_back(fx(24, 0, 'A', 0));
    add(set, "tempo-32-speed-0", s, 24.420);

    s = plain(1);
    s.speed = 0;
    s.tempo = 0;
    add(set, "header-defaults", s, 7.680);

    s = plain(2);
    s.patterns[0].push_back(fx(2, 0, 'V', 0x20));
    s.patterns[0].push_back(fx(3, 1, 'V', 0x80));
    s.patterns[1].push_back(fx(3, 1, 'D', 0x0F));
    add(set, "global-volume", s, 15.359);

    s = plain(1);
    s.patterns[0].push_back(fx(30, 0, 'A', 2));
    s.patterns[0].push_back(fx(40, 0, 'A', 10));
    add(set, "speed-changes", s, 8.800);

    s = plain(3);
    s.patterns[2].push_back(fx(5, 0, 'C', 0));
    add(set, "break-last-order", s, 16.079);

    s = plain(1);
    s.patterns[0].push_back(fx(2, 0, 'S', 0xB0));
    s.patterns[0].push_back(fx(6, 0, 'S', 0xB1));
    // The delay makes row 6 last three rows on both passes: 64 + 5 looped + 4 = 73 rows.
    s.patterns[0].push_back(fx(6, 1, 'S', 0xE2));
    add(set, "loop-with-delay", s, 8.760);

    s = plain(1);
    s.version = 0x1300;
    s.patterns[0].push_back(fx(8, 0, 'S', 0xB0));
    s.patterns[0].push_back(fx(12, 0, 'S', 0xB3));
    add(set, "old-tracker-loop", s, 9.479);

    s = plain(2);
    s.version = 0x3200;
    s.patterns[0].push_back(fx(10, 0, 'S', 0xB0));
    s.patterns[0].push_back(fx(14, 0, 'S', 0xB1));
    // A value below 0x20 slides the tempo: 5 on each of five ticks takes 125 to 150, or 0.1
    // seconds a row.
    s.patterns[1].push_back(fx(20, 0, 'T', 0x15));
    s.patterns[1].push_back(fx(40, 0, 'C', 0x32));
    add(set, "new-tracker-slides", s, 12.779);

    s = plain(3);
    s.patterns[0].push_back(fx(8, 0, 'C', 0x10));
    // The later channel's break wins: 9 rows, 44 from row 20, then 64.
    s.patterns[0].push_back(fx(8, 1, 'C', 0x20));
    add(set, "two-breaks", s, 14.039);

    s = plain(1);
    // A delay of 7 ticks outlasts the row's 6, yet the song still takes 64 rows.
    s.patterns[0].push_back(fx(4, 0, 'S', 0xD7));
    s.patterns[0].push_back(note(4, 1, 0x52));
    add(set, "late-note-delay", s, 7.680);
    return set;
}
