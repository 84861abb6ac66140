// The songs and the effects as loud as the player hears them at the shipped
// settings' volumes (Default.ini's MusicVolume and SoundVolume): every song
// rendered by jxmusic --wav (the sound manager plays it into its stream, the
// audio back end mixes the stream as the device would) from its start to
// where it first repeats, and every effect rendered by jxplay --wav (the
// sound manager's effect buffer at the effects volume, the back end's
// conversion and mix). Songs peak at -1 dBFS or below, effects at -3 dBFS or
// below, and no sample reaches full scale, where the mix clamps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "content_files.h"
#include "support/temp_dir.h"

namespace {

const double kMinus1dB = 0.89125;
const double kMinus3dB = 0.70795;

// A key of Default.ini's [Sound] section; -1 when missing.
int sound_setting(const std::string &key) {
    std::istringstream in(game_file("Default.ini"));
    bool in_sound = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') in_sound = line == "[Sound]";
        if (in_sound && line.rfind(key + "=", 0) == 0) return std::atoi(line.c_str() + key.size() + 1);
    }
    return -1;
}

struct LEVELS {
    double seconds = 0;
    double peak = 0;  // of full scale (32768)
    double rms = 0;
    size_t full_scale = 0;  // samples at -32768 or 32767: the mix clamped there
};

// The levels of a WAVE file that the tools write: 16-bit stereo at 44.1 kHz
// after a 44-byte head.
LEVELS measure(const std::string &path) {
    LEVELS l;
    std::string d;
    EXPECT_TRUE(jx_test_read_file(path, &d)) << path;
    EXPECT_GT(d.size(), 44u) << path;
    if (d.size() <= 44) return l;
    EXPECT_EQ(d.substr(0, 4), "RIFF");
    EXPECT_EQ(d.substr(36, 4), "data");
    const size_t samples = (d.size() - 44) / 2;
    double sum = 0;
    int32_t top = 0;
    for (size_t i = 0; i < samples; i++) {
        const int16_t v =
            static_cast<int16_t>(static_cast<uint8_t>(d[44 + 2 * i]) | static_cast<uint8_t>(d[45 + 2 * i]) << 8);
        top = std::max(top, std::abs(int32_t{v}));
        l.full_scale += v == 32767 || v == -32768;
        sum += double(v) * v;
    }
    l.seconds = samples / 2 / 44100.0;
    l.peak = top / 32768.0;
    l.rms = std::sqrt(sum / double(samples)) / 32768.0;
    return l;
}

// Runs a tool the way the tests start the engine: its own runtime folder and
// no message boxes.
void run_tool(const JX_TEMP_DIR &dir, const std::string &arguments) {
    const std::string command = "mkdir -m 0700 -p '" + dir.path + "/rt' && XDG_RUNTIME_DIR='" + dir.path +
                                "/rt' JX_NO_MESSAGE_BOX=1 " + arguments + " >'" + dir.path + "/out.txt' 2>&1";
    std::string out;
    const int status = std::system(command.c_str());
    jx_test_read_file(dir.path + "/out.txt", &out);
    EXPECT_EQ(status, 0) << arguments << "\n" << out;
}

double db(double v) { return v > 0 ? 20 * std::log10(v) : -INFINITY; }

TEST(ContentLoudness, EverySongPeaksAtMinus1dBWithoutClippingAtTheDefaultMusicVolume) {
    const int volume = sound_setting("MusicVolume");
    ASSERT_TRUE(volume >= 0 && volume <= 100) << "Default.ini has no [Sound] MusicVolume";
    JX_TEMP_DIR dir;
    for (const char *song : kContentSongs) {
        const std::string name = std::string("snd\\") + song + ".s3m", wav = dir.path + "/song.wav";
        SCOPED_TRACE(name);
        run_tool(dir, std::string(JX_MUSIC) + " '" + game_path(name) + "' --wav '" + wav + "' --volume " +
                          std::to_string(volume));
        const LEVELS l = measure(wav);
        std::printf("%-16s %6.2f s  peak %6.2f dBFS  RMS %6.2f dBFS\n", name.c_str(), l.seconds, db(l.peak), db(l.rms));
        EXPECT_GE(l.seconds, 60.0) << "rendered up to where it first repeats";
        EXPECT_LE(l.peak, kMinus1dB) << "peaks at " << db(l.peak) << " dBFS";
        EXPECT_EQ(l.full_scale, 0u) << "samples clamped at full scale";
        EXPECT_GE(l.rms, 0.03) << "too quiet to hear";
    }
}

TEST(ContentLoudness, EveryEffectPeaksAtMinus3dBWithoutClippingAtTheDefaultEffectsVolume) {
    const int volume = sound_setting("SoundVolume");
    ASSERT_TRUE(volume >= 0 && volume <= 100) << "Default.ini has no [Sound] SoundVolume";
    JX_TEMP_DIR dir;
    for (const char *effect : kContentEffects) {
        const std::string name = std::string("snd\\") + effect + ".wav", wav = dir.path + "/effect.wav";
        SCOPED_TRACE(name);
        run_tool(dir, std::string(JX_PLAY) + " '" + game_path(name) + "' --wav '" + wav + "' --volume " +
                          std::to_string(volume));
        const LEVELS l = measure(wav);
        // The effect's own length (22050 Hz mono after a 44-byte head), up to
        // a device period more: the render ends with the period it stops in.
        const double own = (game_file(name).size() - 44) / 2 / 22050.0;
        EXPECT_GE(l.seconds, own - 0.001);
        EXPECT_LE(l.seconds, own + 0.02);
        EXPECT_LE(l.peak, kMinus3dB) << "peaks at " << db(l.peak) << " dBFS";
        EXPECT_EQ(l.full_scale, 0u) << "samples clamped at full scale";
        EXPECT_GE(l.rms, 0.01) << "too quiet to hear";
    }
}

}  // namespace
