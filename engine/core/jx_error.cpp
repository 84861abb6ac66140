// Error module: registry, last-error variables, alert boxes, fatal signals.
#include "engine/core/jx_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/core/jx_message.h"
#include "platform/plat_system.h"

int32_t g_error_code;
int32_t g_error_module;
char g_error_detail[JX_ERROR_DETAIL_SIZE];
int32_t g_error_show_all;

namespace {

constexpr const char *callstack_constant = "CallStack Disabled in this version";
constexpr const char *unknown_module_name = "unknown module";
constexpr const char *warning_file_name = "Warning.txt";

// The error module's own codes (its id is always 0).
constexpr int32_t error_module_id = 0;
constexpr int32_t error_too_many_modules = 0;
constexpr int32_t error_name_too_long = 1;

const char *const error_messages[] = {
    "Warning!  Too many modules in jx_error",
    "Warning!  Module name over 40 characters.  Tisk Tisk.",
    nullptr,
};

int remove_in_current_folder(const char *bare_name) { return std::remove(bare_name) == 0 ? 1 : 0; }

struct ERROR_STATE {
    JX_MODULE_CONFIG *config;
    int32_t count;
    char names[JX_ERROR_MAX_MODULES][JX_ERROR_NAME_MAX + 1];
    const char *const *tables[JX_ERROR_MAX_MODULES];
    JX_ERROR_FILE_REMOVER remover;  // NULL: remove_in_current_folder
    // Taken at init so that the signal handler calls nothing but write(2).
    void (*signal_write)(const char *text);
};

ERROR_STATE state;

// The signal handler may only do async-signal-safe work: a message box could
// deadlock on the heap lock or the display that the faulting thread holds.
// SA_RESETHAND has put the default action back, so once this returns the
// faulting instruction runs again and the default action ends the process.
void on_fatal_signal(int signal_number) {
    const char *caption = nullptr;
    switch (signal_number) {
        case 4: caption = "Illegal operation"; break;
        case 8: caption = "Division by zero"; break;
        case 11: caption = "Memory Access Violation"; break;
        default: return;
    }
    void (*write_text)(const char *) = state.signal_write;
    if (write_text == nullptr) return;
    write_text(caption);
    write_text(": ");
    write_text(jx_callstack_text("Signal Handler", "jx_error", 0));
    write_text("\n");
}

// The table's length: every message table ends with NULL.
int32_t table_length(const char *const *table) {
    int32_t n = 0;
    if (table != nullptr)
        while (table[n] != nullptr) ++n;
    return n;
}

// Formats into a fixed buffer; a longer result is cut (always terminated).
__attribute__((format(printf, 3, 4))) void format_cut(char *buffer, size_t size, const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, size, format, args);
    va_end(args);
}

void show_pair(const char *text) { jx_dsp_message(text, "Alert", MB_ICONEXCLAMATION); }

}  // namespace

int jx_error_init(JX_MODULE_CONFIG *config) {
    const JX_PLAT_SYSTEM *system = jx_plat_system();
    state.signal_write = system->write_stderr;
    system->signals_install(on_fatal_signal);

    if (config != nullptr && config->debug != 0) {
        JX_ERROR_FILE_REMOVER remover = state.remover ? state.remover : remove_in_current_folder;
        remover(warning_file_name);
    }

    std::memset(state.names, 0, sizeof state.names);
    std::memset(state.tables, 0, sizeof state.tables);
    state.count = 0;
    state.config = config;
    g_error_detail[0] = '\0';
    jx_message_bind_main_thread();

    jx_error_add_module("Error", error_messages);
    return 1;
}

int jx_error_deinit() { return 1; }

int jx_error_add_module(const char *name, const char *const *messages) {
    if (name == nullptr) name = "";
    // A module started again (the file layer after a restart) keeps its
    // number, so that restarts never fill the registry.
    for (int32_t id = 0; id < state.count; ++id) {
        if (std::strncmp(state.names[id], name, JX_ERROR_NAME_MAX) == 0 &&
            std::strlen(name) <= static_cast<size_t>(JX_ERROR_NAME_MAX)) {
            state.tables[id] = messages;
            return id;
        }
    }
    if (state.count >= JX_ERROR_MAX_MODULES) {
        jx_error_raise(state.config, error_module_id, error_too_many_modules);
        return -1;
    }
    if (std::strlen(name) > static_cast<size_t>(JX_ERROR_NAME_MAX))
        jx_error_raise(state.config, error_module_id, error_name_too_long);

    const int32_t id = state.count;
    std::snprintf(state.names[id], sizeof state.names[id], "%.*s", JX_ERROR_NAME_MAX, name);
    state.tables[id] = messages;
    state.count = id + 1;
    return id;
}

const char *jx_error_module_name(int32_t module) {
    if (module < 0 || module >= state.count) return unknown_module_name;
    return state.names[module];
}

void jx_error_detail() {
    const char *module_name = jx_error_module_name(g_error_module);
    const char *const *table =
        (g_error_module >= 0 && g_error_module < state.count) ? state.tables[g_error_module] : nullptr;

    char unknown_code[32];
    const char *message;
    if (g_error_code >= 0 && g_error_code < table_length(table)) {
        message = table[g_error_code];
    } else {
        std::snprintf(unknown_code, sizeof unknown_code, "(error %d)", static_cast<int>(g_error_code));
        message = unknown_code;
    }

    char text[JX_ERROR_DETAIL_SIZE];
    format_cut(text, sizeof text, "In module %s \n\n %s\n\n%s", module_name, message, g_error_detail);
    show_pair(text);
    g_error_detail[0] = '\0';
    jx_dsp_message(jx_callstack_text("jx_error_detail", "jx_error", 240), "", MB_OK);
}

void jx_error(const char *text) {
    show_pair(text != nullptr ? text : "");
    jx_dsp_message(jx_callstack_text("jx_error", "jx_error", 169), "", MB_OK);
}

const char *jx_callstack_text(const char *, const char *, int) { return callstack_constant; }

void jx_error_raise(const JX_MODULE_CONFIG *config, int32_t module, int32_t code) {
    g_error_code = code;
    g_error_module = module;
    if ((config != nullptr && config->debug != 0) || g_error_show_all != 0) jx_error_detail();
}

void jx_error_register(JX_ERROR_MODULE *module, JX_MODULE_CONFIG *config, const char *name,
                       const char *const *messages) {
    module->config = config;
    module->id = jx_error_add_module(name, messages);
    module->registered = true;
}

int jx_error_raise_for(const JX_ERROR_MODULE *module, int32_t code) {
    jx_error_raise(module->config, module->registered ? module->id : -1, code);
    return 0;
}

void jx_error_set_detail(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(g_error_detail, sizeof g_error_detail, format, args);
    va_end(args);
}

JX_ERROR_FILE_REMOVER jx_error_set_file_remover(JX_ERROR_FILE_REMOVER remover) {
    JX_ERROR_FILE_REMOVER previous = state.remover ? state.remover : remove_in_current_folder;
    state.remover = remover;
    return previous;
}
