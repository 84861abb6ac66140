// The dialog "OPENGLSETUP" and the message boxes on GTK 3. Every decision is
// the core's (setup_program.cpp); this file only shows and forwards.
#include "setup/setup_window.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The dialog's controls that change with the language.
struct DIALOG {
    // Belongs to the caller of setup_window_run_dialog; the handlers change it in place, so it has
    // to live until the loop has ended.
    SETUP_STATE *state;
    GtkWidget *window;
    GtkWidget *texts[SETUP_TEXT_COUNT];  // Text_10 is the Ok button, Text_11 the check box
    GtkWidget *languages, *modes, *check;
    // GTK emits "changed" for a selection made by code just as for one made by the player.
    // on_language and on_mode return at once while this is set.
    bool filling;  // the lists are being filled: their signals are ours
};

// False until setup_window_init succeeds; the message box and the dialog both test it before their
// first GTK call.
bool g_gtk_ready = false;
// Points at a local of setup_window_run_dialog, so it may be non-null only while that function is
// building or running the dialog.
DIALOG *g_dialog = nullptr;  // the open dialog, owner of the error boxes

// A Windows "&" mnemonic in GTK's form ("_"); "&&" is a plain "&".
std::string mnemonic(const std::string &text) {
    // Literal underscores are doubled because GTK would read a single one as a mnemonic mark. "&Ok
    // && a_b" becomes "_Ok & a__b".
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        // The pair has to be tested before the single "&", and the extra i++ swallows its second
        // half: "&&&x" gives "&_x", not three marks.
        if (c == '&' && i + 1 < text.size() && text[i + 1] == '&')
            out += '&', i++;
        else if (c == '&')
            out += '_';
        else if (c == '_')
            out += "__";
        else
            out += c;
    }
    return out;
}

// GTK shows UTF-8 only: anything else is taken as Latin-1.
std::string utf8(const std::string &text) {
    // Text that is valid already, plain ASCII included, goes back unchanged, so converting twice
    // does no harm.
    if (g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr)) return text;
    // Each Latin-1 byte is one code point: 0xE9 becomes the two bytes C3 A9. g_convert returns
    // null on failure, which ends as an empty string here; g_free accepts null too.
    gchar *converted =
        g_convert(text.c_str(), static_cast<gssize>(text.size()), "UTF-8", "ISO-8859-1", nullptr, nullptr, nullptr);
    std::string out = converted ? converted : "";
    g_free(converted);
    return out;
}

// xalign places the whole text within the widget, while the justification centres the lines of a
// wrapped text against each other.
GtkWidget *label(const std::string &text, float xalign) {
    GtkWidget *l = gtk_label_new(utf8(text).c_str());
    gtk_label_set_xalign(GTK_LABEL(l), xalign);
    gtk_label_set_justify(GTK_LABEL(l), GTK_JUSTIFY_CENTER);
    gtk_label_set_line_wrap(GTK_LABEL(l), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(l), 70);
    return l;
}

// Rewrites every text from the state's present language. build calls it for the first showing and
// on_language after each change, so a new text needs no other place to be refreshed.
void show_texts(DIALOG *d) {
    for (int i = 0; i < SETUP_TEXT_COUNT; i++) {
        std::string text = utf8(setup_dialog_text(*d->state, i));
        if (i == 9)
            gtk_button_set_label(GTK_BUTTON(d->texts[i]), mnemonic(text).c_str());
        else if (i == 10)
            gtk_button_set_label(GTK_BUTTON(d->texts[i]), text.c_str());
        else
            gtk_label_set_text(GTK_LABEL(d->texts[i]), text.c_str());
    }
    // Selecting a row emits "changed" before the call returns. Without the flag on_language would
    // run again from inside its own call and choose the language a second time.
    d->filling = true;
    gtk_combo_box_set_active_id(GTK_COMBO_BOX(d->languages), std::to_string(d->state->language_number).c_str());
    d->filling = false;
}

// The core decides whether a command ends the dialog. A zero answer leaves the loop running and
// the window open.
void end_if_done(DIALOG *d, SETUP_COMMAND command) {
    if (setup_dialog_command(d->state, command)) gtk_main_quit();
}

void on_ok(GtkButton *, gpointer data) { end_if_done(static_cast<DIALOG *>(data), SETUP_COMMAND_OK); }

gboolean on_delete(GtkWidget *, GdkEvent *, gpointer data) {
    // Returning FALSE from this handler would let GTK destroy the window by itself, and
    // setup_window_run_dialog would later destroy a widget that is already gone.
    end_if_done(static_cast<DIALOG *>(data), SETUP_COMMAND_CLOSE);
    return TRUE;  // the window goes when the loop ends
}

