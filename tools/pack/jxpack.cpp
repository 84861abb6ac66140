// jxpack: the data pack tool.
//
// A pack is the entries' data, then a table of contents, then a 13-byte
// trailer, all little-endian:
//   data     each entry's bytes XORed with the entry's XOR byte
//   table    per entry: name NUL, second name NUL, u32 offset, u32 size,
//            u32 0, u8 XOR byte; every table byte XORed with the table XOR byte
//   trailer  u32 0xBABEFACE, u32 table offset, u32 entry count, u8 table XOR
// Names are paths relative to the packed folder, upper case, with "\" between
// folders ("LEVEL\LEVEL1.MAP"); the second name repeats the first. Entries are
// sorted by name and every XOR byte is derived from the names, so the same
// tree always gives the same bytes. tests/files/pack_writer.py writes the same
// format independently.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// RECORD is the fixed part of a table entry after its two names: three u32 and the XOR byte.
// TRAILER has the same size but a separate layout, so a change to one must not be carried over to
// the other.
constexpr uint32_t MAGIC = 0xBABEFACEu;
constexpr size_t TRAILER = 13, RECORD = 13;

const char USAGE[] =
    "usage:\n"
    "  jxpack create OUT.dat DIR [PATH...]   pack DIR (or only the files and folders\n"
    "                                        PATH..., relative to DIR) into OUT.dat\n"
    "  jxpack list PACK                      print each entry as NAME<TAB>SIZE\n"
    "  jxpack extract PACK NAME OUT          write entry NAME (any case, \\ or /) to OUT\n"
    "  jxpack --help                         this text\n"
    "Entry names are the paths relative to DIR, upper case, with \\ between folders.\n"
    "The output depends only on the names and bytes of the files. Exit status 0 on\n"
    "success, 1 on any error (with a message on standard error), 2 for bad usage.\n";

// One file on its way into a pack. The offset, data and key stay empty until create lays out the
// data in name order.
struct ENTRY {
    std::string name;
    fs::path path;
    std::vector<uint8_t> data;
    uint32_t offset;
    uint8_t key;
};

// The 32-bit FNV-1a hash, wrapping modulo 2^32. The loop variable is unsigned so that name bytes
// above 127 are not sign-extended, which would change the hash and with it the XOR bytes.
uint32_t fnv1a(const std::string &text, uint32_t h = 2166136261u) {
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

// XORs the four bytes of the hash into one: 0x01020304 gives 0x04. A result of 0, as from
// 0x01010101, is replaced by if_zero, because XOR with 0 would leave the bytes unchanged.
uint8_t fold(uint32_t h, uint8_t if_zero) {
    uint8_t b = (uint8_t)(h ^ (h >> 8) ^ (h >> 16) ^ (h >> 24));
    return b ? b : if_zero;
}

// Changes ASCII letters only, so the result does not depend on the locale and other bytes pass
// through.
std::string upper(std::string s) {
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    return s;
}

// Joins the path's parts itself, so the separator is "\" on every host: level/level1.map becomes
// LEVEL\LEVEL1.MAP.
std::string entry_name(const fs::path &relative) {
    std::string name;
    for (const fs::path &part : relative) {
        if (!name.empty()) name += '\\';
        name += part.string();
    }
    return upper(name);
}

void put_u32(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back((uint8_t)(v >> (8 * i)));
}

uint32_t get_u32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Returns 1 so that callers can write "return fail(...)"; that value travels up to become the exit
// status.
int fail(const std::string &text) {
    fprintf(stderr, "jxpack: %s\n", text.c_str());
    return 1;
}

bool read_file(const fs::path &path, std::vector<uint8_t> &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Closing before the test makes a failure of the final flush count as well.
bool write_file(const fs::path &path, const std::vector<uint8_t> &data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data.data()), (std::streamsize)data.size());
    out.close();
    return !out.fail();
}

