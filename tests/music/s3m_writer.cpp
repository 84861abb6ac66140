/*
 * Turns plain song descriptions into Scream Tracker 3 files in memory, and makes songs and a sine
 * sample to describe. The file grows front to back in one byte vector: header, orders, pointer
 * tables, pans, sample headers, patterns, sample data. Pointers count 16-byte paragraphs, so the
 * blocks they refer to start after padding, and their table slots are reserved first and filled
 * once the place is known. Places are kept as offsets because growing the vector can move its
 * storage.
 */
#include "music/s3m_writer.h"

#include <cmath>
#include <cstring>

namespace {

// Little-endian. Both bytes must exist already, since this overwrites and does not grow the file.
void put16(std::vector<uint8_t> &f, size_t at, uint32_t v) {
    f[at] = static_cast<uint8_t>(v);
    f[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(std::vector<uint8_t> &f, size_t at, uint32_t v) {
    put16(f, at, v & 0xFFFF);
    put16(f, at + 2, v >> 16);
}

void pad16(std::vector<uint8_t> &f) {
    while (f.size() % 16) f.push_back(0);
}

// Cells of a row come out in list order, and cells outside rows 0..63 are dropped. An empty
// pattern takes 66 bytes: two for the length and 64 row ends.
std::vector<uint8_t> pack_pattern(const std::vector<S3M_CELL> &cells) {
    std::vector<uint8_t> p = {0, 0};
    for (int row = 0; row < 64; row++) {
        for (const S3M_CELL &c : cells) {
            if (c.row != row) continue;
            // The low five bits are the channel, the top three tell which fields follow. A cell on
            // channel 0 must carry something, as a byte of 0 ends the row.
            uint8_t what = static_cast<uint8_t>(c.channel & 31);
            if (c.note != 255 || c.instrument != 0) what |= 0x20;
            if (c.volume != 255) what |= 0x40;
            if (c.command != 0 || c.info != 0) what |= 0x80;
            p.push_back(what);
            if (what & 0x20) {
                p.push_back(static_cast<uint8_t>(c.note));
                p.push_back(static_cast<uint8_t>(c.instrument));
            }
            if (what & 0x40) p.push_back(static_cast<uint8_t>(c.volume));
            if (what & 0x80) {
                p.push_back(c.command ? static_cast<uint8_t>(c.command - 'A' + 1) : 0);
                p.push_back(static_cast<uint8_t>(c.info));
            }
        }
        p.push_back(0);
    }
    // The stored length counts its own two bytes.
    put16(p, 0, static_cast<uint32_t>(p.size()));
    return p;
}

}  // namespace

std::vector<uint8_t> s3m_write(const S3M_SONG &s) {
    std::vector<uint8_t> f(0x60, 0);
    // Copying at most 27 bytes keeps a closing zero in the 28-byte field.
    std::memcpy(f.data(), s.title.data(), s.title.size() < 27 ? s.title.size() : 27);
    f[0x1C] = 0x1A;
    f[0x1D] = 16;
    // Scream Tracker keeps an even order count, padding with end markers.
    std::vector<uint8_t> order_list = s.orders;
    if (order_list.size() % 2) order_list.push_back(255);
    const size_t orders = order_list.size();
    put16(f, 0x20, static_cast<uint32_t>(orders));
    put16(f, 0x22, static_cast<uint32_t>(s.samples.size()));
    put16(f, 0x24, static_cast<uint32_t>(s.patterns.size()));
    put16(f, 0x26, s.flags);
    put16(f, 0x28, s.version);
    put16(f, 0x2A, s.sample_format);
    std::memcpy(&f[0x2C], "SCRM", 4);
    f[0x30] = static_cast<uint8_t>(s.global_volume);
    f[0x31] = static_cast<uint8_t>(s.speed);
    f[0x32] = static_cast<uint8_t>(s.tempo);
    f[0x33] = static_cast<uint8_t>(s.master_volume);
    f[0x34] = 16;  // ultra-click removal, as Scream Tracker writes it
    f[0x35] = s.default_pans ? 0xFC : 0;
    for (int i = 0; i < 32; i++) {
        // Explicit settings need 32 entries. Otherwise 4 channels give 0, 8, 1, 9, and 255 for the
        // rest.
        if (!s.channel_settings.empty())
            f[0x40 + i] = s.channel_settings[i];
        else
            f[0x40 + i] = i < s.channels ? static_cast<uint8_t>(((i & 1) ? 8 : 0) + i / 2) : 255;
    }
    f.insert(f.end(), order_list.begin(), order_list.end());
    const size_t inst_pp = f.size();
    f.resize(f.size() + 2 * s.samples.size());
    const size_t pat_pp = f.size();
    f.resize(f.size() + 2 * s.patterns.size());
    if (s.default_pans) {
        for (int i = 0; i < 32; i++) f.push_back(i < static_cast<int>(s.pans.size()) ? s.pans[i] : 0);
    }
    pad16(f);
    std::vector<size_t> header_at;
    for (size_t i = 0; i < s.samples.size(); i++) {
        // Sample data comes after the patterns, so its address is filled in later through this
        // offset.
        header_at.push_back(f.size());
        put16(f, inst_pp + 2 * i, static_cast<uint32_t>(f.size() / 16));
        f.resize(f.size() + 0x50, 0);
    }
    for (size_t p = 0; p < s.patterns.size(); p++) {
        bool empty = false;
        for (int e : s.empty_patterns) empty |= e == static_cast<int>(p);
        // The table slot keeps the 0 it got when it was reserved.
        if (empty) continue;
        put16(f, pat_pp + 2 * p, static_cast<uint32_t>(f.size() / 16));
        const std::vector<uint8_t> packed = pack_pattern(s.patterns[p]);
        f.insert(f.end(), packed.begin(), packed.end());
        pad16(f);
    }
    for (size_t i = 0; i < s.samples.size(); i++) {
        const S3M_SAMPLE &m = s.samples[i];
        const size_t h = header_at[i];
        f[h] = static_cast<uint8_t>(m.type);
        std::memcpy(&f[h + 1], m.file_name.data(), m.file_name.size() < 12 ? m.file_name.size() : 12);
        const size_t data_at = f.size();
        // The paragraph number has 24 bits, high byte first: data at 0x123450 is paragraph
        // 0x12345, stored as 1 here and 0x2345 in the next two bytes.
        f[h + 13] = static_cast<uint8_t>(data_at / 16 >> 16);
        put16(f, h + 14, static_cast<uint32_t>(data_at / 16));
        // A given length wins even if it disagrees with the data. Otherwise 200 bytes count as 200
        // samples, or 100 with the 16-bit flag.
        const uint32_t length = m.length ? m.length : static_cast<uint32_t>(m.data.size() / (m.flags & 4 ? 2 : 1));
        put32(f, h + 16, length);
        put32(f, h + 20, m.loop_start);
        put32(f, h + 24, m.loop_end);
        f[h + 28] = static_cast<uint8_t>(m.volume);
        f[h + 31] = static_cast<uint8_t>(m.flags);
        put32(f, h + 32, m.middle_c);
        std::memcpy(&f[h + 48], m.name.data(), m.name.size() < 27 ? m.name.size() : 27);
        std::memcpy(&f[h + 0x4C], m.type == 1 ? "SCRS" : "\0\0\0\0", 4);
        f.insert(f.end(), m.data.begin(), m.data.end());
        pad16(f);
    }
    return f;
}

// Values stay within 28..228 around the unsigned midpoint 128. Whole cycles let the loop run from
// its end into its start without a jump.
S3M_SAMPLE s3m_sine_sample(int period, int cycles, bool loop) {
    S3M_SAMPLE m;
    const double pi = std::acos(-1.0);
    for (int i = 0; i < period * cycles; i++)
        m.data.push_back(static_cast<uint8_t>(128 + std::lround(100 * std::sin(2 * pi * i / period))));
    if (loop) {
        m.flags = 1;
        m.loop_start = 0;
        m.loop_end = static_cast<uint32_t>(m.data.size());
    }
    return m;
}

// The song returned has no samples, though its cells name instruments 1 and 2, so the caller adds
// them. effect_count and note_span must not be 0, as both are divisors.
S3M_SONG s3m_dense_song(const S3M_DENSE &d) {
    S3M_SONG s;
    s.channels = d.channels;
    for (int p = 0; p < 8; p++) {
        s.orders.push_back(static_cast<uint8_t>(p));
        std::vector<S3M_CELL> cells;
        for (int row = 0; row < 64; row++) {
            for (int ch = 0; ch < d.channels; ch++) {
                if ((row + ch) % 2) continue;
                const int e = (row * 7 + ch * 3 + p) % d.effect_count;
                // Octaves step the high digit: with a span of 24, row plus channel 14 gives 0x30 +
                // 16 + 2 = 0x42.
                cells.push_back({.row = row,
                                 .channel = ch,
                                 .note = 0x30 + (row + ch) % d.note_span / 12 * 16 + (row + ch) % 12,
                                 .instrument = 1 + (ch & 1),
                                 .volume = 40,
                                 .command = d.effects[e],
                                 .info = d.infos[e]});
            }
        }
        s.patterns.push_back(cells);
    }
    return s;
}

S3M_SONG s3m_basic_song(int patterns) {
    S3M_SONG s;
    s.samples.push_back(s3m_sine_sample(32, 64, true));
    for (int p = 0; p < patterns; p++) {
        s.orders.push_back(static_cast<uint8_t>(p));
        s.patterns.push_back({{.row = 0, .channel = 0, .note = 0x40, .instrument = 1}});
    }
    return s;
}