// Connected to the window itself, so it sees a key before the focused control does: Enter means Ok
// even while a list has the focus. FALSE passes other keys on, which keeps Tab, the arrows and the
// mnemonics working.
gboolean on_key(GtkWidget *, GdkEventKey *event, gpointer data) {
    DIALOG *d = static_cast<DIALOG *>(data);
    if (event->keyval == GDK_KEY_Escape) {
        end_if_done(d, SETUP_COMMAND_CLOSE);
        return TRUE;
    }
    // Enter presses the default button, as in the dialogs the players know.
    if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) {
        end_if_done(d, SETUP_COMMAND_OK);
        return TRUE;
    }
    return FALSE;
}

void on_language(GtkComboBox *combo, gpointer data) {
    DIALOG *d = static_cast<DIALOG *>(data);
    const char *id = gtk_combo_box_get_active_id(combo);
    // The id is null when no row is selected. Once the state has ended, late signals must not
    // alter what was decided.
    if (d->filling || d->state->ended || !id) return;
    // The row's id is the language number in decimal, as build stored it, so the order of the rows
    // does not matter here.
    setup_choose_language(d->state, static_cast<int32_t>(strtol(id, nullptr, 10)));
    show_texts(d);
}

void on_mode(GtkComboBox *combo, gpointer data) {
    DIALOG *d = static_cast<DIALOG *>(data);
    if (d->filling || d->state->ended) return;
    // Here the row index itself is the value: build appends the modes in the order of
    // state->modes, and sorting the list on screen alone would choose wrong modes.
    setup_choose_mode(d->state, gtk_combo_box_get_active(combo));
}

void on_check(GtkToggleButton *button, gpointer data) {
    DIALOG *d = static_cast<DIALOG *>(data);
    if (d->state->ended) return;
    // No test of the filling flag is needed, since build sets the box before connecting this
    // handler and nothing else sets it by code.
    d->state->fix_texture_coordinates = gtk_toggle_button_get_active(button) ? 1 : 0;
}

// A row of the dialog: the step number, a right-aligned caption, a list.
GtkWidget *list_row(const char *step, GtkWidget *caption, GtkWidget *list) {
    // The fixed widths of 40, 150 and 180 pixels make the two separate rows line up as columns,
    // whatever the length of the caption.
    GtkWidget *row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    GtkWidget *number = gtk_label_new(step);
    gtk_widget_set_size_request(number, 40, -1);
    gtk_widget_set_size_request(caption, 150, -1);
    gtk_widget_set_size_request(list, 180, -1);
    gtk_box_pack_start(GTK_BOX(row), number, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), caption, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), list, FALSE, FALSE, 0);
    return row;
}

// Works in a fixed order: create the controls, fill them from the state, pack them, connect the
// signals, then set the texts and show the window.
void build(DIALOG *d) {
    SETUP_STATE *s = d->state;
    d->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(d->window), utf8(s->desc.name).c_str());
    gtk_window_set_resizable(GTK_WINDOW(d->window), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(d->window), TRUE);
    gtk_window_set_position(GTK_WINDOW(d->window), GTK_WIN_POS_CENTER);
    gtk_container_set_border_width(GTK_CONTAINER(d->window), 14);

    // Texts 2 and 4 are the captions beside the two lists, hence right-aligned. All nine stay
    // empty until show_texts.
    for (int i = 0; i < 9; i++) d->texts[i] = label("", i == 2 || i == 4 ? 1.0f : 0.5f);
    // The "_Ok" is replaced by show_texts, but creating the button this way turns mnemonics on,
    // and a later gtk_button_set_label keeps that setting.
    d->texts[9] = gtk_button_new_with_mnemonic("_Ok");
    // One widget under two names: texts[10] for its caption, check for its state and visibility.
    d->texts[10] = d->check = gtk_check_button_new_with_label("");
    d->languages = gtk_combo_box_text_new();
    d->modes = gtk_combo_box_text_new();

    // The language row is left unselected here; show_texts selects it by id at the end of build.
    d->filling = true;
    for (const SETUP_LANGUAGE_ITEM &item : setup_language_items(*s))
        gtk_combo_box_text_append(GTK_COMBO_BOX_TEXT(d->languages), std::to_string(item.number).c_str(),
                                  utf8(item.name).c_str());
    for (const SETUP_MODE &m : s->modes)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(d->modes), setup_mode_label(m).c_str());
    gtk_combo_box_set_active(GTK_COMBO_BOX(d->modes), s->current_mode);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(d->check), s->fix_texture_coordinates != 0);
    d->filling = false;

    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    GtkWidget *step3 = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_box_pack_start(GTK_BOX(step3), gtk_label_new("3."), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(step3), d->texts[7], TRUE, TRUE, 0);
    GtkWidget *ok_row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_size_request(d->texts[9], 100, -1);
    // As the centre widget the button keeps its requested 100 pixels instead of stretching over
    // the dialog's width.
    gtk_box_set_center_widget(GTK_BOX(ok_row), d->texts[9]);
    // The order of this array is the order on screen from top to bottom; the empty labels are
    // blank lines between the steps.
    GtkWidget *parts[] = {d->texts[0],
                          gtk_label_new(""),
                          d->texts[1],
                          list_row("1.", d->texts[2], d->languages),
                          gtk_label_new(""),
                          d->texts[3],
                          list_row("2.", d->texts[4], d->modes),
                          d->texts[5],
                          d->texts[6],
                          gtk_label_new(""),
                          step3,
                          d->texts[8],
                          ok_row,
                          d->check};
    for (GtkWidget *w : parts) gtk_box_pack_start(GTK_BOX(box), w, FALSE, FALSE, 0);
    gtk_widget_set_halign(d->check, GTK_ALIGN_CENTER);
    gtk_container_add(GTK_CONTAINER(d->window), box);

    // Connected only after the lists and the check box have their first values, so that filling
    // them does not reach the core as if the player had chosen.
    g_signal_connect(d->window, "delete-event", G_CALLBACK(on_delete), d);
    g_signal_connect(d->window, "key-press-event", G_CALLBACK(on_key), d);
    g_signal_connect(d->texts[9], "clicked", G_CALLBACK(on_ok), d);
    g_signal_connect(d->languages, "changed", G_CALLBACK(on_language), d);
    g_signal_connect(d->modes, "changed", G_CALLBACK(on_mode), d);
    g_signal_connect(d->check, "toggled", G_CALLBACK(on_check), d);
    show_texts(d);
    // This shows every child, so a check box hidden earlier would come back; the hiding has to
    // follow it.
    gtk_widget_show_all(d->window);
    // Without the fix the check box is neither seen nor reached with Tab.
    if (!s->desc.can_fix_texture_coordinates) gtk_widget_hide(d->check);
    gtk_widget_grab_focus(d->languages);
}

}  // namespace