// Builds the whole pack in memory and writes it as the last step, so an error before that leaves
// an existing output file untouched.
int create(const fs::path &out_path, const fs::path &root, const std::vector<std::string> &paths) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return fail("not a folder: " + root.string());
    // The output may not exist yet, which weakly_canonical allows. The path is compared with each
    // input below, so that an earlier pack lying inside DIR is not packed into the new one.
    fs::path out_abs = fs::weakly_canonical(out_path, ec);
    std::vector<fs::path> files;
    auto add_tree = [&](const fs::path &top) {
        for (auto it = fs::recursive_directory_iterator(top, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_regular_file()) files.push_back(it->path());
    };
    if (paths.empty()) add_tree(root);
    // A file reached twice, for example through its folder and by its own path, is listed twice
    // here and then stopped by the duplicate check below.
    for (const std::string &p : paths) {
        fs::path full = root / p;
        if (fs::is_directory(full, ec))
            add_tree(full);
        else if (fs::is_regular_file(full, ec))
            files.push_back(full);
        else
            return fail("not found: " + full.string());
    }
    if (ec) return fail("cannot read the folder " + root.string() + ": " + ec.message());
    std::vector<ENTRY> entries;
    for (const fs::path &f : files) {
        if (fs::weakly_canonical(f, ec) == out_abs) continue;
        entries.push_back({entry_name(fs::relative(f, root)), f, {}, 0, 0});
    }
    if (entries.empty()) return fail("nothing to pack in " + root.string());
    // Sorting removes the dependence on the order in which the file system lists files, and puts
    // equal names side by side, so the check that follows need only compare neighbours.
    std::sort(entries.begin(), entries.end(), [](const ENTRY &a, const ENTRY &b) { return a.name < b.name; });
    for (size_t i = 1; i < entries.size(); i++)
        if (entries[i].name == entries[i - 1].name)
            return fail("two files have the name " + entries[i].name + " (names ignore case)");

    std::vector<uint8_t> pack;
    std::string all_names;
    for (ENTRY &e : entries) {
        if (!read_file(e.path, e.data)) return fail("cannot read " + e.path.string());
        // Offsets and sizes are stored as u32, so the limit is tested before the casts.
        if (pack.size() + e.data.size() > UINT32_MAX) return fail("the pack would pass 4 GB");
        e.offset = (uint32_t)pack.size();
        e.key = fold(fnv1a(e.name), 0x5A);
        for (uint8_t b : e.data) pack.push_back(b ^ e.key);
        // The NUL keeps names apart in the hash: "AB", "C" and "A", "BC" would otherwise give the
        // same text.
        all_names += e.name;
        all_names += '\0';
    }
    std::vector<uint8_t> table;
    for (const ENTRY &e : entries) {
        for (int copy = 0; copy < 2; copy++) {
            table.insert(table.end(), e.name.begin(), e.name.end());
            table.push_back(0);
        }
        put_u32(table, e.offset);
        put_u32(table, (uint32_t)e.data.size());
        put_u32(table, 0);
        table.push_back(e.key);
    }
    uint8_t table_key = fold(fnv1a(all_names), 0xA5);
    // Tested again because the table and trailer come on top of the data; table_offset is then
    // known to fit.
    if (pack.size() + table.size() + TRAILER > UINT32_MAX) return fail("the pack would pass 4 GB");
    uint32_t table_offset = (uint32_t)pack.size();
    for (uint8_t b : table) pack.push_back(b ^ table_key);
    // The trailer is not XORed: a reader needs its magic, offset and key before it can decode the
    // table.
    put_u32(pack, MAGIC);
    put_u32(pack, table_offset);
    put_u32(pack, (uint32_t)entries.size());
    pack.push_back(table_key);
    if (!write_file(out_path, pack)) return fail("cannot write " + out_path.string());
    return 0;
}

// Reads a pack's table with every bound checked; 1, or 0 with a message.
struct PACK_ENTRY {
    std::string name1, name2;
    uint32_t offset, size;
    uint8_t key;
};

