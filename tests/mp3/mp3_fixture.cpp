/*
 * Decodes whole MP3 fixtures and gives the tests bytes or 16-bit samples to compare. decode_memory
 * and decode_path each open a stream and hand it to drain, which owns it from then on and closes
 * it. A stream that does not open becomes an empty result, so callers notice a refusal by the
 * size.
 */
#include "mp3/mp3_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>

std::string mp3_fixture(const std::string &name) { return std::string(JX_SOURCE_DIR) + "/tests/mp3/data/" + name; }

BYTES read_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return BYTES(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> mp3_decodable_fixtures() {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(std::string(JX_SOURCE_DIR) + "/tests/mp3/data")) {
        std::string n = e.path().filename().string();
        // rfind from position 0 can match only at the start, so this is a prefix test:
        // refuse_mpeg25.mp3 is left out, and layer2.mp2 fails on its extension.
        if (e.path().extension() == ".mp3" && n.rfind("refuse_", 0) != 0) names.push_back(n);
    }
    // Directory order is unspecified; sorting keeps the test order stable.
    std::sort(names.begin(), names.end());
    return names;
}

JX_SND_OUTPUT_FORMAT mp3_format(uint32_t bits, uint32_t channels, uint32_t rate) {
    return JX_SND_OUTPUT_FORMAT{uint8_t(bits), uint8_t(channels), rate, rate};
}

static BYTES drain(JX_MP3 *s, uint32_t chunk) {
    BYTES pcm, buffer(chunk);
    if (!s) return pcm;
    int more = 1;
    while (more) {
        more = jx_mp3_decode(s, buffer.data(), chunk);
        pcm.insert(pcm.end(), buffer.begin(), buffer.end());
    }
    // Each round appends a whole chunk, silence included: 216,576 bytes of music in chunks of
    // 4,096 collect 217,088, and total_output cuts off the last 512.
    pcm.resize(size_t(s->total_output));
    jx_mp3_close(s);
    return pcm;
}

BYTES decode_memory(const BYTES &file, const JX_SND_OUTPUT_FORMAT &format, uint32_t chunk) {
    return drain(jx_mp3_open_memory(file.data(), file.size(), 0, &format), chunk);
}

// Leave JX_MP3_LOOP out of flags: a stream that keeps rewinding keeps drain's loop going.
BYTES decode_path(const std::string &path, uint32_t flags, const JX_SND_OUTPUT_FORMAT &format) {
    return drain(jx_mp3_open(path.c_str(), flags, &format), 4096);
}

void stream_shape(const BYTES &file, uint32_t *rate, uint32_t *channels) {
    JX_SND_OUTPUT_FORMAT f = mp3_format(16, 2, 44100);
    JX_MP3 *s = jx_mp3_open_memory(file.data(), file.size(), 0, &f);
    *rate = s ? s->stream_rate : 0;
    *channels = s ? s->stream_channels : 0;
    jx_mp3_close(s);
}

SAMPLES as_samples(const BYTES &pcm) {
    SAMPLES s(pcm.size() / 2);
    std::memcpy(s.data(), pcm.data(), s.size() * 2);
    return s;
}

bool have_program(const char *name) {
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

SAMPLES ffmpeg_reference(const std::string &path) {
    if (!have_program("ffmpeg")) return {};
    std::string cmd = "ffmpeg -v error -nostdin -c:a mp3float -i '" + path + "' -f s16le -";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return {};
    BYTES out;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.insert(out.end(), buffer, buffer + n);
    pclose(p);
    return as_samples(out);
}