bool setup_window_init(int *argc, char ***argv) {
    // Unlike gtk_init, this returns false instead of ending the program when no display opens. It
    // also takes GTK's own options out of argc and argv.
    g_gtk_ready = gtk_init_check(argc, argv);
    return g_gtk_ready;
}

void setup_window_message(SETUP_BOX kind, const char *caption, const char *text) {
    // Only the variable's presence counts, so even an empty value sends the text to standard
    // error.
    if (getenv("JX_NO_MESSAGE_BOX") || !g_gtk_ready) {
        fprintf(stderr, "Vistrane: %s%s%s\n", caption && caption[0] ? caption : "", caption && caption[0] ? ": " : "",
                text);
        return;
    }
    // A plain box never gets an owner, even with the dialog open; it is then centred on the screen
    // instead of on the dialog.
    GtkWindow *owner = kind != SETUP_BOX_PLAIN && g_dialog ? GTK_WINDOW(g_dialog->window) : nullptr;
    GtkMessageType type = kind == SETUP_BOX_ERROR     ? GTK_MESSAGE_ERROR
                          : kind == SETUP_BOX_WARNING ? GTK_MESSAGE_WARNING
                                                      : GTK_MESSAGE_OTHER;
    // The text goes through "%s" because this argument is a printf format: a "%" in a message
    // would otherwise be read as a conversion.
    GtkWidget *box = gtk_message_dialog_new(owner, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s", utf8(text).c_str());
    gtk_window_set_title(GTK_WINDOW(box), caption ? utf8(caption).c_str() : "");
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    gtk_window_set_position(GTK_WINDOW(box), owner ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    // Raised and given the keyboard even where no window manager runs.
    gtk_widget_show_all(box);
    gtk_window_present(GTK_WINDOW(box));
    // Runs a loop of its own and returns only when the box is answered or closed, so the caller is
    // held until then. The box still exists afterwards and must be destroyed here; handling the
    // pending events then takes it off the screen before the caller goes on.
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    while (gtk_events_pending()) gtk_main_iteration();
}

int setup_window_run_dialog(SETUP_STATE *state) {
    if (!g_gtk_ready) {
        fprintf(stderr, "Vistrane: no display to show the dialog on\n");
        return 0;
    }
    // Living on the stack is enough, as the handlers that hold its address run no later than the
    // end of this function. The braces set every pointer to null before build fills them.
    DIALOG d{};
    d.state = state;
    g_dialog = &d;
    build(&d);
    gtk_main();
    // Cleared before the window is destroyed, so that a later message box does not take a dead
    // window as its owner.
    g_dialog = nullptr;
    gtk_widget_destroy(d.window);
    while (gtk_events_pending()) gtk_main_iteration();
    // Says only that the dialog was shown; what the player chose is in *state.
    return 1;
}
