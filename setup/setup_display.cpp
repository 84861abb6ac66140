// The mode list, the viewport and the OpenGL check's decisions.
#include "setup/setup_display.h"

#include <cstdio>
#include <cstring>

#include "setup/setup_desc.h"

namespace {

// The 32-bit float nearest to 4/3.
constexpr float kFourThirds = 1.3333334f;

// Refresh rate and flags are left out on purpose of the comparison: 1024x768x32 at 60 Hz and at 75
// Hz count as one mode.
bool same_mode(const SETUP_MODE &a, const SETUP_MODE &b) {
    return a.width == b.width && a.height == b.height && a.bpp == b.bpp;
}

}  // namespace

void setup_modes_build(const SETUP_MODE_SOURCE *source, const SETUP_DESC &desc, std::vector<SETUP_MODE> *modes,
                       int *current) {
    modes->clear();
    SETUP_MODE desktop{};
    if (!source->desktop(&desktop))
        desktop = SETUP_MODE{static_cast<uint32_t>(desc.min_width), static_cast<uint32_t>(desc.min_height),
                             static_cast<int16_t>(desc.min_bpp), 0, 0};
    SETUP_MODE m{};
    // A system that never says "no more" cannot keep the list growing for ever.
    for (int32_t i = 0; i < 100000 && source->get(i, &m); i++) {
        // The sizes are widened to 64 bits because comparing uint32_t with int32_t directly would
        // turn a minimum of -1 into 4294967295 and reject nearly every mode.
        if (m.bpp < desc.min_bpp || static_cast<int64_t>(m.width) < desc.min_width ||
            static_cast<int64_t>(m.height) < desc.min_height)
            continue;
        bool listed = false;
        for (const SETUP_MODE &l : *modes) listed = listed || same_mode(l, m);
        // The first of several equal modes is kept, along with its refresh rate.
        if (!listed) modes->push_back(m);
    }
    *current = modes->empty() ? -1 : 0;
    // The search runs over the filtered list, so a desktop mode below the minimums is not found
    // and the first entry stays current.
    for (size_t i = 0; i < modes->size(); i++)
        if (same_mode((*modes)[i], desktop)) {
            *current = static_cast<int>(i);
            break;
        }
}

std::string setup_mode_label(const SETUP_MODE &mode) {
    char text[64];
    snprintf(text, sizeof text, "%u x %u x %d", mode.width, mode.height, mode.bpp);
    return text;
}

SETUP_VIEWPORT setup_viewport(uint32_t width, uint32_t height) {
    // Keeps the division below away from a zero height.
    if (width == 0 || height == 0) return SETUP_VIEWPORT{0, 0, 0, 0};
    float w = static_cast<float>(width), h = static_cast<float>(height);
    float ratio = w / h;
    float view_w, view_h;
    // A mode wider than 4:3 keeps its full height: 1920x1080 gives a 1440x1080 picture at x 240.
    // Otherwise the width is kept: 1280x1024 gives 1280x960 at y 32.
    if (ratio > kFourThirds) {
        view_h = h;
        view_w = view_h * kFourThirds;
    } else {
        view_w = w;
        view_h = view_w / kFourThirds;
    }
    int32_t vw = static_cast<int32_t>(view_w), vh = static_cast<int32_t>(view_h);
    int32_t x = (static_cast<int32_t>(width) - vw) / 2, y = (static_cast<int32_t>(height) - vh) / 2;
    return SETUP_VIEWPORT{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(vw),
                          static_cast<int16_t>(vh)};
}

bool setup_gl_has_word(const std::string &list, const char *word) {
    size_t n = strlen(word);
    if (n == 0) return false;
    // A hit inside a longer word does not end the search: in "GL_EXT_vertex_array_bgra
    // GL_EXT_vertex_array" the first hit fails the end test and the second one passes.
    for (size_t at = list.find(word); at != std::string::npos; at = list.find(word, at + 1)) {
        bool starts = at == 0 || list[at - 1] == ' ';
        bool ends = at + n == list.size() || list[at + n] == ' ';
        if (starts && ends) return true;
    }
    return false;
}

// The names are matched with case and anywhere in the string, since a renderer string may carry
// more text around them.
bool setup_gl_is_generic(const std::string &renderer) {
    for (const char *name : {"Generic", "llvmpipe", "softpipe", "swrast"})
        if (renderer.find(name) != std::string::npos) return true;
    return false;
}

SETUP_GL_VERDICT setup_gl_decide(const SETUP_GL_INFO &info, bool requires_vertex_array) {
    SETUP_GL_VERDICT v{SETUP_GL_PASS, false};
    // Without a context there are no strings to judge, so the software warning stays off here.
    if (!info.loaded || !info.context) {
        v.result = SETUP_GL_NO_LIBRARY;
        return v;
    }
    // The warning is independent of the result: a software renderer can still pass, and a failed
    // extension check can carry the warning too.
    v.generic_warning = setup_gl_is_generic(info.renderer);
    if (requires_vertex_array && !setup_gl_has_word(info.extensions, "GL_EXT_vertex_array"))
        v.result = SETUP_GL_NO_VERTEX_ARRAY;
    return v;
}
