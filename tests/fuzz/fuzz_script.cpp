// libFuzzer target: the headless driver's script reader. A script that reads
// writes back to text that reads to the same steps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/headless/headless_play.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    HEADLESS_SCRIPT script;
    if (Headless_Script_Parse(text, &script) != 1) {
        return 0;
    }
    HEADLESS_SCRIPT again;
    if (Headless_Script_Parse(Headless_Script_Format(script), &again) != 1 || again != script) {
        std::abort();
    }
    return 0;
}
