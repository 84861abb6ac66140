// Helpers of the MP3 tests: fixtures, whole-stream decodes, the reference.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/sound/jx_mp3.h"

using BYTES = std::vector<uint8_t>;
using SAMPLES = std::vector<int16_t>;

std::string mp3_fixture(const std::string &name);  // path in tests/mp3/data
BYTES read_bytes(const std::string &path);
std::vector<std::string> mp3_decodable_fixtures();  // every .mp3 that is not refuse_*
JX_SND_OUTPUT_FORMAT mp3_format(uint32_t bits, uint32_t channels, uint32_t rate);
// Everything the stream makes (the end's silence cut off), in chunks of `chunk` bytes.
BYTES decode_memory(const BYTES &file, const JX_SND_OUTPUT_FORMAT &format, uint32_t chunk = 4096);
BYTES decode_path(const std::string &path, uint32_t flags, const JX_SND_OUTPUT_FORMAT &format);
// The stream's own rate and channel count.
void stream_shape(const BYTES &file, uint32_t *rate, uint32_t *channels);
SAMPLES as_samples(const BYTES &pcm);
// ffmpeg's float decoder as 16-bit PCM; empty when ffmpeg is missing.
bool have_program(const char *name);
SAMPLES ffmpeg_reference(const std::string &path);
