// Vistrane's INI reader and writer, per-user folder and settings path.
#include "setup/setup_ini.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

FILE *real_open(const char *path, const char *mode) { return fopen(path, mode); }
size_t real_write(const void *data, size_t size, size_t count, FILE *stream) {
    return fwrite(data, size, count, stream);
}
int real_close(FILE *stream) { return fclose(stream); }
int real_rename(const char *from, const char *to) { return rename(from, to); }
int real_remove(const char *path) { return remove(path); }
// A folder that already exists counts as success, which lets make_dirs walk down from the top of a
// path. A plain file of that name is a failure. errno is tested before stat, which could overwrite
// it.
int real_make_dir(const char *path) {
    if (mkdir(path, 0755) == 0) return 1;
    struct stat st;
    return errno == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

const SETUP_FILES kReal = {
    .open = real_open,
    .write = real_write,
    .close = real_close,
    .rename = real_rename,
    .remove = real_remove,
    .make_dir = real_make_dir,
};

// The table is borrowed, not copied, so an installed one must outlive its use. sys() loads the
// pointer afresh at each call, so a swap in the middle of an operation would open a stream with
// one table and close it with another.
std::atomic<const SETUP_FILES *> g_files{&kReal};

const SETUP_FILES *sys() { return g_files.load(); }

bool starts_with(const std::string &line, const char *prefix, size_t n) {
    return line.size() >= n && line.compare(0, n, prefix, n) == 0;
}

// The reader's prefix tests.
bool section_prefix(const std::string &line, const char *section) {
    // The closing bracket is not compared, so the section "App" also matches "[Application]".
    return !line.empty() && line[0] == '[' && line.compare(1, strlen(section), section) == 0 &&
           line.size() >= strlen(section) + 1;
}

// The writer's exact tests, with the line end still on the line.
bool exact_section(const std::string &line, const std::string &section) {
    // The length test makes room for both brackets and so keeps the index of the closing one in
    // range. Whatever follows the bracket is ignored.
    return line.size() >= section.size() + 2 && line[0] == '[' && line.compare(1, section.size(), section) == 0 &&
           line[section.size() + 1] == ']';
}
// The "=" must follow the key at once, so "Width" matches neither "WidthMax=1" nor "Width =1".
bool exact_key(const std::string &line, const std::string &key) {
    return line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=';
}
// A line holding only blanks is not empty by this test.
bool empty_line(const std::string &line) { return line.empty() || line[0] == '\n' || line[0] == '\r' || line[0] == 0; }
bool ends_line(const std::string &line) { return !line.empty() && (line.back() == '\n' || line.back() == '\r'); }

// Reads a whole file; 0 when it cannot be opened or read.
int read_whole(const char *path, std::string *bytes) {
    bytes->clear();
    FILE *in = sys()->open(path, "rb");
    if (!in) return 0;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) bytes->append(buffer, n);
    // fread returns 0 both at the end and on an error; ferror tells them apart, so a partly read
    // file is not taken for a whole one.
    int ok = !ferror(in);
    sys()->close(in);
    return ok;
}

// The file's lines with their line ends (the last one may have none).
std::vector<std::string> raw_lines(const std::string &bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Joining the pieces gives the input back byte for byte, which is how rewrite leaves other
    // lines untouched. A final line end produces no extra empty line.
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        end = end == std::string::npos ? bytes.size() : end + 1;
        lines.push_back(bytes.substr(start, end - start));
        start = end;
    }
    return lines;
}

// The new text of the file: old (nullptr: no old file) with [S] K=V set. A new
// key goes at the end of the section's first block, a new section at the end
// of the file after an empty line.
std::string rewrite(const std::string *old, const std::string &s, const std::string &k, const std::string &v) {
    const std::string key_line = k + "=" + v + "\n";
    if (!old) return "[" + s + "]\n" + key_line;
    std::vector<std::string> lines = raw_lines(*old);
    std::string out;
    size_t i = 0;
    bool found = false;
    // Copies everything up to and including the section's header.
    while (i < lines.size() && !found) {
        found = exact_section(lines[i], s);
        out += lines[i++];
    }
    bool open_line = !out.empty() && !ends_line(out);
    // If the last line lacks its end, it gets one first: "A=1" becomes "A=1", an empty line, "[S]"
    // and "K=V".
    if (!found) return out + (open_line ? "\n" : "") + "\n[" + s + "]\n" + key_line;
    // Stops at the key itself, an empty line, the next section or the end of the file; the new
    // line goes in at that point. A copy of the key beyond an empty line is kept, but the new line
    // stands before it.
    while (i < lines.size() && !empty_line(lines[i]) && lines[i][0] != '[' && !exact_key(lines[i], k))
        out += lines[i++];
    // Needed when the section's last line is also the last of the file and has no line end; the
    // key would otherwise be glued to it.
    if (!ends_line(out)) out += "\n";
    out += key_line;
    // Drops the old line that the new one replaces.
    if (i < lines.size() && exact_key(lines[i], k)) i++;
    for (; i < lines.size(); i++) out += lines[i];
    return out;
}

