// Vistrane's flow and the dialog's decisions.
#include "setup/setup_program.h"

#include <cstdio>
#include <cstring>

#include "setup/setup_text.h"

namespace {

// Indices count from 0 while the entries count from 1: 4 is Message_05 and 6 is Message_07.
constexpr int kMsgKeyMissing = 4, kMsgSectionMissing = 5, kMsgWritten = 6, kMsgCaption = 7, kMsgNotConfirmed = 8,
              kMsgNoVertexArray = 11, kMsgNoLibrary = 12, kMsgGeneric = 13;
constexpr int kTextOptimal = 6;

// Numbers are padded to two digits, not cut to them: entry("Key", 3) gives "Key_03" and
// entry("Key", 100) gives "Key_100".
std::string entry(const char *stem, int i) {
    char name[32];
    snprintf(name, sizeof name, "%s_%02d", stem, i);
    return name;
}

// The result points into state.desc.languages, so it holds only while that list stays unchanged;
// an index outside the list gives nullptr, which goes on to setup_text and setup_message.
const SETUP_LANGUAGE *shown(const SETUP_STATE &state) {
    const auto &l = state.desc.languages;
    return state.language_index >= 0 && static_cast<size_t>(state.language_index) < l.size()
               ? &l[static_cast<size_t>(state.language_index)]
               : nullptr;
}

void box(const SETUP_STATE &state, SETUP_BOX kind, const char *caption, const std::string &text) {
    state.host->message(kind, caption, text.c_str());
}

// The value written for key K from its template T.
std::string value_of(const SETUP_STATE &state, const std::string &key, const char *templ) {
    // Needs current_mode >= 0, which write_section ensures through needs_mode before it calls. A
    // template may use fewer values than it is given: "%dx%d" with 1024, 768 and 32 gives
    // "1024x768".
    if (key == "Resolution") {
        const SETUP_MODE &m = state.modes[static_cast<size_t>(state.current_mode)];
        return setup_format_with(templ, int64_t{m.width}, int64_t{m.height}, int64_t{m.bpp});
    }
    if (key == "WindowPosition" || key == "FullPosition") {
        const SETUP_VIEWPORT &v = state.viewport;
        return setup_format_with(templ, int64_t{v.x}, int64_t{v.y}, int64_t{v.width}, int64_t{v.height});
    }
    if (key == "FixTextureCoordinates") return setup_format_with(templ, int64_t{state.fix_texture_coordinates});
    // Any other key takes its template as it stands, without the formatter, so a "%%" in it stays
    // two characters.
    return templ;
}

// Keys that need a mode; with an empty mode list they are left out, so that
// the game keeps its own defaults.
bool needs_mode(const std::string &key) {
    return key == "Resolution" || key == "WindowPosition" || key == "FullPosition";
}

// The keys of one settings section; the number of failed writes.
int write_section(SETUP_STATE *state, const std::string &section) {
    const SETUP_INI_TEXT &ini = state->desc.ini;
    const char *file = state->settings_path.c_str();
    const std::string hard = section + "_hard";
    int failed = 0;
    int32_t keys = setup_key_count(state->desc, section.c_str());
    for (int k = 1; k <= keys; k++) {
        std::string key_entry = entry("Key", k), key, templ;
        // The box names the entry that is missing: first Key_NN in the section itself, then, once
        // that gave a key name, that key in the "_hard" section, which holds the templates.
        const char *missing_section = section.c_str(), *missing_key = key_entry.c_str();
        bool have_key = setup_ini_find(ini, section.c_str(), key_entry.c_str(), &key) > 0;
        if (have_key) {
            missing_section = hard.c_str();
            missing_key = key.c_str();
        }
        // The second lookup needs the key name from the first. Both results are lengths, so an
        // empty name or template counts as missing, and nothing is written for it.
        if (!have_key || !setup_ini_find(ini, hard.c_str(), key.c_str(), &templ)) {
            box(*state, SETUP_BOX_PLAIN, "",
                setup_format_with(setup_state_message(*state, kMsgKeyMissing), missing_section, missing_key));
            // A missing entry is shown but not counted in failed, so it alone does not change the
            // exit status.
            continue;
        }
        if (needs_mode(key) && state->current_mode < 0) continue;
        std::string value = value_of(*state, key, templ.c_str());
        failed += !setup_ini_write_string(section.c_str(), key.c_str(), value.c_str(), file);
    }
    // Runs once for each section found, with the same number each time; when no section is found,
    // Language is not written.
    failed += !setup_ini_write_int("Application", "Language", state->language_number, file);
    return failed;
}

}  // namespace

std::vector<SETUP_LANGUAGE_ITEM> setup_language_items(const SETUP_STATE &state) {
    std::vector<SETUP_LANGUAGE_ITEM> items;
    for (const SETUP_LANGUAGE &l : state.desc.languages) {
        if (!l.included) continue;
        // A default language that is not included was dropped above, so without MultiLanguages the
        // list can be empty.
        if (!state.desc.multi_languages && l.number != state.desc.default_language) continue;
        items.push_back(SETUP_LANGUAGE_ITEM{l.name, l.number});
    }
    return items;
}

