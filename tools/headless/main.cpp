// kelmora_headless: plays the game without a window and prints digests of
// its state, for determinism checks and for playing levels through.
//
//   kelmora_headless [-C folder] [--level N | --game] [--steps N]
//                    [--script FILE] [--autopilot] [--record FILE] [--every K]
//                    [--invulnerable] [--trace K] [--until-hit K]
//   kelmora_headless [-C folder] --level N [--script FILE | --autopilot] --demo FILE
//   kelmora_headless [-C folder] --attract LIST [--steps N] [--every K]
//
// Runs in the game folder (-C), starts a new game on level N (default 1),
// and plays it with the script's held controls (see headless_play.h), the
// autopilot, or the script and then the autopilot when both are given: one level (--level) or on to the game's end (--game), at most
// --steps steps (default 100000). Every K steps (default 0: never) it prints
// "step S digest D"; at the end one line:
//   end=REASON steps=S score=N lives=N level=N digest=D
// With --record it writes the controls it held as a script. --until-hit K
// stops the play when the hero is first hit (or the level is done) and
// keeps only the steps up to K before the hit, so that a script made from
// the autopilot's play ends well before the hero starts to die. --invulnerable
// presses Ctrl+Shift+I in the first frame; --trace K prints the autopilot's
// hero and goal every K steps on standard error.
//
// --demo FILE records a demo file (game/demos.h) from the play: from the end
// of the entry glide to the first life lost or shortly after the level is
// won; it prints "demo level=N steps=S rands=R" besides the end line.
// --attract LIST plays attract mode from the demos list LIST (its demo files
// and shows named relative to the game folder) for --steps frames with no
// input. Exit status 0, or 1 when a level failed to load or the game showed a
// message.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "engine/core/jx_mem.h"
#include "game/demos.h"
#include "game/game_state.h"
#include "tools/headless/headless_play.h"

static const char USAGE[] =
    "usage: kelmora_headless [-C folder] [--level N | --game] [--steps N] [--script FILE] [--autopilot]\n"
    "                        [--record FILE] [--every K] [--invulnerable] [--trace K] [--until-hit K]\n"
    "       kelmora_headless [-C folder] --level N [--script FILE | --autopilot] --demo FILE\n"
    "       kelmora_headless [-C folder] --attract LIST [--steps N] [--every K]\n";

static const char *end_name(HEADLESS_END end) {
    switch (end) {
        case HEADLESS_LEVEL_DONE: return "level-done";
        case HEADLESS_GAME_ENDED: return "game-ended";
        case HEADLESS_GAME_OVER: return "game-over";
        case HEADLESS_HIT: return "hit";
        case HEADLESS_STEP_LIMIT: return "step-limit";
        case HEADLESS_FAILED: return "failed";
        default: return "running";
    }
}

static void print_end(const HEADLESS_RESULT &r) {
    std::printf("end=%s steps=%d score=%d lives=%d level=%d digest=%016" PRIx64 "\n", end_name(r.end), r.steps, r.score,
                r.lives, r.level, r.digest);
}

// Records a demo file from a new game on `level`.
static int record_demo(int level, const HEADLESS_SCRIPT *script, long steps, const char *file) {
    HEADLESS_DEMO demo;
    const int loaded = Headless_New_Game(level);
    const HEADLESS_RESULT r = loaded ? Headless_Record_Demo(script, static_cast<int32_t>(steps), &demo, nullptr)
                                     : HEADLESS_RESULT{HEADLESS_FAILED, 0, 0, 0, level, 0};
    print_end(r);
    Headless_Uninstall();
    if (r.end == HEADLESS_FAILED) {
        return 1;
    }
    const std::vector<uint8_t> bytes = Demo_File_Bytes(demo.level, demo.moves, demo.rands);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "kelmora_headless: cannot write %s\n", file);
        return 1;
    }
    std::printf("demo level=%d steps=%zu rands=%zu hit=%d\n", demo.level, demo.moves.size(), demo.rands.size(),
                demo.hit);
    return 0;
}

// Attract mode from a demos list, frames with no input.
static int play_attract(const char *list, long steps, long every) {
    int ok = Headless_Start_Attract(list);
    long i = 0;
    for (; ok && i < steps; i++) {
        Headless_Attract_Frame();
        ok = Headless_Messages().empty();
        if (every > 0 && (i + 1) % every == 0) {
            std::printf("step %ld digest %016" PRIx64 "\n", i + 1, Headless_Digest());
        }
    }
    std::printf("attract steps=%ld demo_over=%d level=%d digest=%016" PRIx64 "\n", i, demo_over, level_number,
                Headless_Digest());
    Headless_Uninstall();
    return ok ? 0 : 1;
}

