/*
 * Puts a fake in place of the particle code's picture loader and reads back the message written to
 * the error file. While a FAKE_TEXTURES lives, texture loads reach it through g_fake, so only one
 * may exist at a time.
 */
#include "particles/particle_fixture.h"

#include "engine/core/jx_io.h"
#include "game/particles/particle.h"
#include "support/temp_dir.h"

namespace {
FAKE_TEXTURES *g_fake;

int fake_loader(uint32_t *texture, char *file_name, int) {
    // A refused name is not recorded and uses up no texture number.
    if (g_fake->refuse == file_name) {
        return 0;
    }
    *texture = kFirstFakeTexture + static_cast<uint32_t>(g_fake->loaded.size());
    g_fake->loaded.push_back(file_name);
    return 1;
}
}  // namespace

FAKE_TEXTURES::FAKE_TEXTURES() {
    g_fake = this;
    particle_fx_set_texture_loader(fake_loader);
}

FAKE_TEXTURES::~FAKE_TEXTURES() {
    particle_fx_set_texture_loader(nullptr);
    particle_fx_deinit();
    g_fake = nullptr;
}

void parse_fx(const std::string &text) { particle_fx_parse("fx.txt", text.data(), text.size()); }

namespace {
JX_IO_CONFIG g_io{0, nullptr, "kelmora.ini"};
}

FATAL_LOG::FATAL_LOG() : dir(new JX_TEMP_DIR(JX_TEMP_DIR_DEFAULT | JX_TEMP_DIR_CHDIR)) { jx_io_init(&g_io); }

FATAL_LOG::~FATAL_LOG() {
    jx_io_deinit();
    delete dir;
}

std::string FATAL_LOG::message() const {
    std::string text;
    if (!jx_test_read_file(dir->u3 + "/error.txt", &text)) {
        return "(no error.txt)";
    }
    // The second line break ends the rule: in "a\n--\nmsg\n" rule is 4 and the result is "msg".
    const size_t rule = text.find('\n', text.find('\n') + 1);
    return text.substr(rule + 1, text.find('\n', rule + 1) - rule - 1);
}