// Returns 0 on success and 1 after a message, so callers treat nonzero as failure. The pack keeps
// its data still XORed, and the entries refer to it by offset.
int read_pack(const fs::path &path, std::vector<uint8_t> &pack, std::vector<PACK_ENTRY> &entries) {
    if (!read_file(path, pack)) return fail("cannot read " + path.string());
    if (pack.size() < TRAILER) return fail("not a pack (too short): " + path.string());
    const uint8_t *t = pack.data() + pack.size() - TRAILER;
    uint64_t table_end = pack.size() - TRAILER;
    uint32_t table_offset = get_u32(t + 4), count = get_u32(t + 8);
    uint8_t key = t[12];
    if (get_u32(t) != MAGIC || table_offset >= table_end) return fail("not a pack: " + path.string());
    std::vector<uint8_t> table(pack.begin() + table_offset, pack.begin() + (long)table_end);
    for (uint8_t &b : table) b ^= key;
    // An entry takes at least 15 bytes, two NULs and a RECORD, so a 30-byte table can hold no more
    // than 2. This bounds the loop before it starts.
    if (count > table.size() / (2 + RECORD)) return fail("bad entry count in " + path.string());
    size_t pos = 0;
    for (uint32_t i = 0; i < count; i++) {
        PACK_ENTRY e{};
        // Each name must end inside the table. pos moves past the NUL and may equal the table's
        // size, but never exceeds it, so the subtraction below cannot wrap.
        for (std::string *name : {&e.name1, &e.name2}) {
            auto end = std::find(table.begin() + (long)pos, table.end(), 0);
            if (end == table.end()) return fail("bad table in " + path.string());
            name->assign(table.begin() + (long)pos, end);
            pos = (size_t)(end - table.begin()) + 1;
        }
        if (table.size() - pos < RECORD) return fail("bad table in " + path.string());
        e.offset = get_u32(&table[pos]);
        e.size = get_u32(&table[pos + 4]);
        e.key = table[pos + 12];
        pos += RECORD;
        // The sum is taken in 64 bits: offset 0xFFFFFFFF with size 2 would wrap to 1 in 32 bits
        // and pass. Data must end at or before the table.
        if ((uint64_t)e.offset + e.size > table_offset) return fail("bad entry in " + path.string());
        entries.push_back(e);
    }
    return 0;
}

int list(const fs::path &path) {
    std::vector<uint8_t> pack;
    std::vector<PACK_ENTRY> entries;
    if (read_pack(path, pack, entries)) return 1;
    for (const PACK_ENTRY &e : entries) printf("%s\t%u\n", e.name1.c_str(), e.size);
    return 0;
}

// Both sides are folded to upper case, so packs with lower-case names can be searched too. Either
// stored name may match, and the first matching entry wins.
int extract(const fs::path &path, std::string name, const fs::path &out) {
    std::vector<uint8_t> pack;
    std::vector<PACK_ENTRY> entries;
    if (read_pack(path, pack, entries)) return 1;
    std::replace(name.begin(), name.end(), '/', '\\');
    name = upper(name);
    for (const PACK_ENTRY &e : entries) {
        if (upper(e.name1) != name && upper(e.name2) != name) continue;
        // read_pack has already checked this range. The copy is decoded with the same XOR that
        // encoded it.
        std::vector<uint8_t> data(pack.begin() + e.offset, pack.begin() + e.offset + e.size);
        for (uint8_t &b : data) b ^= e.key;
        if (!write_file(out, data)) return fail("cannot write " + out.string());
        return 0;
    }
    return fail("no entry " + name + " in " + path.string());
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help that was asked for goes to standard output with status 0; a call without arguments
    // prints the same text to standard error with status 2.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        fputs(USAGE, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    const std::string &cmd = args[0];
    if (cmd == "create" && args.size() >= 3)
        return create(args[1], args[2], std::vector<std::string>(args.begin() + 3, args.end()));
    if (cmd == "list" && args.size() == 2) return list(args[1]);
    if (cmd == "extract" && args.size() == 4) return extract(args[1], args[2], args[3]);
    fputs(USAGE, stderr);
    return 2;
}
