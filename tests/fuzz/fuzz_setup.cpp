// libFuzzer entry for Vistrane's description reader: each input is read as
// "JXSetup.ini" is (from memory), then every text and value template it holds
// goes through the formatter the way the dialog and the settings writer use
// them. Nothing touches the current folder or any file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "setup/setup_desc.h"
#include "setup/setup_text.h"

namespace {

std::string entry(const char *stem, int i) {
    char name[32];
    snprintf(name, sizeof name, "%s_%02d", stem, i);
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    SETUP_INI_TEXT ini;
    setup_ini_parse(reinterpret_cast<const char *>(data), size, &ini);
    SETUP_DESC desc;
    std::string error;
    if (!setup_desc_parse(ini, &desc, &error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (desc.languages.empty() || !setup_valid_file_name(desc.ini_file.c_str())) std::abort();
    for (const SETUP_LANGUAGE &l : desc.languages) {
        for (int i = 0; i < SETUP_TEXT_COUNT; i++)
            setup_format_with(setup_text(&l, i), int64_t{1}, int64_t{2}, int64_t{3});
        setup_format_with(setup_message(&l, 4), "Section", "Key");
        setup_format_with(setup_message(&l, 5), "Section_01");
    }
    int32_t sections = setup_section_count(desc);
    if (sections < 0 || sections > SETUP_MAX_ENTRIES) std::abort();
    std::string section, key, templ;
    for (int s = 1; s <= sections; s++) {
        if (!setup_ini_find(desc.ini, "Application", entry("Section", s).c_str(), &section)) continue;
        int32_t keys = setup_key_count(desc, section.c_str());
        for (int k = 1; k <= keys; k++)
            if (setup_ini_find(desc.ini, section.c_str(), entry("Key", k).c_str(), &key) &&
                setup_ini_find(desc.ini, (section + "_hard").c_str(), key.c_str(), &templ))
                setup_format_with(templ.c_str(), int64_t{-1}, int64_t{0}, int64_t{1066}, int64_t{800});
    }
    return 0;
}