int main(int argc, char **argv) {
    const char *folder = nullptr, *script_file = nullptr, *record_file = nullptr, *demo_file = nullptr,
               *attract_list = nullptr;
    int level = 1, whole_game = 0, autopilot = 0, invulnerable_first = 0, until_hit_given = 0;
    long steps = 100000, every = 0, until_hit = -1;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        const bool has_value = i + 1 < argc;
        if (std::strcmp(a, "-C") == 0 && has_value) {
            folder = argv[++i];
        } else if (std::strcmp(a, "--level") == 0 && has_value) {
            level = std::atoi(argv[++i]);
        } else if (std::strcmp(a, "--game") == 0) {
            whole_game = 1;
        } else if (std::strcmp(a, "--steps") == 0 && has_value) {
            steps = std::atol(argv[++i]);
        } else if (std::strcmp(a, "--script") == 0 && has_value) {
            script_file = argv[++i];
        } else if (std::strcmp(a, "--autopilot") == 0) {
            autopilot = 1;
        } else if (std::strcmp(a, "--record") == 0 && has_value) {
            record_file = argv[++i];
        } else if (std::strcmp(a, "--demo") == 0 && has_value) {
            demo_file = argv[++i];
        } else if (std::strcmp(a, "--attract") == 0 && has_value) {
            attract_list = argv[++i];
        } else if (std::strcmp(a, "--invulnerable") == 0) {
            invulnerable_first = 1;
        } else if (std::strcmp(a, "--trace") == 0 && has_value) {
            Headless_Autopilot_Trace(std::atoi(argv[++i]));
        } else if (std::strcmp(a, "--until-hit") == 0 && has_value) {
            until_hit = std::atol(argv[++i]);
            until_hit_given = 1;
        } else if (std::strcmp(a, "--every") == 0 && has_value) {
            every = std::atol(argv[++i]);
        } else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        } else {
            std::fputs(USAGE, stderr);
            return 2;
        }
    }
    if (steps < 1 || level < 1 ||
        (demo_file != nullptr && (whole_game || invulnerable_first || record_file != nullptr)) ||
        (until_hit_given && (until_hit < 0 || whole_game || demo_file != nullptr)) ||
        (attract_list != nullptr && (demo_file != nullptr || script_file != nullptr || autopilot))) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    HEADLESS_SCRIPT script;
    if (script_file != nullptr) {
        std::ifstream in(script_file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (!in || !Headless_Script_Parse(text.str(), &script)) {
            std::fprintf(stderr, "kelmora_headless: cannot read the script %s\n", script_file);
            return 2;
        }
    }
    if (folder != nullptr) {
        std::error_code error;
        std::filesystem::current_path(folder, error);
        if (error) {
            std::fprintf(stderr, "kelmora_headless: cannot enter %s\n", folder);
            return 2;
        }
    }
    static JX_MEM_CONFIG heap = {0, 32u << 20};
    jx_mem_init(&heap);
    Headless_Install();
    Headless_Autopilot_After_Script(script_file != nullptr && autopilot);
    if (attract_list != nullptr) {
        return play_attract(attract_list, steps, every);
    }
    if (demo_file != nullptr) {
        return record_demo(level, script_file == nullptr && autopilot ? nullptr : &script, steps, demo_file);
    }
    if (!Headless_New_Game(level)) {
        Headless_Uninstall();
        return 1;
    }
    if (invulnerable_first) {
        Headless_Press_Invulnerable();
    }
    std::vector<uint64_t> digests;
    HEADLESS_SCRIPT record;
    const HEADLESS_RESULT r =
        Headless_Play(script_file == nullptr && autopilot ? nullptr : &script, static_cast<int32_t>(steps),
                      whole_game ? HEADLESS_GAME_ENDED : (until_hit >= 0 ? HEADLESS_HIT : HEADLESS_LEVEL_DONE),
                      every > 0 ? &digests : nullptr, &record);
    if (r.end == HEADLESS_HIT) {
        record.resize(record.size() > static_cast<size_t>(until_hit) ? record.size() - static_cast<size_t>(until_hit)
                                                                     : 0);
    }
    for (size_t i = 0; every > 0 && i < digests.size(); i++) {
        if ((i + 1) % static_cast<size_t>(every) == 0) {
            std::printf("step %zu digest %016" PRIx64 "\n", i + 1, digests[i]);
        }
    }
    print_end(r);
    if (record_file != nullptr) {
        std::ofstream out(record_file, std::ios::binary);
        out << "# kelmora_headless --level " << level << (whole_game ? " --game" : "");
        out << (script_file != nullptr ? " --script " : "") << (script_file != nullptr ? script_file : "")
            << (autopilot ? " --autopilot" : "") << " --steps " << steps;
        if (until_hit >= 0) {
            out << " --until-hit " << until_hit;
        }
        out << "\n" << Headless_Script_Format(record);
    }
    Headless_Uninstall();
    return r.end == HEADLESS_FAILED ? 1 : 0;
}
