// Checks of the content set in the game folder, read the way the game reads
// it: file names and sizes, INI keys, CR LF text files, PNG structure (with
// ImageMagick as the outside reference), map files against the definition
// file, and that building again from the same sources gives the same bytes.
#include <gtest/gtest.h>
#include <zlib.h>

#include "game/world/world.h"
#include "content_files.h"
#include "support/temp_dir.h"

#include <cctype>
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

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> content_list() {
    std::vector<std::string> names;
    // If the list cannot be read, game_file records a failure and returns an empty string, so the
    // result is an empty list.
    std::istringstream s(game_file("content.lst"));
    for (std::string line; std::getline(s, line);)
        if (!line.empty()) names.push_back(line);
    return names;
}

// Lines of a CR LF file; a bare LF or a missing last line end is a failure.
std::vector<std::string> crlf_lines(const std::string &name, const std::string &data) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < data.size()) {
        // Searching for the pair leaves a lone LF inside the line, where the check below finds it.
        // For "a\r\nb\r\n" the lines start at 0 and 3, and at ends at 6, the size. Empty data
        // gives no lines and no failure.
        size_t cr = data.find("\r\n", at);
        if (cr == std::string::npos) {
            ADD_FAILURE() << name << ": the last line does not end with CR LF";
            // The unfinished text is reported but not added to the lines.
            break;
        }
        std::string line = data.substr(at, cr - at);
        EXPECT_EQ(line.find('\n'), std::string::npos) << name << ": a bare LF";
        lines.push_back(line);
        at = cr + 2;
    }
    return lines;
}

using Ini = std::map<std::string, std::map<std::string, std::string>>;