// Writes bytes to path; every write and the close checked.
int write_whole(const char *path, const std::string &bytes) {
    FILE *out = sys()->open(path, "wb");
    if (!out) return 0;
    int ok = bytes.empty() || sys()->write(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // The close stands first so that the stream is closed even after a short write. Its result
    // matters because buffered bytes may reach the disk only now, and a full disk can show up
    // here.
    ok = sys()->close(out) == 0 && ok;
    return ok;
}

// Turns line breaks into blanks, so a value cannot add lines or sections of its own to the file.
std::string one_line(const char *text) {
    std::string s = text;
    for (char &c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

// Creates each leading part in turn: "/a/b" asks for "/a" and then "/a/b". Starting at 1 skips the
// root, and the first failure ends the walk.
int make_dirs(const std::string &path) {
    for (size_t i = 1; i <= path.size(); i++) {
        if (i < path.size() && path[i] != '/') continue;
        if (!sys()->make_dir(path.substr(0, i).c_str())) return 0;
    }
    return 1;
}

// $XDG_DATA_HOME when absolute, else $HOME/.local/share, without a trailing
// "/"; empty when neither can be had.
std::string data_home() {
    std::string folder;
    const char *xdg = getenv("XDG_DATA_HOME");
    const char *home = getenv("HOME");
    // A relative path in either variable is ignored, as if it were not set.
    if (xdg && xdg[0] == '/')
        folder = xdg;
    else if (home && home[0] == '/')
        folder = std::string(home) + "/.local/share";
    else
        return "";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace

const SETUP_FILES *setup_files() { return sys(); }
// A null table brings the real one back.
void setup_files_use(const SETUP_FILES *table) { g_files.store(table ? table : &kReal); }
const SETUP_FILES *setup_files_real() { return &kReal; }

void setup_ini_parse(const char *data, size_t size, SETUP_INI_TEXT *text) {
    text->lines.clear();
    std::string bytes(data, size);
    for (std::string &line : raw_lines(bytes)) {
        // Two passes remove a "\r\n" pair; a single "\n" takes one.
        for (int twice = 0; twice < 2 && ends_line(line); twice++) line.pop_back();
        text->lines.push_back(std::move(line));
    }
}

int setup_ini_load(const char *file, SETUP_INI_TEXT *text) {
    text->lines.clear();
    std::string bytes;
    if (!file || !read_whole(file, &bytes)) return 0;
    setup_ini_parse(bytes.data(), bytes.size(), text);
    return 1;
}

int setup_ini_find(const SETUP_INI_TEXT &text, const char *section, const char *key, std::string *out) {
    out->clear();
    if (!section || !key) return 0;
    size_t i = 0, n = text.lines.size(), key_size = strlen(key);
    while (i < n && !section_prefix(text.lines[i], section)) i++;
    // Steps past the header. When no section matched, i is already n, so the loop does not run and
    // the result is 0.
    for (i++; i < n; i++) {
        const std::string &line = text.lines[i];
        // Only the first matching section is searched; a later one of the same name is not
        // reached.
        if (!line.empty() && line[0] == '[') return 0;
        // The key is matched as a prefix and the first hit ends the search, so line order decides
        // between keys that share a beginning.
        if (!starts_with(line, key, key_size)) continue;
        // Skips the key and the one character after it: "Name=Foo" gives "Foo". An empty value
        // returns 0, the same as a missing key.
        if (line.size() > key_size + 1) out->assign(line, key_size + 1, std::string::npos);
        return static_cast<int>(out->size() > INT_MAX ? INT_MAX : out->size());
    }
    return 0;
}

int setup_ini_read_string(const char *section, const char *key, std::string *out, const char *file) {
    out->clear();
    SETUP_INI_TEXT text;
    if (!setup_ini_load(file, &text)) return 0;
    return setup_ini_find(text, section, key, out);
}

int setup_ini_find_int(const SETUP_INI_TEXT &text, const char *section, const char *key, int32_t *value) {
    std::string s;
    int result = setup_ini_find(text, section, key, &s);
    // Missing text reads as 0 and anything after the digits is ignored. strtoll saturates on
    // overflow, so the clamp still holds: 99999999999 becomes 2147483647.
    long long n = strtoll(s.c_str(), nullptr, 10);
    if (n > INT32_MAX) n = INT32_MAX;
    if (n < INT32_MIN) n = INT32_MIN;
    *value = static_cast<int32_t>(n);
    // This is the length of the value's text, not the number, so "0" returns 1 and callers can
    // tell it from a missing key.
    return result;
}

int setup_ini_read_int(const char *section, const char *key, int32_t *value, const char *file) {
    SETUP_INI_TEXT text;
    *value = 0;
    if (!setup_ini_load(file, &text)) return 0;
    return setup_ini_find_int(text, section, key, value);
}

int setup_ini_write_string(const char *section, const char *key, const char *value, const char *file) {
    if (!section || !key || !value || !file || !file[0]) return 0;
    const std::string target = file, backup = target + ".bak", temp = target + ".new";
    // A stale backup from an interrupted run must not bring old settings back.
    sys()->remove(backup.c_str());
    std::string old;
    bool have_old = setup_file_check(file, SETUP_FILE_DISK) != 0;
    // The old text must be both read and backed up before anything else is written; if either
    // fails, the settings file has not been touched.
    if (have_old && (!read_whole(file, &old) || !write_whole(backup.c_str(), old))) {
        sys()->remove(backup.c_str());
        return 0;
    }
    std::string text = rewrite(have_old ? &old : nullptr, one_line(section), one_line(key), one_line(value));
    // The new text is completed under a temporary name in the same folder and then renamed over
    // the target, so a failed write leaves the old file in place.
    int ok = write_whole(temp.c_str(), text) && sys()->rename(temp.c_str(), file) == 0;
    if (!ok) sys()->remove(temp.c_str());
    sys()->remove(backup.c_str());
    return ok;
}

int setup_ini_write_int(const char *section, const char *key, long value, const char *file) {
    char text[32];
    snprintf(text, sizeof text, "%ld", value);
    return setup_ini_write_string(section, key, text, file);
}

// The test is whether the file can be opened for reading. The result is the flag itself, or 0 when
// the disk bit is not asked for.
int setup_file_check(const char *name, int where) {
    if (!name || !(where & SETUP_FILE_DISK)) return 0;
    FILE *f = sys()->open(name, "rb");
    if (!f) return 0;
    sys()->close(f);
    return SETUP_FILE_DISK;
}

// Makes one folder name out of a product name: "A/B: C" becomes "A_B_ C". A null or empty name
// becomes "_".
std::string setup_clean_name(const char *name) {
    std::string clean = name ? name : "";
    bool only_dots = true;
    for (char &c : clean) {
        if (strchr("\"&'*/:?\\`", c)) c = '_';
        if (c != '.') only_dots = false;
    }
    if (clean.empty()) clean = "_";
    // Names such as "." and ".." would refer to the folder itself or its parent, so ".." becomes
    // "__".
    if (only_dots) clean.assign(clean.size(), '_');
    return clean;
}

int setup_user_folder(std::string *out, const char *name) {
    out->clear();
    std::string home = data_home();
    if (home.empty()) return 0;
    std::string folder = home + "/Tornvik/" + setup_clean_name(name);
    // The folders are created as a side effect; *out stays empty if that fails.
    if (!make_dirs(folder)) return 0;
    *out = folder + "/";
    return 1;
}

bool setup_valid_file_name(const char *name) {
    // Any ".." is refused, even inside a name such as "a..b".
    return name && name[0] && !strchr(name, '/') && !strchr(name, '\\') && !strstr(name, "..");
}

int setup_settings_path(std::string *out, const char *name, const char *ini_file) {
    out->clear();
    if (!setup_valid_file_name(ini_file)) return 0;
    const char *u3 = getenv("U3_APP_DATA_PATH");
    std::string folder;
    // This folder wins over the per-user one and is used as given, without being created here.
    if (u3 && u3[0]) {
        folder = u3;
        if (folder.back() != '/') folder += '/';
    } else if (!setup_user_folder(&folder, name)) {
        folder.clear();  // no home folder: the current folder, as the game does
    }
    *out = folder + ini_file;
    return 1;
}

int setup_write_test() {
    // The "x" mode fails if the file already exists, so a write.txt that was there before is
    // neither overwritten nor removed below.
    FILE *f = sys()->open("write.txt", "wx");
    if (!f) return 0;
    static const char kLine[] = "Write Persmissions";
    int ok = sys()->write(kLine, 1, sizeof kLine - 1, f) == sizeof kLine - 1;
    ok = sys()->close(f) == 0 && ok;
    sys()->remove("write.txt");
    return ok;
}
