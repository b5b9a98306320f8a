#include "desktop-window/files.h"

#include <gtk/gtk.h>

#include <memory>
#include <utility>

#include "dialog_rules.h"
#include "linux/bridge.h"
#include "linux/dialogs.h"
#include "linux/drops.h"

namespace kestrel {

namespace {

struct GFreeDeleter {
    void operator()(gchar* text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

}  // namespace

// ---- dropped files ----------------------------------------------------------------------------

namespace drops {

namespace {

std::string utf8_path(const char* path) {
    if (gchar* text = g_filename_to_utf8(path, -1, nullptr, nullptr, nullptr)) {
        std::string result = text;
        g_free(text);
        return result;
    }
    // Not representable as Unicode: a lossy form, which the open then reports as not found.
    gchar* shown = g_filename_display_name(path);
    std::string result = shown;
    g_free(shown);
    return result;
}

std::vector<std::string> paths_of(GtkSelectionData* data) {
    std::vector<std::string> paths;
    gchar** uris = gtk_selection_data_get_uris(data);
    if (!uris) return paths;
    for (gchar** uri = uris; *uri; ++uri) {
        // Only local files have a path; anything else (a web address) is not a dropped file.
        if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
            paths.push_back(utf8_path(path));
            g_free(path);
        }
    }
    g_strfreev(uris);
    return paths;
}

void tell_bridge(DesktopWindow::State& state) {
    const std::string script =
        bridge::dragged_files_script(state.dropped.drop_id, dropped_file_names(state.dropped.paths));
    webkit_web_view_evaluate_javascript(state.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

void follow_drag(DesktopWindow::State& state, GdkDragContext* drag) {
    if (state.drag) g_object_remove_weak_pointer(G_OBJECT(state.drag), reinterpret_cast<gpointer*>(&state.drag));
    state.drag = drag;
    if (drag) g_object_add_weak_pointer(G_OBJECT(drag), reinterpret_cast<gpointer*>(&state.drag));
}

// Runs after the view's own handler, while the drag is still moving over the view (the view asks
// for the data before any drop), so the bridge knows the names before the page's drop event.
void on_drag_data_received(GtkWidget*, GdkDragContext* drag, gint, gint, GtkSelectionData* data, guint, guint,
                           gpointer user_data) {
    auto& state = *static_cast<DesktopWindow::State*>(user_data);
    if (drag != state.drag) {
        // A new drag: whatever the last one brought is no longer being dropped.
        follow_drag(state, drag);
        if (!state.dropped.paths.empty()) {
            state.dropped = {++state.last_drop_id, {}};
            tell_bridge(state);
        }
    }
    if (gtk_selection_data_get_target(data) != gdk_atom_intern_static_string("text/uri-list")) return;
    std::vector<std::string> paths = paths_of(data);
    if (paths == state.dropped.paths) return;
    state.dropped = {++state.last_drop_id, std::move(paths)};
    tell_bridge(state);
}

void evaluate(DesktopWindow::State& state, const std::string& script) {
    webkit_web_view_evaluate_javascript(state.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer user_data) {
    auto& state = *static_cast<DesktopWindow::State*>(user_data);
    if (event != WEBKIT_LOAD_FINISHED || state.open_path.empty()) return;
    // Once: a page that comes back after its process died starts empty.
    const std::string path = std::exchange(state.open_path, {});
    state.dropped = {++state.last_drop_id, {path}};
    if (!state.before_open_script.empty()) evaluate(state, state.before_open_script);
    evaluate(state, bridge::drop_files_script(state.dropped.drop_id, dropped_file_names(state.dropped.paths)));
}

}  // namespace

void open_when_loaded(DesktopWindow::State& state, const std::string& path, const std::string& before_script) {
    if (path.empty()) return;
    GText absolute(g_canonicalize_filename(path.c_str(), nullptr));
    state.open_path = utf8_path(absolute.get());
    state.before_open_script = before_script;
    g_signal_connect(state.view, "load-changed", G_CALLBACK(on_load_changed), &state);
}

void watch(DesktopWindow::State& state) {
    // Never a drag destination of our own on the view, and never claiming the drop: both would
    // take the drop away from the page.
    g_signal_connect_after(state.view, "drag-data-received", G_CALLBACK(on_drag_data_received), &state);
}

void forget(DesktopWindow::State& state) { follow_drag(state, nullptr); }

}  // namespace drops

// ---- file dialogs -----------------------------------------------------------------------------

namespace {

// GTK's own texts, so that they read in the desktop's language like the rest of the chooser.
const char* gtk_text(const char* text) { return g_dgettext("gtk30", text); }

// What is open for one call of show_file_dialog, on the owner window: the choosers run a nested
// loop, and a second dialog for the same window while one is open would stack modal loops.
constexpr const char* dialog_open_key = "kestrel-file-dialog-open";

struct DialogSession {
    GtkNativeDialog* chooser = nullptr;  // while a chooser is shown
    GtkDialog* question = nullptr;       // while a question or a notice is shown
    bool abandoned = false;              // the window is closing: cancel, and show nothing more
    bool discard_question = false;       // the session is the question before changes are lost
};

DialogSession* session_of(GtkWindow* owner) {
    return owner ? static_cast<DialogSession*>(g_object_get_data(G_OBJECT(owner), dialog_open_key)) : nullptr;
}

// Runs a question or notice modal to owner; a session that is abandoned meanwhile answers it
// with cancel.
int run_question(GtkWindow* owner, GtkDialog* dialog) {
    DialogSession* session = session_of(owner);
    if (session && session->abandoned) return GTK_RESPONSE_CANCEL;
    if (session) session->question = dialog;
    const int response = gtk_dialog_run(dialog);
    if (session) session->question = nullptr;
    return response;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const FileFilter& filter : filters) {
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        for (const std::string& pattern : split_patterns(filter.patterns)) {
            gtk_file_filter_add_pattern(gtk_filter, case_insensitive_pattern(pattern).c_str());
        }
        gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
    }
}

// Asks before replacing an existing file, in the words of GTK's own chooser.
bool confirm_replace(GtkWindow* owner, const std::string& path) {
    GText name(g_filename_display_basename(path.c_str()));
    GText folder_path(g_path_get_dirname(path.c_str()));
    GText folder(g_filename_display_basename(folder_path.get()));
    GtkWidget* question = gtk_message_dialog_new(
        owner, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_QUESTION,
        GTK_BUTTONS_NONE, gtk_text("A file named “%s” already exists.  Do you want to replace it?"), name.get());
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(question),
        gtk_text("The file already exists in “%s”.  Replacing it will overwrite its contents."), folder.get());
    gtk_dialog_add_button(GTK_DIALOG(question), gtk_text("_Cancel"), GTK_RESPONSE_CANCEL);
    GtkWidget* replace = gtk_dialog_add_button(GTK_DIALOG(question), gtk_text("_Replace"), GTK_RESPONSE_ACCEPT);
    gtk_style_context_add_class(gtk_widget_get_style_context(replace), "destructive-action");
    gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
    const int response = run_question(owner, GTK_DIALOG(question));
    gtk_widget_destroy(question);
    return response == GTK_RESPONSE_ACCEPT;
}

// Only an existing regular file (or a link to one) can be opened: anything else the chooser let
// through is named in a notice, and the chooser comes back. An empty text means the name is fine.
std::string refusal_for_open(const FileDialogRequest& request, const std::string& path) {
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) return {};
    const bool exists = g_file_test(path.c_str(), G_FILE_TEST_EXISTS);
    std::string text = exists ? request.not_a_file_text : request.missing_file_text;
    if (text.empty()) text = exists ? "“{name}” is not a file." : "“{name}” was not found.";
    GText name(g_filename_display_basename(path.c_str()));
    if (const auto at = text.find("{name}"); at != std::string::npos) text.replace(at, 6, name.get());
    return text;
}

void show_refusal(GtkWindow* owner, const std::string& text, const std::string& path) {
    GtkWidget* notice =
        gtk_message_dialog_new(owner, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", text.c_str());
    GText shown(g_filename_display_name(path.c_str()));
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(notice), "%s", shown.get());
    gtk_dialog_add_button(GTK_DIALOG(notice), gtk_text("_OK"), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(notice), GTK_RESPONSE_OK);
    run_question(owner, GTK_DIALOG(notice));
    gtk_widget_destroy(notice);
}

// One showing of the chooser. For a save after a refused replace, folder and name continue
// where the user was.
FileDialogResult run_chooser(const FileDialogRequest& request, GtkWindow* owner, const std::string& folder,
                             const std::string& name) {
    const bool save = request.kind == DialogKind::Save;
    const char* title = !request.title.empty() ? request.title.c_str()
                        : save                 ? gtk_text("Save File")
                                               : gtk_text("Open File");
    GtkFileChooserNative* native = gtk_file_chooser_native_new(
        title, owner, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, FALSE);
    add_filters(chooser, request.filters);
    if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    if (save) {
        // Replacing is asked about below, once the default extension is on the name.
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
        if (!name.empty()) gtk_file_chooser_set_current_name(chooser, name.c_str());
    }
    DialogSession* session = session_of(owner);
    if (session && session->abandoned) {
        g_object_unref(native);
        return FileDialogResult::cancelled();
    }
    if (session) session->chooser = GTK_NATIVE_DIALOG(native);
    const int response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(native));
    if (session) session->chooser = nullptr;
    // A choice the user made before the window began to close still counts.
    if (session && session->abandoned && response != GTK_RESPONSE_ACCEPT) {
        g_object_unref(native);
        return FileDialogResult::cancelled();
    }
    FileDialogResult result = FileDialogResult::cancelled();
    if (response == GTK_RESPONSE_ACCEPT) {
        GText path(gtk_file_chooser_get_filename(chooser));
        result = path ? FileDialogResult::chosen(path.get())
                      : FileDialogResult::failed("the chosen file is not on the local file system");
    }
    g_object_unref(native);
    return result;
}

// Where a chooser starts when the caller names no folder: rather than GTK's own "Recent" view,
// which is empty on a fresh desktop, the documents folder or home.
std::string starting_folder(const FileDialogRequest& request) {
    if (!request.initial_folder.empty() && g_file_test(request.initial_folder.c_str(), G_FILE_TEST_IS_DIR)) {
        return request.initial_folder;
    }
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    if (documents && g_file_test(documents, G_FILE_TEST_IS_DIR)) return documents;
    return g_get_home_dir();
}

FileDialogResult show_open(const FileDialogRequest& request, GtkWindow* owner) {
    std::string folder = starting_folder(request);
    for (;;) {
        FileDialogResult result = run_chooser(request, owner, folder, {});
        if (result.outcome != FileDialogResult::Outcome::Chosen) return result;
        const std::string refusal = refusal_for_open(request, result.path);
        if (refusal.empty()) return result;
        show_refusal(owner, refusal, result.path);
        DialogSession* session = session_of(owner);
        if (session && session->abandoned) return FileDialogResult::cancelled();
        // Back to the chooser, in the folder the name was typed in when there is one.
        GText chosen_folder(g_path_get_dirname(result.path.c_str()));
        folder = g_file_test(chosen_folder.get(), G_FILE_TEST_IS_DIR) ? chosen_folder.get() : "";
    }
}

FileDialogResult show(const FileDialogRequest& request, GtkWindow* owner) {
    if (request.kind == DialogKind::Open) return show_open(request, owner);

    const std::string extension = default_extension(request.filters);
    std::string folder = starting_folder(request);
    std::string name = request.proposed_name;
    for (;;) {
        FileDialogResult result = run_chooser(request, owner, folder, name);
        if (result.outcome != FileDialogResult::Outcome::Chosen) return result;
        result.path = with_default_extension(result.path, extension);
        if (!g_file_test(result.path.c_str(), G_FILE_TEST_EXISTS) || confirm_replace(owner, result.path)) {
            return result;
        }
        // Not replaced: back to the chooser, as the system's own question would leave it.
        GText chosen_folder(g_path_get_dirname(result.path.c_str()));
        GText chosen_name(g_path_get_basename(result.path.c_str()));
        folder = chosen_folder.get();
        GText shown_name(g_filename_display_name(chosen_name.get()));
        name = shown_name.get();
    }
}

}  // namespace

FileDialogResult show_file_dialog(const FileDialogRequest& request) {
    GtkWindow* owner = request.owner.native ? GTK_WINDOW(request.owner.native) : nullptr;
    if (session_of(owner)) return FileDialogResult::failed("a file dialog is already open");
    DialogSession session;
    if (owner) g_object_set_data(G_OBJECT(owner), dialog_open_key, &session);
    FileDialogResult result = show(request, owner);
    if (owner) g_object_set_data(G_OBJECT(owner), dialog_open_key, nullptr);
    return result;
}

bool confirm_discard(const DiscardQuestion& request) {
    GtkWindow* owner = request.owner.native ? GTK_WINDOW(request.owner.native) : nullptr;
    if (session_of(owner)) return false;
    DialogSession session;
    session.discard_question = true;
    if (owner) g_object_set_data(G_OBJECT(owner), dialog_open_key, &session);
    GtkWidget* question =
        gtk_message_dialog_new(owner, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", request.question.c_str());
    if (!request.detail.empty()) {
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(question), "%s", request.detail.c_str());
    }
    gtk_dialog_add_button(GTK_DIALOG(question), request.keep.c_str(), GTK_RESPONSE_CANCEL);
    GtkWidget* discard = gtk_dialog_add_button(GTK_DIALOG(question), request.discard.c_str(), GTK_RESPONSE_ACCEPT);
    gtk_style_context_add_class(gtk_widget_get_style_context(discard), "destructive-action");
    gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
    gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL));
    const int response = run_question(owner, GTK_DIALOG(question));
    gtk_widget_destroy(question);
    if (owner) g_object_set_data(G_OBJECT(owner), dialog_open_key, nullptr);
    return response == GTK_RESPONSE_ACCEPT;
}

bool show_start_notice(const StartNotice& notice) {
    if (!gtk_init_check(nullptr, nullptr)) return false;
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "%s",
                                               notice.text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), notice.title.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), gtk_text("_OK"), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    // Let the dialog's last events go before the process ends.
    while (gtk_events_pending()) gtk_main_iteration();
    return true;
}

namespace dialogs {

void abandon(GtkWidget* owner, bool also_discard_question) {
    DialogSession* session = session_of(GTK_WINDOW(owner));
    if (!session || (session->discard_question && !also_discard_question)) return;
    session->abandoned = true;
    if (session->question) gtk_dialog_response(session->question, GTK_RESPONSE_CANCEL);
    if (session->chooser) gtk_native_dialog_hide(session->chooser);
}

}  // namespace dialogs

}  // namespace kestrel
