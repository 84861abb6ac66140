// The generated tables and the Huffman front half: every code word decodes to
// itself, the lists are complete prefix codes, and every granule of every
// fixture uses exactly the bits its side information gives.
#include <gtest/gtest.h>

#include <random>

#include "engine/sound/mp3_internal.h"
#include "mp3/mp3_fixture.h"

namespace {

// A code word followed by random tail bits, as the decoder meets it.
TEST(Mp3Tables, EveryCodeWordDecodesToItself) {
    jx_mp3_init_tables();
    std::mt19937 random(21);
    for (uint32_t table = 1; table < 34; table++) {
        SCOPED_TRACE(table);
        const uint32_t *list = mp3_huffman_codes + mp3_huffman_offsets[table];
        for (uint32_t i = 0; i < mp3_huffman_sizes[table]; i++) {
            uint32_t e = list[i], length = (e >> 8) & 31;
            for (int trial = 0; trial < 4; trial++) {
                uint32_t tail = uint32_t(random()) >> length;
                uint32_t word = (e & 0xFFFFE000u) | (length < 32 ? tail & (0xFFFFFFFFu >> length) : 0);
                uint8_t bytes[12] = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
                MP3_BITS bits{bytes, 0, 96};
                uint32_t got = jx_mp3_huffman_lookup(table, &bits);
                ASSERT_EQ(got, e) << "entry " << i;
                ASSERT_EQ(bits.position, length);
            }
        }
    }
}

TEST(Mp3Tables, ListsAreCompleteSortedPrefixCodesWithSoundBuckets) {
    for (uint32_t table = 1; table < 34; table++) {
        SCOPED_TRACE(table);
        const uint32_t *list = mp3_huffman_codes + mp3_huffman_offsets[table];
        uint32_t n = mp3_huffman_sizes[table];
        uint64_t kraft = 0;
        for (uint32_t i = 0; i < n; i++) {
            uint32_t length = (list[i] >> 8) & 31;
            ASSERT_GE(length, 1u);
            ASSERT_LE(length, 19u);
            kraft += uint64_t(1) << (19 - length);
            if (i) {
                ASSERT_LT(list[i - 1] & ~0x1FFFu, list[i] & ~0x1FFFu);
            }
        }
        EXPECT_EQ(kraft, uint64_t(1) << 19);
        for (uint32_t p = 0; p < 16; p++) {
            uint32_t b = mp3_huffman_buckets[table * 16 + p];
            ASSERT_LT(b, n);
            EXPECT_LE(list[b] & ~0x1FFFu, p << 28);
            if (b + 1 < n) {
                EXPECT_GT(list[b + 1] & ~0x1FFFu, p << 28);
            }
        }
    }
    // Count1 table B: sixteen 4-bit codes.
    for (uint32_t p = 0; p < 16; p++) EXPECT_EQ(mp3_huffman_buckets[33 * 16 + p], p);
    // Shared lists: 16..23 and 24..31 each one list; their linbits differ.
    EXPECT_EQ(mp3_huffman_offsets[16], mp3_huffman_offsets[23]);
    EXPECT_EQ(mp3_huffman_offsets[24], mp3_huffman_offsets[31]);
    const uint8_t linbits[16] = {1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};
    for (uint32_t t = 0; t < 16; t++) EXPECT_EQ(mp3_linbits[16 + t], linbits[t]);
}

TEST(Mp3Tables, BandTablesRiseToTheGranuleEnd) {
    for (uint32_t row = 0; row < 6; row++) {
        for (uint32_t b = 0; b < 22; b++) EXPECT_LT(mp3_long_bands[row][b], mp3_long_bands[row][b + 1]);
        for (uint32_t b = 0; b < 13; b++) EXPECT_LT(mp3_short_bands[row][b], mp3_short_bands[row][b + 1]);
        EXPECT_EQ(mp3_long_bands[row][22], 576);
        EXPECT_EQ(mp3_short_bands[row][13], 192);
        EXPECT_EQ(3 * mp3_short_bands[row][3], 36);  // region 1 of short blocks
    }
    EXPECT_EQ(mp3_sample_rates[3], 44100u);
    EXPECT_EQ(mp3_sample_rates[1], 24000u);
    EXPECT_EQ(mp3_bit_rates[3 * 15 + 9], 128);  // MPEG-1 Layer III index 9
    EXPECT_EQ(mp3_bit_rates[0 * 15 + 8], 64);   // MPEG-2 Layer III index 8
    EXPECT_EQ(mp3_window_d[256], 75038);
    for (uint32_t i = 1; i < 512; i++)
        if (i % 64) {
            EXPECT_EQ(mp3_window_d[512 - i], -mp3_window_d[i]) << i;
        }
}

struct ACCOUNT {
    uint32_t granules = 0, mismatches = 0, first_bad = 0;
    uint32_t kinds[4] = {}, scfsi = 0, preflag = 0, scale1 = 0, linbits = 0;
};
void count_granule(void *context, const JX_MP3_GRANULE_REPORT *r) {
    auto *a = static_cast<ACCOUNT *>(context);
    if (r->huffman_bits != r->part2_3_length - r->part2_bits && a->mismatches++ == 0) a->first_bad = a->granules;
    a->granules++;
    a->kinds[r->window_switching ? r->block_type : 0]++;
    a->scfsi += r->scfsi != 0;
    a->preflag += r->preflag;
    a->scale1 += r->scalefac_scale;
    for (uint32_t t : r->table_select) a->linbits += t >= 16;
}

// Any table, linbits, sign, region or scale-factor length error shows here.
TEST(Mp3Frames, HuffmanBitsEqualPart23LengthLessScaleFactors) {
    ACCOUNT total;
    for (const std::string &name : mp3_decodable_fixtures()) {
        SCOPED_TRACE(name);
        ACCOUNT a;
        JX_MP3_OBSERVER observer{nullptr, count_granule, &a};
        jx_mp3_set_observer(&observer);
        uint32_t rate, channels;
        BYTES file = read_bytes(mp3_fixture(name));
        stream_shape(file, &rate, &channels);
        decode_memory(file, mp3_format(16, channels, rate));
        jx_mp3_set_observer(nullptr);
        EXPECT_GT(a.granules, 0u);
        EXPECT_EQ(a.mismatches, 0u) << "first at granule " << a.first_bad;
        total.granules += a.granules, total.scfsi += a.scfsi, total.preflag += a.preflag;
        total.scale1 += a.scale1, total.linbits += a.linbits;
        for (int k = 0; k < 4; k++) total.kinds[k] += a.kinds[k];
    }
    // The fixtures cover what they are said to cover.
    for (int k = 0; k < 4; k++) EXPECT_GT(total.kinds[k], 0u) << "block type " << k;
    EXPECT_GT(total.scfsi, 0u);
    EXPECT_GT(total.preflag, 0u);
    EXPECT_GT(total.scale1, 0u);
    EXPECT_LT(total.scale1, total.granules);
    EXPECT_GT(total.linbits, 0u);
}

// A granule whose data end inside a count1 quadruple keeps the quadruple and
// the read position is moved back to the exact end.
TEST(Mp3Frames, Count1OverrunKeepsTheQuadrupleAndRewindsToTheEnd) {
    jx_mp3_init_tables();
    // Count1 table B codes are 4 bits: code 1110 is one value set (the last, y).
    uint32_t y_only = 0;
    const uint32_t *list = mp3_huffman_codes + mp3_huffman_offsets[33];
    for (uint32_t i = 0; i < 16; i++)
        if (((list[i] >> 4) & 15) == 1) y_only = list[i] >> 28;
    // Two quadruples of (0, 0, 0, +1): 4 code bits and a sign bit each.
    uint32_t word = (y_only << 28) | (0u << 27) | (y_only << 23) | (1u << 22);
    uint8_t bytes[16] = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
    MP3_GRANULE g{};
    g.part2_3_length = 7;  // ends inside the second quadruple
    g.count1table_select = 1;
    g.table_select[0] = g.table_select[1] = g.table_select[2] = 1;
    mp3_work.band_row = 3;
    MP3_BITS bits{bytes, 0, 128};
    uint32_t used = jx_mp3_l3_huffman_decode(&bits, &g, 0, 0);
    EXPECT_EQ(used, 10u);
    EXPECT_EQ(bits.position, 7u);
    EXPECT_EQ(mp3_work.nonzero[0], 8u);
    EXPECT_EQ(mp3_work.values[0][3], 1);
    EXPECT_EQ(mp3_work.values[0][7], -1);
    EXPECT_EQ(mp3_work.values[0][8], 0);
}

// Side information that points past the granule or the band table keeps the
// decode inside its arrays (big_values 511, region counts 15 and 7).
TEST(Mp3Frames, OversizedRegionsStayInsideTheGranule) {
    jx_mp3_init_tables();
    uint8_t bytes[4096] = {};
    for (auto &b : bytes) b = 0xA5;
    MP3_GRANULE g{};
    g.part2_3_length = 4095;
    g.big_values = 511;
    g.region0_count = 15, g.region1_count = 7;
    g.table_select[0] = 15, g.table_select[1] = 24, g.table_select[2] = 31;
    mp3_work.band_row = 3;
    MP3_BITS bits{bytes, 0, sizeof bytes * 8};
    uint32_t used = jx_mp3_l3_huffman_decode(&bits, &g, 1, 0);
    EXPECT_NE(used, JX_MP3_HUFFMAN_FAILED);
    EXPECT_LE(mp3_work.nonzero[1], 576u);
    EXPECT_EQ(bits.position, 4095u);
}

}  // namespace
