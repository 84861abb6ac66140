// The sound effects, the music and the particle effects of the content set,
// read as the game will read them and measured with outside tools: every WAVE
// file through the sound module's reader and sox; every song as an S3M file
// (its blocks inside the file, its channels as the game's loader maps them)
// and through openmpt123, which must load it and play it for as long as the
// content tools say; every song through the
// engine's S3M loader, loose and from the pack, and the module player, which
// must end it where openmpt123 does; data\part_fx.txt by the particle
// system's reading rules.
#include <gtest/gtest.h>

#include "content_files.h"
#include "engine/core/jx_io.h"
#include "engine/sound/jx_mod.h"
#include "engine/sound/jx_mod_dump.h"
#include "engine/sound/jx_wave.h"
#include "support/message_recorder.h"
#include "support/openmpt_info.h"
#include "support/temp_dir.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Standard output of a command (its standard error joined), and whether it ran.
bool run(const std::string &cmd, std::string *out) {
    FILE *p = ::popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return false;
    char buf[4096];
    size_t n;
    out->clear();
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
    return ::pclose(p) == 0;
}

bool have(const char *tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A value of sox's "stat" report ("Maximum amplitude:  0.63").
double sox_stat(const std::string &report, const std::string &key) {
    size_t at = report.find(key + ":");
    if (at == std::string::npos) {
        ADD_FAILURE() << "sox stat gives no " << key << ":\n" << report;
        return NAN;
    }
    return std::atof(report.c_str() + at + key.size() + 1);
}

uint32_t le16(const std::string &d, size_t at) { return (uint8_t)d[at] | (uint8_t)d[at + 1] << 8; }

uint32_t le32(const std::string &d, size_t at) { return le16(d, at) | le16(d, at + 2) << 16; }

const double kMinus3dB = 0.70795;

// Every effect loads through the sound module's reader as 16-bit mono PCM and
// peaks at -3 dBFS or below (sox as the reference), and none is silent.
TEST(ContentSound, EveryEffectReadsAsPcmAndPeaksAtMinus3dB) {
    bool sox = have("sox");
    for (const char *e : kContentEffects) {
        std::string name = std::string("snd\\") + e + ".wav";
        std::string data = game_file(name);
        JX_WAVE_MEMORY mem{(const uint8_t *)data.data(), data.size(), 0};
        JX_WAVE_SOURCE src = jx_wave_memory_source(&mem);
        JX_WAVE_INFO info{};
        ASSERT_EQ(jx_wave_read_head(&src, &info), JX_WAVE_OK) << name;
        EXPECT_EQ(info.tag, 1) << name;
        EXPECT_EQ(info.channels, 1) << name;
        EXPECT_EQ(info.bits, 16) << name;
        EXPECT_EQ(info.rate, 22050u) << name;
        EXPECT_EQ(info.block_align, 2) << name;
        EXPECT_EQ(info.bytes_per_second, 44100u) << name;
        EXPECT_EQ(info.data_offset + info.data_size, data.size()) << name << ": bytes after the PCM data";
        double seconds = info.data_size / 2 / 22050.0;
        EXPECT_TRUE(seconds >= 0.04 && seconds <= 3.0) << name << " lasts " << seconds << " s";
        if (!sox) continue;
        std::string report;
        ASSERT_TRUE(run("sox '" + game_path(name) + "' -n stat", &report)) << report;
        EXPECT_NEAR(sox_stat(report, "Length (seconds)"), seconds, 1e-3) << name;
        EXPECT_LE(sox_stat(report, "Maximum amplitude"), kMinus3dB) << name;
        EXPECT_GE(sox_stat(report, "Minimum amplitude"), -kMinus3dB) << name;
        EXPECT_GE(sox_stat(report, "RMS     amplitude"), 0.02) << name << " is (nearly) silent";
    }
}

// The sounds that the game repeats start and end in silence, so that looping
// them joins two quiet samples: no click.
TEST(ContentSound, RepeatedEffectsJoinWithoutAClick) {
    for (const char *e : {"wings", "walking"}) {
        std::string name = std::string("snd\\") + e + ".wav";
        std::string data = game_file(name);
        ASSERT_GT(data.size(), 44u + 2 * 441);
        size_t n = (data.size() - 44) / 2;
        auto sample = [&](size_t i) { return (int16_t)le16(data, 44 + 2 * i) / 32768.0; };
        double edge = 0, step_max = 0;
        for (size_t i = 0; i < 110; i++)  // 5 ms at each end
            edge = std::max({edge, std::fabs(sample(i)), std::fabs(sample(n - 1 - i))});
        for (size_t i = 1; i < n; i++) step_max = std::max(step_max, std::fabs(sample(i) - sample(i - 1)));
        EXPECT_LT(edge, 0.01) << name << ": loud within 5 ms of an end";
        EXPECT_LT(std::fabs(sample(n - 1) - sample(0)), 0.002) << name << ": a step where the loop joins";
        EXPECT_GT(step_max, 0.01) << name << " is silent";
    }
}

struct S3M_SUMMARY {
    std::set<char> commands;  // effect letters used
    int channels_with_notes = 0;
    int instruments = 0;
    int tempo = 0;
    int speed = 0;
    std::set<int> tempos;  // the header's and every T that sets one (32 and up)
};

// Walks an S3M file as its format defines it, checking that every block lies
// inside the file, that every pattern packs 64 rows exactly and that the
// channels in use have distinct types (the game's loader makes one track per
// channel type for files of this tracker version).
S3M_SUMMARY walk_s3m(const std::string &name, const std::string &d) {
    S3M_SUMMARY s;
    EXPECT_GE(d.size(), 0x60u) << name;
    if (d.size() < 0x60) return s;
    EXPECT_EQ(d.substr(0x2C, 4), "SCRM") << name;
    EXPECT_EQ((uint8_t)d[0x1D], 16) << name << ": the file type of a module";
    uint32_t orders = le16(d, 0x20), ins = le16(d, 0x22), pats = le16(d, 0x24);
    EXPECT_EQ(orders % 2, 0u) << name << ": the order count is even";
    EXPECT_EQ(le16(d, 0x28), 0x1320u) << name << ": the tracker version the game's conversion expects";
    EXPECT_EQ(le16(d, 0x2A), 2u) << name << ": unsigned samples";
    s.tempo = (uint8_t)d[0x32];
    s.speed = (uint8_t)d[0x31];
    s.tempos.insert(s.tempo);
    EXPECT_GT(s.tempo, 32) << name;
    EXPECT_GT((uint8_t)d[0x31], 0) << name << ": speed";
    EXPECT_LE((uint8_t)d[0x30], 64) << name << ": global volume";
    std::set<int> types;
    for (int c = 0; c < 32; c++) {
        uint8_t set = (uint8_t)d[0x40 + c];
        if (set < 16) {
            EXPECT_TRUE(types.insert(set).second) << name << ": channel type " << (int)set << " twice";
        }
    }
    size_t at = 0x60;
    EXPECT_EQ((uint8_t)d[at + orders - 1], 255) << name << ": the order list ends with 255";
    for (uint32_t k = 0; k < orders; k++) {
        uint8_t o = (uint8_t)d[at + k];
        EXPECT_TRUE(o < pats || o >= 254) << name << ": order " << k << " names pattern " << (int)o;
    }
    at += orders;
    s.instruments = (int)ins;
    std::set<int> noted;
    for (uint32_t i = 0; i < ins; i++) {
        size_t h = le16(d, at + 2 * i) * 16u;
        EXPECT_LE(h + 80, d.size()) << name << " instrument " << i;
        if (h + 80 > d.size()) return s;
        EXPECT_EQ(d.substr(h + 76, 4), "SCRS") << name << " instrument " << i;
        EXPECT_EQ((uint8_t)d[h], 1) << name << ": a sample";
        size_t data = ((size_t)(uint8_t)d[h + 13] << 16 | le16(d, h + 14)) * 16u;
        uint32_t length = le32(d, h + 16), loop0 = le32(d, h + 20), loop1 = le32(d, h + 24);
        EXPECT_GT(length, 0u) << name << " instrument " << i;
        EXPECT_LE(data + length, d.size()) << name << " instrument " << i << ": data outside the file";
        EXPECT_EQ((uint8_t)d[h + 31] & 6, 0) << name << ": 8-bit mono samples";
        if ((uint8_t)d[h + 31] & 1) {
            EXPECT_TRUE(loop0 < loop1 && loop1 <= length) << name << " instrument " << i << ": the loop";
        }
        EXPECT_LE((uint8_t)d[h + 28], 64) << name << " instrument " << i << ": volume";
        EXPECT_GT(le32(d, h + 32), 1000u) << name << " instrument " << i << ": middle-C rate";
    }
    at += 2 * ins;
    for (uint32_t p = 0; p < pats; p++) {
        size_t h = le16(d, at + 2 * p) * 16u;
        EXPECT_LE(h + 2, d.size());
        if (h + 2 > d.size()) return s;
        size_t end = h + le16(d, h), q = h + 2;
        EXPECT_LE(end, d.size()) << name << " pattern " << p;
        int rows = 0;
        while (q < end && rows < 64) {
            uint8_t what = (uint8_t)d[q++];
            if (what == 0) {
                rows++;
                continue;
            }
            int ch = what & 31;
            EXPECT_LT((uint8_t)d[0x40 + ch], 16) << name << " pattern " << p << ": an event on an unused channel";
            if (what & 0x20) {
                uint8_t note = (uint8_t)d[q], inst = (uint8_t)d[q + 1];
                if (note < 254) {
                    EXPECT_TRUE((note & 15) < 12 && inst >= 1 && inst <= ins) << name << " pattern " << p;
                    noted.insert(ch);
                }
                q += 2;
            }
            if (what & 0x40) {
                EXPECT_LE((uint8_t)d[q], 64) << name << " pattern " << p << ": volume";
                q++;
            }
            if (what & 0x80) {
                uint8_t cmd = (uint8_t)d[q], info = (uint8_t)d[q + 1];
                EXPECT_TRUE(cmd >= 1 && cmd <= 26) << name << " pattern " << p;
                s.commands.insert((char)('A' + cmd - 1));
                if (cmd == 20 && info >= 32) s.tempos.insert(info);
                if (cmd == 19 && (info >> 4) == 0xB)
                    s.commands.insert(info & 15 ? 'L' : 'l');  // pattern loop end and start
                q += 2;
            }
        }
        EXPECT_EQ(rows, 64) << name << " pattern " << p;
        EXPECT_EQ(q, end) << name << " pattern " << p << ": the packed length";
    }
    s.channels_with_notes = (int)noted.size();
    return s;
}

// The seconds the content tools computed for each song (build/content-sheet/music.txt).
std::map<std::string, double> tool_lengths() {
    std::map<std::string, double> out;
    std::string text;
    if (!jx_test_read_file(std::string(JX_BINARY_DIR) + "/content-sheet/music.txt", &text)) return out;
    std::istringstream s(text);
    std::string name;
    double seconds;
    std::string rest;
    while (s >> name >> seconds && std::getline(s, rest)) out[name] = seconds;
    return out;
}

// Every song is a well-formed module of several instruments and voices, and
// together they use the commands that make module music lively.
TEST(ContentSound, EverySongIsAWellFormedModule) {
    std::set<char> all;
    for (const char *song : kContentSongs) {
        std::string name = std::string("snd\\") + song + ".s3m";
        S3M_SUMMARY s = walk_s3m(name, game_file(name));
        EXPECT_GE(s.instruments, 5) << name;
        EXPECT_GE(s.channels_with_notes, 5) << name << ": melody, harmony, bass and drums";
        all.insert(s.commands.begin(), s.commands.end());
    }
    // D volume slide, G portamento, H vibrato, J arpeggio, Q retrigger, C pattern
    // break, l/L pattern loop start and end (S B0 and S Bx).
    for (char c : std::string("DGHJQClL")) EXPECT_TRUE(all.count(c)) << "no song uses command " << c;
}

// openmpt123 loads every song and plays it for at least a minute before it
// loops, as long as the content tools computed (within a tick). How loud the
// songs are is measured through the game's own mixer (test_content_loudness).
TEST(ContentSound, EverySongPlaysInOpenmptForAMinute) {
    if (!have("openmpt123")) GTEST_SKIP() << "openmpt123 is not installed";
    std::map<std::string, double> lengths = tool_lengths();
    JX_TEMP_DIR tmp;
    for (const char *song : kContentSongs) {
        std::string name = std::string("snd\\") + song + ".s3m";
        std::string file = tmp.path + "/" + song + ".s3m";
        ASSERT_TRUE(jx_test_write_file(tmp.path, std::string(song) + ".s3m", game_file(name)));
        std::string info;
        ASSERT_TRUE(run("openmpt123 --info '" + file + "'", &info)) << info;
        double duration = jx_test_minutes_seconds(jx_test_openmpt_field(info, "Duration"));
        ASSERT_GE(duration, 0) << info;
        EXPECT_GE(duration, 60.0) << name;
        // openmpt123 plays whole samples per tick (48 kHz), which shortens a tick
        // by up to a sample: a thousandth of the length at the tempos used.
        if (lengths.count(name)) {
            EXPECT_NEAR(duration, lengths[name], 0.03 + lengths[name] / 1000) << name << ": the content tools' timing";
        }
    }
}

// ------------------------------------------------- songs through the engine

// openmpt123's length of the first subsong of every song (what the game plays
// from order 0), read once; empty when openmpt123 is not installed.
const std::map<std::string, double> &openmpt_song_ends() {
    static const std::map<std::string, double> ends = [] {
        std::map<std::string, double> out;
        if (!have("openmpt123")) return out;
        for (const char *song : kContentSongs) {
            std::string name = std::string("snd\\") + song + ".s3m";
            std::string info;
            EXPECT_TRUE(run("openmpt123 --info --subsong 0 '" + game_path(name) + "'", &info)) << info;
            out[name] = jx_test_minutes_seconds(jx_test_openmpt_field(info, "Duration"));
        }
        return out;
    }();
    return ends;
}

// openmpt123 times every tick as a whole number of samples at 48 kHz, the
// exact tick of 120000 / tempo samples cut down, so over a minute it comes out
// up to some 50 ms short of the exact time (31 ms for the high-score song at
// tempo 88). The player's exact time, scaled by the cut of each tempo that the
// song plays, bounds openmpt123's time; beyond that they agree within a tick
// at the song's fastest tempo.
void expect_openmpt_end(const std::string &name, double end, double openmpt) {
    S3M_SUMMARY s = walk_s3m(name, game_file(name));
    ASSERT_FALSE(s.tempos.empty());
    double cut_min = 1, cut_max = 0, tick = 1;
    for (int tempo : s.tempos) {
        double samples = 120000.0 / tempo;
        cut_min = std::min(cut_min, std::floor(samples) / samples);
        cut_max = std::max(cut_max, std::floor(samples) / samples);
        tick = std::min(tick, 2.5 / tempo);
    }
    std::string both =
        "the module player ends it at " + std::to_string(end) + " s, openmpt123 at " + std::to_string(openmpt) + " s";
    EXPECT_GE(openmpt, end * cut_min - tick) << both;
    EXPECT_LE(openmpt, end * cut_max + tick) << both;
}

// Loads every song by its game name through the engine's S3M loader (the file
// layer finds it loose or in the pack), plays it through the module player to
// the row where it first repeats (modtrace's end) and compares that time with
// openmpt123's within one tick at the song's fastest tempo. Nothing may show
// a message, and each song's blocks all go back to its pool.
void trace_every_song() {
    const std::map<std::string, double> &reference = openmpt_song_ends();
    if (reference.empty()) std::printf("openmpt123 is not installed: the songs' end times are not compared\n");
    JX_MESSAGE_RECORDER boxes;
    ASSERT_EQ(jx_mod_set_callbacks(jx_snd_player_alloc, nullptr, jx_snd_player_free, nullptr, nullptr, nullptr,
                                   jx_snd_player_random),
              0);
    ASSERT_EQ(jx_mod_init(128, 1, 1, 0, 0, 8, 360), 0);
    for (const char *song : kContentSongs) {
        std::string name = std::string("snd\\") + song + ".s3m";
        SCOPED_TRACE(name);
        JX_POOL *pool = jx_pool_create();
        JX_MOD_SONG *loaded = jx_mod_s3m_load(name.c_str(), 2, pool);
        EXPECT_NE(loaded, nullptr) << "the S3M loader refuses it";
        if (loaded) {
            EXPECT_GT(loaded->track_count, 0u);
            double end = jx_mod_trace(loaded, 600, nullptr, nullptr);
            EXPECT_GE(end, 60.0) << "it repeats within a minute (-1: it does not end in 600 s)";
            auto r = reference.find(name);
            if (r != reference.end()) expect_openmpt_end(name, end, r->second);
            jx_mod_song_select(0, loaded);
            jx_mod_song_free(0, pool);
        }
        EXPECT_EQ(jx_pool_destroy(pool), 1) << "blocks left in the song's pool";
    }
    jx_mod_deinit();
    jx_mod_clear_callbacks();
    EXPECT_TRUE(boxes.messages.empty()) << boxes.messages.size()
                                        << " messages, the first: " << boxes.messages.front().text;
}

TEST(ContentSound, EverySongPlaysInTheEngineAsInOpenmptFromTheLooseFiles) { with_loose_files(trace_every_song); }

TEST(ContentSound, EverySongPlaysInTheEngineAsInOpenmptFromThePackAlone) { with_pack_alone(trace_every_song); }

// --------------------------------------------------------------- part_fx.txt

// A number of the effects file: "a" or "a#b", each a whole number.
bool fx_value(const std::string &w, int *a, int *b) {
    size_t hash = w.find('#');
    auto whole = [](const std::string &t, int *v) {
        if (t.empty()) return false;
        size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
        if (i >= t.size()) return false;
        for (size_t k = i; k < t.size(); k++)
            if (!std::isdigit((unsigned char)t[k])) return false;
        *v = std::atoi(t.c_str());
        return true;
    };
    if (hash == std::string::npos) return whole(w, a) && whole(w, b);
    return whole(w.substr(0, hash), a) && whole(w.substr(hash + 1), b);
}

std::vector<std::string> words(const std::string &s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

struct FX_DEF {
    int kind = 0, slots = 0, type_a = 0, type_b = 0, tex_a = 0, tex_b = 0;
    int move = 0;
    bool has_type = false;
};

// The effects file by the particle system's reading rules, and what would be
// fatal only when an effect starts: effects 0 to 6 exist, each gives the
// definitions its "!" line counts, emitters have slots and make definitions
// of their own effect, movements are played ones, textures are defined and
// their pictures are made.
TEST(ContentSound, ParticleEffectsFileFollowsTheReadingRules) {
    std::string data = game_file("data\\part_fx.txt");
    std::string list = game_file("content.lst");
    int declared = -1;
    std::vector<std::pair<int, std::vector<FX_DEF>>> fxs;
    std::set<int> textures;
    size_t at = 0;
    int line_no = 0;
    while (at < data.size()) {
        size_t cr = data.find("\r\n", at);
        ASSERT_NE(cr, std::string::npos) << "the last line ends with CR LF";
        std::string line = data.substr(at, cr - at);
        at = cr + 2;
        line_no++;
        size_t s = 0;
        while (s < line.size() && (unsigned char)line[s] <= 32) s++;
        line = line.substr(s);
        if (line.empty()) continue;
        std::string where = "part_fx.txt:" + std::to_string(line_no);
        int a, b;
        if (line[0] == '@') {
            ASSERT_EQ(declared, -1) << where << ": a second @ line";
            ASSERT_TRUE(fx_value(words(line.substr(1)).at(0), &a, &b)) << where;
            declared = a;
        } else if (line[0] == '!') {
            ASSERT_GE(declared, 0) << where << ": ! before @";
            ASSERT_TRUE(fx_value(words(line.substr(1)).at(0), &a, &b) && a >= 1) << where;
            fxs.push_back({a, {}});
            ASSERT_LE((int)fxs.size(), declared) << where << ": more effects than @ counts";
        } else if (line[0] == '#') {
            ASSERT_FALSE(fxs.empty()) << where << ": # before any !";
            ASSERT_GE(line.size(), 4u) << where;
            char letter = line[1];
            std::vector<std::string> v = words(line.substr(3));
            std::vector<FX_DEF> &defs = fxs.back().second;
            if (letter == '#') {
                ASSERT_LT((int)defs.size(), fxs.back().first) << where << ": more definitions than ! counts";
                ASSERT_TRUE(!v.empty() && fx_value(v[0], &a, &b)) << where;
                defs.push_back(FX_DEF{});
                defs.back().kind = a;
                continue;
            }
            if (letter < 'A' || letter > 'J') continue;
            ASSERT_FALSE(defs.empty()) << where << ": #" << letter << " before ##";
            for (const std::string &w : v) EXPECT_TRUE(fx_value(w, &a, &b)) << where << ": " << w;
            FX_DEF &d = defs.back();
            size_t need = letter == 'B'   ? 2
                          : letter == 'I' ? 11
                                          : std::string("AFHJ").find(letter) != std::string::npos;
            EXPECT_GE(v.size(), need) << where;
            if (v.empty()) continue;
            fx_value(v[0], &a, &b);
            if (letter == 'C') d.slots = a;
            if (letter == 'J') d.type_a = a, d.type_b = b, d.has_type = true;
            if (letter == 'I') d.tex_a = a, d.tex_b = b;
            if (letter == 'G') {
                d.move = a;
                EXPECT_TRUE((a == 0 && v.size() == 1) || (a == 1 && v.size() == 6)) << where << ": movement";
            }
        } else if (line[0] == '%') {
            size_t eq = line.find('=');
            ASSERT_NE(eq, std::string::npos) << where;
            int n = std::atoi(line.c_str() + 1);
            ASSERT_TRUE(n >= 0 && n <= 127 && textures.insert(n).second) << where << ": texture " << n;
            std::vector<std::string> parts;
            std::stringstream files(line.substr(eq + 1));
            for (std::string p; std::getline(files, p, ',');) parts.push_back(p);
            ASSERT_TRUE(parts.size() == 1 || parts.size() % 2 == 0) << where << ": a file without its time";
            for (size_t k = 0; k < parts.size(); k += (parts.size() == 1 ? 1 : 2)) {
                EXPECT_NE(list.find(parts[k] + "\n"), std::string::npos) << where << ": " << parts[k] << " is not made";
                if (parts.size() > 1) {
                    EXPECT_GT(std::atoi(parts[k + 1].c_str()), 0) << where;
                }
            }
        }
    }
    ASSERT_GE(declared, 7) << "the rules start effects 0 to 6";
    ASSERT_EQ((int)fxs.size(), declared);
    for (size_t f = 0; f < fxs.size(); f++) {
        const std::vector<FX_DEF> &defs = fxs[f].second;
        EXPECT_EQ((int)defs.size(), fxs[f].first) << "effect " << f;
        int emitters = 0;
        for (const FX_DEF &d : defs) {
            EXPECT_TRUE(d.kind >= 0 && d.kind <= 2) << "effect " << f;
            EXPECT_TRUE(d.move == 0 || d.move == 1) << "effect " << f;
            if (d.kind != 1) {
                emitters += d.kind == 0;
                EXPECT_GE(d.slots, 1) << "effect " << f << ": an emitter without slots";
                EXPECT_TRUE(d.has_type && std::min(d.type_a, d.type_b) >= 0 &&
                            std::max(d.type_a, d.type_b) < (int)defs.size())
                    << "effect " << f << ": it makes a definition outside its effect";
            }
            for (int t = std::min(d.tex_a, d.tex_b); t <= std::max(d.tex_a, d.tex_b); t++)
                EXPECT_TRUE(t == 0 || textures.count(t)) << "effect " << f << ": texture " << t;
        }
        EXPECT_GE(emitters, 1) << "effect " << f << " starts nothing";
    }
}

}  // namespace