// The game's INI rules: [Section] and Key=Value from column 1; the first of
// repeated keys wins.
Ini parse_ini(const std::string &name) {
    // Built on crlf_lines, so reading a file this way also checks its line ends. Sections with the
    // same name are merged, and spaces around keys and values are kept.
    Ini ini;
    std::string section;
    for (const std::string &line : crlf_lines(name, game_file(name))) {
        EXPECT_LE(line.size(), 254u) << name << ": a line too long for the INI reader";
        if (line.empty()) continue;
        if (line[0] == '[') {
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        size_t eq = line.find('=');
        // Lines without "=" or with nothing before it are passed over, so free text and comments
        // do no harm.
        if (eq == std::string::npos || eq == 0) continue;
        // emplace does nothing when the key exists, which is what makes the first of repeated keys
        // win; plain assignment would keep the last.
        ini[section].emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return ini;
}

// The step through uint8_t matters: where char is signed, a byte such as 0xFF would otherwise
// spread ones over the higher bits. The caller must make sure that 4 bytes exist at this position.
uint32_t le32(const std::string &d, size_t at) {
    return (uint32_t)(uint8_t)d[at] | (uint32_t)(uint8_t)d[at + 1] << 8 | (uint32_t)(uint8_t)d[at + 2] << 16 |
           (uint32_t)(uint8_t)d[at + 3] << 24;
}

// The result is signed: the bytes B4 FB make 0xFBB4, which is -1100, the format mark of the map
// files.
int16_t le16(const std::string &d, size_t at) { return (int16_t)((uint8_t)d[at] | (uint8_t)d[at + 1] << 8); }

// High byte first, the order PNG uses for its lengths, sizes and CRCs.
uint32_t be32(const std::string &d, size_t at) {
    return (uint32_t)(uint8_t)d[at] << 24 | (uint32_t)(uint8_t)d[at + 1] << 16 | (uint32_t)(uint8_t)d[at + 2] << 8 |
           (uint32_t)(uint8_t)d[at + 3];
}

// The order counts: the entry at i - 1 must be the abbreviation of Language_0i in the languages
// file.
const char *kLanguages[] = {"en", "fr", "es", "de", "it", "pt"};

}  // namespace

TEST(Content, EveryFileTheGameNamesIsMade) {
    std::vector<std::string> names = content_list();
    std::set<std::string> made(names.begin(), names.end());
    // Names the program itself spells (case matters on Linux).
    std::vector<std::string> fixed = {"Default.ini",          "JXSetup.ini",          "data\\texts.txt",
                                      "data\\levels.txt",     "data\\font.dat",       "data\\transp.tab",
                                      "data\\highscor.ori",   "level\\vandrel.def",   "gfx\\helpback.png",
                                      "font\\langfont32.fnt", "font\\langfont64.fnt", "font\\langfont_highlighted.fnt"};
    for (int n = 1; n <= 4; n++) fixed.push_back("gfx\\backgrou\\" + std::to_string(n) + ".png");
    for (const char *a : kLanguages) fixed.push_back(std::string("gfx\\lngflags\\flag_") + a + ".png");
    // The effects the game loads into slots 1 to 18, its songs and its particle effects.
    for (const char *e : kContentEffects) fixed.push_back(std::string("snd\\") + e + ".wav");
    for (const char *song : kContentSongs) fixed.push_back(std::string("snd\\") + song + ".s3m");
    fixed.push_back("data\\part_fx.txt");
    for (const std::string &n : fixed) EXPECT_TRUE(made.count(n)) << n << " is not made";
    for (const std::string &n : names) {
        std::error_code ec;
        EXPECT_GT(fs::file_size(game_path(n), ec), 0u) << n << " is missing or empty";
    }
    EXPECT_EQ(game_file("data\\font.dat").size(), 224u * 7);
    std::string transp = game_file("data\\transp.tab");
    ASSERT_FALSE(transp.empty());
    // The first byte is the number of tables, and 65536 bytes follow for each: 5 tables make a
    // file of 327681 bytes.
    EXPECT_EQ(transp.size(), 1 + (size_t)(uint8_t)transp[0] * 65536);
    EXPECT_GT((uint8_t)transp[0], 4) << "more than 4 tables make colour 0 light 15 full white";
}

TEST(Content, HighScoresAreTenRecordsBestFirst) {
    std::string d = game_file("data\\highscor.ori");
    // Ten records of 8 bytes: a 32-bit score, low byte first, then three letters and a zero byte.
    // The loop below indexes without further checks, so the size is asserted.
    ASSERT_EQ(d.size(), 80u);
    const std::string alphabet = " ABCDEFGHIJKLMNOPQRSTUVWXYZ.,;!@#$%&*()+-=";
    // Starting at the largest value lets the first score pass whatever it is; equal scores in a
    // row are allowed.
    int32_t last = INT32_MAX;
    for (int r = 0; r < 10; r++) {
        int32_t score = (int32_t)le32(d, r * 8);
        EXPECT_LE(score, last);
        last = score;
        for (int k = 0; k < 3; k++) EXPECT_NE(alphabet.find(d[r * 8 + 4 + k]), std::string::npos);
        EXPECT_EQ(d[r * 8 + 7], '\0');
    }
}

TEST(Content, SettingsAndSetupAgreeWithTheTextsFile) {
    Ini texts = parse_ini("data\\texts.txt");
    const char *app_keys[] = {"StartSplash", "INIFile", "Title", "LNGFile", "Class", "HLPFile", "Version"};
    for (const char *k : app_keys) EXPECT_TRUE(texts["Application"].count(k)) << "[Application] " << k;
    Ini setup = parse_ini("JXSetup.ini");
    // A missing key reads as an empty string through operator[]. The loop above already requires
    // Title and INIFile in the texts file, so two missing values cannot pass as a match unnoticed.
    EXPECT_EQ(setup["Application"]["Name"], texts["Application"]["Title"]);
    EXPECT_EQ(setup["Application"]["INIFile"], texts["Application"]["INIFile"]);
    Ini defaults = parse_ini("Default.ini");
    EXPECT_FALSE(defaults["Application"].count("Language")) << "the first start must show the language screen";
    for (const char *k : {"Resolution", "WindowPosition", "Fullscreen", "FullPosition"})
        EXPECT_TRUE(defaults["Display"].count(k)) << "[Display] " << k;
    for (const char *k : {"DigitalMusic", "SoundEffects", "MusicVolume", "SoundVolume", "Interpolation"})
        EXPECT_TRUE(defaults["Sound"].count(k)) << "[Sound] " << k;
    EXPECT_TRUE(defaults["Preferences"].count("Textured_Sky"));
    EXPECT_EQ(setup["Display"]["NumKey"], "4");
    for (const char *k : {"Resolution", "WindowPosition", "FullPosition", "FixTextureCoordinates"})
        EXPECT_TRUE(setup["Display_hard"].count(k)) << "[Display_hard] " << k;

    // The languages, in the positions the menu templates follow, with the same
    // numbers in the game's languages file and the setup description.
    Ini lng = parse_ini(texts["Application"]["LNGFile"]);
    for (int i = 1; i <= 6; i++) {
        char key[16];
        std::snprintf(key, sizeof key, "Language_%02d", i);
        // The value of Language_01 and its neighbours is itself the name of a section, and that
        // section holds the details of the language.
        std::string sec = lng["Languages"][key];
        EXPECT_EQ(lng[sec]["Abbreviation"], kLanguages[i - 1]);
        EXPECT_EQ(setup["Languages"][key], sec);
        EXPECT_EQ(setup[sec]["Number"], lng[sec]["Number"]) << sec;
        // The keys have two digits, from Text_01 to Text_11, so a zero is added below 10.
        for (int t = 1; t <= 11; t++)
            EXPECT_TRUE(setup[sec].count((t < 10 ? "Text_0" : "Text_") + std::to_string(t))) << sec << " Text " << t;
        for (int m = 1; m <= 14; m++)
            EXPECT_TRUE(setup[sec].count((m < 10 ? "Message_0" : "Message_") + std::to_string(m)))
                << sec << " Message " << m;
    }
}

TEST(Content, EveryLanguageHasItsTextsSplashAndHelp) {
    Ini texts = parse_ini("data\\texts.txt");
    for (const char *a : kLanguages) {
        std::string ab = a;
        // This reference stays valid although later lines may insert into texts, because a
        // std::map does not move its elements.
        Ini::mapped_type &about = texts["AboutBox_" + ab];
        for (const char *k : {"Title", "Memory", "Copyright1", "Copyright2", "Reserved", "License"})
            EXPECT_TRUE(about.count(k)) << "AboutBox_" << ab << " " << k;
        // StartSplash holds only the first part of the section name; the language is added, as in
        // "_en".
        Ini::mapped_type &splash = texts[texts["Application"]["StartSplash"] + "_" + ab];
        EXPECT_TRUE(fs::exists(game_path(splash["Bitmap"]))) << ab << " splash";

        // Messages: "#" entries in the sprite font's Latin-1; 0 to 53 are shown.
        std::vector<std::string> msgs;
        std::string file = texts["Messages"]["Messages_" + ab];
        // A message has no number in the file: its place among the "#" lines is its number,
        // counted from 0. Other lines may stand between them.
        for (const std::string &l : crlf_lines(file, game_file(file)))
            if (!l.empty() && l[0] == '#') msgs.push_back(l.substr(1));
        // This has to stop the test on failure, since messages 24 and 26 are indexed next.
        ASSERT_GE(msgs.size(), 54u) << file;
        EXPECT_LT(msgs.size(), 70u) << file;
        for (int bar : {24, 26}) {
            size_t dash = msgs[bar].find('-');
            ASSERT_NE(dash, std::string::npos) << file << " volume bar " << bar;
            // Counts the characters after the first dash: "Vol -123456789" has 14 characters and
            // its dash at 4, which leaves 9, just enough.
            EXPECT_GE(msgs[bar].size() - dash - 1, 9u) << file << " volume bar " << bar;
        }
        file = texts["Messages"]["Credits_" + ab];
        EXPECT_FALSE(crlf_lines(file, game_file(file)).empty());

        Ini help = parse_ini(texts["Help"]["Help_" + ab]);
        for (const char *k : {"Background", "Font", "Text_X", "Text_Y", "Timeout"})
            EXPECT_TRUE(help["Help"].count(k)) << ab << " help " << k;
        EXPECT_TRUE(fs::exists(game_path(help["Help"]["Font"])));
        EXPECT_TRUE(fs::exists(game_path(help["Help"]["Background"])));
    }
}

// PNG structure: signature, chunk CRCs, IHDR, PLTE for palette pictures, and
// the inflated image data the size the header promises.
static std::string check_png(const std::string &name, const std::string &d, uint32_t *w, uint32_t *h) {
    // Returns an empty string for a good picture and otherwise the reason. 33 bytes are the least
    // to read: the 8 of the signature and an IHDR chunk of 25.
    if (d.size() < 33 || d.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return "not a PNG";
    size_t at = 8;
    std::string idat, first;
    bool plte = false;
    int type = -1, depth = 0;
    // A chunk has 12 bytes around its data: length, type and CRC, 4 bytes each.
    while (at + 12 <= d.size()) {
        uint32_t len = be32(d, at);
        // Must come before the CRC is computed, as that reads len bytes from the data.
        if (at + 12 + len > d.size()) return "a chunk runs past the end";
        std::string kind = d.substr(at + 4, 4);
        // The CRC covers the type and the data but not the length, hence the start at 4 and the 4
        // extra bytes.
        uint32_t crc = (uint32_t)crc32(0, (const Bytef *)d.data() + at + 4, len + 4);
        if (crc != be32(d, at + 8 + len)) return "bad CRC in " + kind;
        if (first.empty()) first = kind;
        if (kind == "IHDR") {
            *w = be32(d, at + 8);
            *h = be32(d, at + 12);
            // The IHDR data starts at 8 with width and height, 4 bytes each, so depth and colour
            // type are at 16 and 17.
            depth = (uint8_t)d[at + 16];
            type = (uint8_t)d[at + 17];
        } else if (kind == "PLTE") {
            plte = true;
        } else if (kind == "IDAT") {
            // The image is one zlib stream that may be cut over several IDAT chunks, so the pieces
            // are joined before inflating.
            idat += d.substr(at + 8, len);
        }
        at += 12 + len;
    }
    // Also catches a file without an IHDR, so that w and h are known to be set when the image size
    // is worked out below.
    if (first != "IHDR") return "IHDR is not first";
    if (depth != 8 || (type != 0 && type != 2 && type != 3 && type != 6))
        return "a colour type or depth the game's pictures do not use";
    if (type == 3 && !plte) return "a palette picture without PLTE";
    size_t channels = type == 2 ? 3 : type == 6 ? 4 : 1;
    // Each row has one filter byte in front of its pixels. A palette picture of 56 x 33 inflates
    // to 33 x 57 = 1881 bytes, the same in RGB to 33 x 169 = 5577.
    size_t want = (size_t)*h * (1 + *w * channels);
    // The spare byte shows up data that is too long: one byte more gives a different size, and
    // more than that makes uncompress fail.
    std::vector<Bytef> raw(want + 1);
    uLongf got = raw.size();
    if (uncompress(raw.data(), &got, (const Bytef *)idat.data(), idat.size()) != Z_OK || got != want)
        return "image data of the wrong size";
    (void)name;
    return "";
}

TEST(Content, EveryPictureIsAPngImageMagickReads) {
    std::vector<std::string> pngs;
    for (const std::string &n : content_list())
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".png") == 0) pngs.push_back(n);
    // Keeps the test from passing on a list that is empty or cut short.
    ASSERT_GT(pngs.size(), 100u);
    std::map<std::string, std::pair<uint32_t, uint32_t>> sizes;
    for (const std::string &n : pngs) {
        uint32_t w = 0, h = 0;
        EXPECT_EQ(check_png(n, game_file(n), &w, &h), "") << n;
        // The key is the full path because identify prints the name it was given, and the two are
        // matched by that text.
        sizes[game_path(n)] = {w, h};
    }
    // The flags are drawn 56 x 33; the splash widening needs one width that is no multiple of 4.
    for (const char *a : kLanguages)
        EXPECT_EQ(sizes[game_path(std::string("gfx\\lngflags\\flag_") + a + ".png")], std::make_pair(56u, 33u));

    // The skip leaves out only the comparison with ImageMagick; failures recorded above still fail
    // the test.
    if (std::system("identify -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's identify is not installed: the reference check is skipped";
    // The doubled backslash passes \n on as two characters, which identify itself turns into a
    // line end.
    std::string cmd = "identify -format '%i %w %h\\n'";
    for (const std::string &n : pngs) cmd += " '" + game_path(n) + "'";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[4096];
    size_t seen = 0;
    while (std::fgets(line, sizeof line, p)) {
        char path[4000];
        unsigned w, h;
        // The limit of 3999 leaves room for the closing zero. %s stops at a space, so the game
        // folder's path must not contain one. Lines of another form are skipped, and the count at
        // the end shows whether a picture was lost.
        if (std::sscanf(line, "%3999s %u %u", path, &w, &h) == 3) {
            EXPECT_EQ(sizes[path], std::make_pair(w, h)) << path;
            seen++;
        }
    }
    EXPECT_EQ(pclose(p), 0);
    EXPECT_EQ(seen, pngs.size());
}

// libpng reads every picture whole (pngfix checks the chunks and the image data).
TEST(Content, EveryPictureIsReadByLibpng) {
    if (std::system("command -v pngfix >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "libpng's pngfix is not installed: the reference check is skipped";
    std::string cmd = "pngfix --quiet";
    size_t n = 0;
    for (const std::string &name : content_list())
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) {
            cmd += " '" + game_path(name) + "'";
            n++;
        }
    // Makes sure the command really names pictures before its result is taken as proof.
    ASSERT_GT(n, 100u);
    EXPECT_EQ(std::system((cmd + " >/dev/null").c_str()), 0);
}

// The map files against the definition file: sizes, one start tile, tiles
// and sprites that the definition defines, and the limits the game sets.
TEST(Content, MapsFitTheDefinitionFileAndTheGamesLimits) {
    // The first character of a line decides its use: "@" sets a one-letter parameter, "%" defines
    // a tile number and "&" a sprite number. A line "@c64" would set param['c'] to 64.
    std::map<char, int> param;
    std::set<int> tiles, sprites;
    for (const std::string &l : crlf_lines("level\\vandrel.def", game_file("level\\vandrel.def"))) {
        if (l.size() > 2 && l[0] == '@')
            param[l[1]] = std::atoi(l.c_str() + 2);
        else if (l.size() > 1 && l[0] == '%')
            tiles.insert(std::atoi(l.c_str() + 1));
        else if (l.size() > 1 && l[0] == '&')
            sprites.insert(std::atoi(l.c_str() + 1));
    }
    // Checked here because param[] would quietly give 0 for a missing letter in the comparisons
    // below.
    ASSERT_TRUE(param.count('a') && param.count('b') && param.count('c'));
    for (int s : {1, 2, 159, 170, 199, 294, 295, 296, 297, 298}) EXPECT_TRUE(sprites.count(s)) << "sprite " << s;
    for (int s = 20; s <= 29; s++) EXPECT_TRUE(sprites.count(s)) << "sprite " << s;
    for (int s = 50; s <= 59; s++) EXPECT_TRUE(sprites.count(s)) << "sprite " << s;
    for (int s = 180; s <= 189; s++) EXPECT_TRUE(sprites.count(s)) << "sprite " << s;
    for (int s = 200; s <= 265; s++) EXPECT_TRUE(sprites.count(s)) << "sprite " << s;

    int records = 0;
    for (const std::string &l : crlf_lines("data\\levels.txt", game_file("data\\levels.txt")))
        records += !l.empty() && l[0] == '}';
    ASSERT_GE(records, 6);
    for (int n = 1; n <= records; n++) {
        std::string name = "level\\level" + std::to_string(n) + ".map";
        std::string d = game_file(name);
        ASSERT_GE(d.size(), 8u) << name;
        ASSERT_EQ(le16(d, 0), -1100) << name << ": the current format";
        EXPECT_EQ((int)le32(d, 2), param['c']) << name << ": saved at the level's cell size";
        // This is the index of the last object, not a count, so the file holds last + 1 records.
        int last = le16(d, 6);
        ASSERT_GE(last, 0);
        EXPECT_LE(last, 894) << name << ": room for the game's own 103 objects";
        // The objects follow the 8-byte header at 59 bytes each; with last = 9 the cell part
        // starts at 598.
        size_t cells_at = 8 + 59 * (size_t)(last + 1);
        ASSERT_GE(d.size(), cells_at + 4);
        int rows = le16(d, cells_at), cols = le16(d, cells_at + 2);
        EXPECT_EQ(rows, param['b']);
        EXPECT_EQ(cols, param['a']);
        // The exact size is asserted since the loops below read records through raw pointers. With
        // last = 9 and 20 x 30 cells it is 598 + 4 + 13200 = 13802 bytes.
        ASSERT_EQ(d.size(), cells_at + 4 + 22 * (size_t)rows * cols) << name;
        // Read through the world module's record codec, which must give back the same bytes.
        std::vector<WORLD_OBJECT> objects(last + 1);
        for (int k = 0; k <= last; k++) {
            const uint8_t *rec = (const uint8_t *)d.data() + 8 + WORLD_OBJECT_BYTES * k;
            World_Object_Decode(rec, &objects[k]);
            uint8_t again[WORLD_OBJECT_BYTES];
            World_Object_Encode(&objects[k], again);
            // Decoding and encoding must lose nothing; a byte that the codec leaves out or changes
            // shows here.
            EXPECT_EQ(std::memcmp(rec, again, WORLD_OBJECT_BYTES), 0) << name << " object " << k;
        }
        int enemies = 0;
        // Starts at 1, so object 0 gets the codec check above but is not held to the sprite,
        // position and enemy rules.
        for (int k = 1; k <= last; k++) {
            const WORLD_OBJECT &o = objects[k];
            EXPECT_TRUE(sprites.count(o.type)) << name << ": object " << k << " of sprite " << o.type;
            enemies += o.type >= 60 && o.type <= 99;
            // Positions are in the units of the cell size: with cells of 64 and 20 columns, x runs
            // from 0 to 1279.
            EXPECT_TRUE(o.x >= 0 && o.x < cols * param['c'] && o.z >= 0 && o.z < rows * param['c'])
                << name << " object " << k;
        }
        EXPECT_GT(enemies, 0) << name << ": a level ends when its enemies are gone";
        EXPECT_LE(enemies, 30) << name << ": 30 shadows";
        int starts = 0, lifts = 0;
        // One counter for each tile number from 140 to 144, as the limit applies to each kind by
        // itself.
        int doors[5] = {};
        for (int c = 0; c < rows * cols; c++) {
            const uint8_t *rec = (const uint8_t *)d.data() + cells_at + 4 + WORLD_CELL_BYTES * c;
            WORLD_CELL cell;
            World_Cell_Decode(rec, &cell);
            uint8_t again[WORLD_CELL_BYTES];
            World_Cell_Encode(&cell, again);
            EXPECT_EQ(std::memcmp(rec, again, WORLD_CELL_BYTES), 0) << name << " cell " << c;
            int tile = cell.tile;
            // Tile 0 is accepted without being in the definition file.
            if (tile != 0) {
                EXPECT_TRUE(tiles.count(tile)) << name << ": tile " << tile << " is not defined";
            }
            starts += tile >= 190 && tile <= 199;
            lifts += tile >= 130 && tile <= 139;
            if (tile >= 140 && tile <= 144) doors[tile - 140]++;
            EXPECT_TRUE(cell.colour >= 0 && cell.colour <= 15 && cell.light >= 0 && cell.light <= 15);
            // The four values are compared pairwise: a ceiling's number may equal the floor's but
            // not be larger.
            for (int k = 0; k < 4; k++)
                EXPECT_LE(cell.ceiling_height[k], cell.floor_height[k]) << name << " cell " << c;
        }
        EXPECT_EQ(starts, 1) << name;
        EXPECT_LE(lifts, 20) << name;
        for (int k : doors) EXPECT_LE(k, 6) << name << ": at most 6 doors of one kind";
    }
}

// The same sources give the same bytes: build again into a new folder and compare.
TEST(Content, BuildingAgainGivesTheSameBytes) {
    if (std::system("python3 --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
    // The process number keeps test runs at the same time apart.
    fs::path out = fs::temp_directory_path() / ("jx_content_again_" + std::to_string(::getpid()));
    // Removes what an earlier process with the same number may have left, for instance after an
    // assertion stopped the test before its own clean-up.
    fs::remove_all(out);
    fs::create_directories(out);
    // With -B Python writes no bytecode cache into the source folder. The paths are in single
    // quotes for the shell.
    std::string cmd = std::string("python3 -B '") + JX_SOURCE_DIR + "/tools/content/make_content.py' --src '" +
                      JX_SOURCE_DIR + "/content' --out '" + out.string() + "' --fontgen '" + JX_BINARY_DIR +
                      "/tools/fontgen/jx_fontgen' --pack '" + JX_BINARY_DIR + "/tools/pack/jxpack' --headless '" +
                      JX_BINARY_DIR + "/tools/headless/kelmora_headless'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::vector<std::string> names = content_list();
    // The pack is compared as well, so its order of entries and its XOR bytes must also repeat
    // from build to build.
    names.push_back("resource.dat");
    for (const std::string &n : names) {
        std::string again, built = game_file(n);
        ASSERT_TRUE(jx_test_read_file((out / jx_test_os_name(n)).string(), &again)) << n;
        // Compared inside EXPECT_TRUE so that a difference prints the file name and not the whole
        // binary contents.
        EXPECT_TRUE(again == built) << n << " differs between two builds";
    }
    fs::remove_all(out);
}

// The data pack holds every file under the content folders, and nothing else;
// each entry, unscrambled, equals the loose file.
TEST(Content, ThePackHoldsEveryFileUnderTheFoldersExactly) {
    std::string pack = game_file("resource.dat");
    ASSERT_GE(pack.size(), 13u);
    // The pack is read from its end: the last 13 bytes are a mark, the table's position, the
    // number of entries and the XOR byte of the table.
    size_t end = pack.size() - 13;
    ASSERT_EQ(le32(pack, end), 0xBABEFACEu);
    uint32_t table = le32(pack, end + 4), count = le32(pack, end + 8);
    uint8_t table_xor = (uint8_t)pack[end + 12];
    ASSERT_LT(table, end);
    std::string toc = pack.substr(table, end - table);
    // XOR with the same byte undoes itself, so this one step restores the table.
    for (char &c : toc) c = (char)(c ^ table_xor);
    std::map<std::string, std::string> entries;
    size_t at = 0;
    bool scrambled = table_xor != 0;
    for (uint32_t k = 0; k < count; k++) {
        size_t n1 = toc.find('\0', at);
        ASSERT_NE(n1, std::string::npos);
        size_t n2 = toc.find('\0', n1 + 1);
        ASSERT_NE(n2, std::string::npos);
        // After the two names, each ended by a zero, come 13 bytes. All of them must be inside the
        // table before they are read.
        ASSERT_LE(n2 + 1 + 13, toc.size());
        std::string name = toc.substr(at, n1 - at), second = toc.substr(n1 + 1, n2 - n1 - 1);
        EXPECT_TRUE(second.empty() || second == name) << name << ": a second name other than the first";
        EXPECT_NE(name.find('\\'), std::string::npos) << name << ": a bare name in the pack";
        // Of the 13 bytes, the first 4 are the position and the next 4 the size; 4 more are not
        // looked at, and the last one is the entry's XOR byte.
        uint32_t off = le32(toc, n2 + 1), size = le32(toc, n2 + 5);
        uint8_t x = (uint8_t)toc[n2 + 13];
        scrambled = scrambled && x != 0;
        // The sum is made in 64 bits, because in 32 bits 0xFFFFFFF0 + 0x20 would wrap to 0x10 and
        // pass. File data must end where the table starts, or before.
        ASSERT_LE((uint64_t)off + size, table);
        std::string data = pack.substr(off, size);
        for (char &c : data) c = (char)(c ^ x);
        entries[name] = data;
        at = n2 + 14;
    }
    EXPECT_TRUE(scrambled) << "every XOR byte other than 0, so that unscrambling is exercised";
    size_t inside = 0;
    for (const std::string &n : content_list()) {
        // Files without a folder in their name stay loose and are not expected in the pack.
        if (n.find('\\') == std::string::npos) continue;
        inside++;
        std::string upper = n;
        // The pack stores names in upper case. The cast is needed because toupper is undefined for
        // negative char values.
        for (char &c : upper) c = (char)std::toupper((unsigned char)c);
        auto it = entries.find(upper);
        ASSERT_NE(it, entries.end()) << n << " is not in the pack";
        EXPECT_TRUE(it->second == game_file(n)) << n << " differs in the pack";
    }
    // Each content file was found above, so equal counts leave no room for additional entries.
    EXPECT_EQ(entries.size(), inside) << "the pack holds files that the content does not make";
}

// UTF-8 text as code points (the texts here are well formed).
static std::vector<uint32_t> code_points(const std::string &s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        // The first byte tells how many bytes follow, and the mask keeps its payload bits. For C3
        // A9 one byte follows: C3 & 1F is 3, and 3 << 6 | 29 gives E9, the letter é.
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        // The bound on s.size() stops a character that is cut off at the end from reading past the
        // string.
        for (int k = 1; k <= extra && i + k < s.size(); k++) cp = cp << 6 | ((unsigned char)s[i + k] & 0x3F);
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

// The engine fonts hold every character that is drawn with them, each once,
// and every row of characters fits inside the font's picture.
TEST(Content, FontsCoverEveryCharacterTheirTextsUse) {
    Ini texts = parse_ini("data\\texts.txt");
    Ini lng = parse_ini(texts["Application"]["LNGFile"]);
    std::string names;
    // Joins the names of all six languages into one text, since both fonts listed with it must be
    // able to draw each of them.
    for (int i = 1; i <= 6; i++) names += lng[lng["Languages"]["Language_0" + std::to_string(i)]]["Name"];
    std::map<std::string, std::string> needs = {{"font\\langfont32.fnt", "Select a Language:"},
                                                {"font\\langfont64.fnt", names},
                                                {"font\\langfont_highlighted.fnt", names}};
    for (const char *a : kLanguages) {
        std::string file = texts["Help"][std::string("Help_") + a];
        Ini help = parse_ini(file);
        // The raw lines are read again because parse_ini keeps just the first of repeated keys,
        // while a help file may have many Text lines. Their characters are added to the needs of
        // the font that this help file names.
        for (const std::string &l : crlf_lines(file, game_file(file)))
            if (l.compare(0, 5, "Text=") == 0) needs[help["Help"]["Font"]] += l.substr(5);
    }
    for (const auto &[font, text] : needs) {
        SCOPED_TRACE(font);
        Ini fnt = parse_ini(font);
        EXPECT_EQ(fnt["Font Properties"]["Version"], "2") << "rows of UTF-8";
        int cell_w = std::atoi(fnt["Font Properties"]["Width"].c_str());
        int cell_h = std::atoi(fnt["Font Properties"]["Height"].c_str());
        ASSERT_EQ(fnt["Font Properties"]["NumFiles"], "1");
        Ini::mapped_type &file = fnt["File000001"];
        // Keeps the backslash at the end, so the picture's bare file name can be appended: the
        // picture lies beside its font file.
        std::string folder = font.substr(0, font.rfind('\\') + 1);
        uint32_t pw = 0, ph = 0;
        ASSERT_EQ(check_png(folder + file["Name"], game_file(folder + file["Name"]), &pw, &ph), "");
        int lines = std::atoi(file["NumLines"].c_str());
        // The rows are stacked from the top, so 3 rows of height 64 need a picture at least 192
        // high.
        EXPECT_LE((uint32_t)(lines * cell_h), ph);
        std::set<uint32_t> have;
        for (int r = 1; r <= lines; r++) {
            char key[16];
            std::snprintf(key, sizeof key, "Line%03d", r);
            // The row is counted in code points, not bytes: é takes two bytes in the file but one
            // cell in the picture.
            std::vector<uint32_t> row = code_points(file[key]);
            EXPECT_LE((uint32_t)(row.size() * cell_w), pw) << key;
            // The set is shared by all rows of the font, so a character repeated in a different
            // row is caught too.
            for (uint32_t cp : row) EXPECT_TRUE(have.insert(cp).second) << "U+" << std::hex << cp << " twice";
        }
        for (uint32_t cp : code_points(text)) {
            // A space has nothing to draw, so the font may do without one.
            if (cp != ' ') {
                EXPECT_TRUE(have.count(cp)) << "U+" << std::hex << cp << " is missing";
            }
        }
    }
}
