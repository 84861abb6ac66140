// libFuzzer entry for the data pack: each input becomes "resource.dat" of the
// private folder, the file layer starts with it as its pack, and every entry
// the table lists is opened and read to its end by both of its names, in
// blocks and byte by byte at the start.
#include <cstddef>
#include <cstdint>

#include "engine/core/jx_io.h"
#include "fuzz/fuzz_support.h"

namespace {

JX_IO_CONFIG g_config = {0, "resource.dat", nullptr};

void read_entry(const char *name) {
    if (!name || !name[0]) return;
    JX_FILE *f = jx_io_fopen(name, "rb");
    if (!f) return;
    uint8_t buffer[512];
    for (int i = 0; i < 8 && jx_io_fgetc(f) >= 0; ++i) {}
    while (jx_io_fread(buffer, 1, sizeof buffer, f) > 0) {}
    char line[64];
    jx_io_fseek(f, 0, SEEK_SET);
    while (jx_io_fgets(line, sizeof line, f)) {}
    jx_io_fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!jx_fuzz_ready() || !jx_fuzz_write("resource.dat", data, size)) return 0;
    jx_io_deinit();
    if (jx_io_init(&g_config)) {
        const JX_IO_PACK_ENTRY *table = jx_io_pack_table();
        for (uint32_t i = 0; table && i < jx_io_pack_count(); ++i) {
            read_entry(table[i].name1);
            read_entry(table[i].name2);
        }
    }
    jx_io_deinit();
    return 0;
}