void setup_choose_language(SETUP_STATE *state, int32_t number) {
    // The number is kept as given even when setup_language_index falls back to another record:
    // texts then come from that record while the settings get this number.
    state->language_number = number;
    state->language_index = setup_language_index(state->desc, number);
}

std::string setup_dialog_text(const SETUP_STATE &state, int index) {
    const char *text = setup_text(shown(state), index);
    if (index != kTextOptimal) return text;
    const SETUP_DESC &d = state.desc;
    return setup_format_with(text, int64_t{d.opt_width}, int64_t{d.opt_height}, int64_t{d.opt_bpp});
}

const char *setup_state_message(const SETUP_STATE &state, int index) { return setup_message(shown(state), index); }

void setup_choose_mode(SETUP_STATE *state, int index) {
    // With an empty mode list the index is -1, and the viewport already in state stays.
    if (index < 0 || static_cast<size_t>(index) >= state->modes.size()) return;
    state->current_mode = index;
    const SETUP_MODE &m = state->modes[static_cast<size_t>(index)];
    state->viewport = setup_viewport(m.width, m.height);
}

bool setup_gl_check(SETUP_STATE *state) {
    SETUP_GL_INFO info;
    state->host->probe->probe(&info);
    SETUP_GL_VERDICT v = setup_gl_decide(info, state->desc.requires_vertex_array != 0);
    if (v.result == SETUP_GL_NO_LIBRARY) {
        box(*state, SETUP_BOX_ERROR, "", setup_state_message(*state, kMsgNoLibrary));
        return false;
    }
    if (v.generic_warning) box(*state, SETUP_BOX_WARNING, "", setup_state_message(*state, kMsgGeneric));
    if (v.result == SETUP_GL_NO_VERTEX_ARRAY) {
        box(*state, SETUP_BOX_ERROR, "", setup_state_message(*state, kMsgNoVertexArray));
        return false;
    }
    return true;
}

bool setup_dialog_command(SETUP_STATE *state, SETUP_COMMAND command) {
    if (state->ended) return true;
    if (command == SETUP_COMMAND_CLOSE && state->check_failed) {
        state->ended = true;
        return true;
    }
    // Each Ok runs the check afresh, so a pass after an earlier failure clears check_failed and
    // confirms.
    state->check_failed = !setup_gl_check(state);
    if (!state->check_failed) {
        state->confirmed = true;
        state->ended = true;
    } else if (command == SETUP_COMMAND_CLOSE) {
        // The check fails: closing is the way out, without confirmation.
        state->ended = true;
    }
    return state->ended;
}

int setup_write_settings(SETUP_STATE *state) {
    const SETUP_INI_TEXT &ini = state->desc.ini;
    int failed = 0;
    int32_t sections = setup_section_count(state->desc);
    for (int s = 1; s <= sections; s++) {
        std::string name_entry = entry("Section", s), section;
        if (!setup_ini_find(ini, "Application", name_entry.c_str(), &section)) {
            box(*state, SETUP_BOX_PLAIN, "",
                setup_format_with(setup_state_message(*state, kMsgSectionMissing), name_entry.c_str()));
            continue;
        }
        failed += write_section(state, section);
    }
    if (failed)
        box(*state, SETUP_BOX_ERROR, setup_state_message(*state, kMsgCaption),
            "Vistrane could not write the settings file " + state->settings_path +
                ": the game keeps its earlier settings.");
    else
        box(*state, SETUP_BOX_PLAIN, setup_state_message(*state, kMsgCaption),
            setup_state_message(*state, kMsgWritten));
    return failed;
}

int setup_program_run(const SETUP_HOST *host) {
    setup_write_test();
    SETUP_STATE state{};
    state.host = host;
    SETUP_INI_TEXT ini;
    // Until the description is parsed there are no language records, so this text and the next are
    // fixed English.
    if (!setup_ini_load(SETUP_DESC_FILE, &ini)) {
        host->message(SETUP_BOX_PLAIN, "", "Can't find a required file: JXSetup.ini\nVistrane Aborted");
        return 1;
    }
    std::string error;
    if (!setup_desc_parse(ini, &state.desc, &error)) {
        host->message(SETUP_BOX_PLAIN, "", (error + "\nVistrane Aborted").c_str());
        return 1;
    }
    setup_settings_path(&state.settings_path, state.desc.name.c_str(), state.desc.ini_file.c_str());
    setup_modes_build(host->modes, state.desc, &state.modes, &state.current_mode);
    // Must come before setup_choose_mode, which replaces it when there is a mode and otherwise
    // leaves 0, 0, 640, 480.
    state.viewport = SETUP_VIEWPORT{0, 0, 640, 480};
    setup_choose_mode(&state, state.current_mode);
    setup_choose_language(&state, state.desc.default_language);
    if (!host->run_dialog(&state)) return 1;
    if (!state.confirmed) {
        host->message(SETUP_BOX_PLAIN, "", setup_state_message(state, kMsgNotConfirmed));
        return 0;
    }
    // The count is reduced to 1 because an exit status keeps only its low eight bits: 256 failures
    // would read as 0.
    return setup_write_settings(&state) ? 1 : 0;
}
