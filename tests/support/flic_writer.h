// Test support: a small FLIC encoder that writes exactly the chunks a test
// asks for (no Debian tool writes FLIC). Header-only; used by the animation
// and font suites, the fuzz seeds and the benchmark.
//
//   FLIC_FRAME f = {{JX_FLIC_BYTE_RUN, flic_brun(w, h, pixels)}};
//   std::string file = flic_file(JX_FLC_MAGIC, w, h, 40, {f});
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct FLIC_CHUNK {
    uint16_t type;
    std::string data;  // the sub-chunk's data, without its 6-byte header
};
using FLIC_FRAME = std::vector<FLIC_CHUNK>;

inline void flic_put16(std::string *s, uint32_t v) {
    s->push_back(static_cast<char>(v & 0xFF));
    s->push_back(static_cast<char>(v >> 8 & 0xFF));
}
inline void flic_put32(std::string *s, uint32_t v) {
    flic_put16(s, v & 0xFFFF);
    flic_put16(s, v >> 16);
}

// A frame chunk (0xF1FA) holding the sub-chunks.
inline std::string flic_frame_chunk(const FLIC_FRAME &frame) {
    std::string body;
    for (const FLIC_CHUNK &c : frame) {
        flic_put32(&body, static_cast<uint32_t>(c.data.size() + 6));
        flic_put16(&body, c.type);
        body += c.data;
    }
    std::string chunk;
    flic_put32(&chunk, static_cast<uint32_t>(body.size() + 16));
    flic_put16(&chunk, 0xF1FA);
    flic_put16(&chunk, static_cast<uint32_t>(frame.size()));
    chunk.append(8, '\0');
    return chunk + body;
}

// A whole file: the 128-byte header, then one frame chunk per frame.
inline std::string flic_file(uint16_t magic, uint16_t w, uint16_t h, uint32_t speed,
                             const std::vector<FLIC_FRAME> &frames) {
    std::string body;
    for (const FLIC_FRAME &f : frames) body += flic_frame_chunk(f);
    std::string head;
    flic_put32(&head, static_cast<uint32_t>(128 + body.size()));
    flic_put16(&head, magic);
    flic_put16(&head, static_cast<uint32_t>(frames.size()));
    flic_put16(&head, w);
    flic_put16(&head, h);
    flic_put16(&head, 8);  // depth
    flic_put16(&head, 3);  // flags
    flic_put32(&head, speed);
    head.resize(80, '\0');
    flic_put32(&head, 128);  // FLC: offset of the first frame
    head.resize(128, '\0');
    return head + body;
}

// A palette sub-chunk (4 or 11) of one packet: skip, then the colours
// (3 bytes each; 256 colours are written with count 0).
inline std::string flic_palette(uint8_t skip, const std::string &rgb) {
    std::string d;
    flic_put16(&d, 1);
    d.push_back(static_cast<char>(skip));
    d.push_back(static_cast<char>(rgb.size() / 3 == 256 ? 0 : rgb.size() / 3));
    return d + rgb;
}

// A byte-run sub-chunk (15) of w x h pixels: runs of equal bytes, else copies.
inline std::string flic_brun(int w, int h, const std::string &pixels) {
    std::string d;
    for (int y = 0; y < h; y++) {
        std::string line;
        int packets = 0;
        const char *row = pixels.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w;) {
            int run = 1;
            while (x + run < w && run < 127 && row[x + run] == row[x]) run++;
            if (run >= 2) {
                line.push_back(static_cast<char>(run));
                line.push_back(row[x]);
                x += run;
            } else {
                int n = 1;
                while (x + n < w && n < 127 && !(x + n + 1 < w && row[x + n] == row[x + n + 1])) n++;
                line.push_back(static_cast<char>(-n));
                line.append(row + x, static_cast<size_t>(n));
                x += n;
            }
            packets++;
        }
        d.push_back(static_cast<char>(packets));
        d += line;
    }
    return d;
}
