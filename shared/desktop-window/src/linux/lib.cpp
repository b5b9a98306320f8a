#include "desktop-window/lib.h"

#include <glib-unix.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <utility>

#include <nlohmann/json.hpp>

#include "linux/bridge.h"
#include "linux/dialogs.h"
#include "linux/drops.h"
#include "linux/frame.h"
#include "linux/state.h"
#include "page_rules.h"
#include "base/system_error.h"
#include "system_text.h"

namespace kestrel {

using State = DesktopWindow::State;

void wake_loop() {
    // An idle source is a thread-safe way into the UI thread's context; dispatching it is what
    // ends the loop's wait.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

void request_close(State& state) {
    state.close_requested = true;
    wake_loop();
}

// The signal sources stay for the whole life of the DesktopWindow object, beyond the loop: while
// they are attached, GLib's own handler takes these signals, so that none of them ends the
// process while the work after the loop (a save) finishes. Only while the loop runs do they
// reach the window.
struct DesktopWindow::CloseSignals {
    State* state = nullptr;
    std::vector<guint> sources;

    explicit CloseSignals(State* window_state) : state(window_state) {
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) sources.push_back(g_unix_signal_add(signal, on_signal, this));
    }
    ~CloseSignals() {
        for (guint source : sources) g_source_remove(source);
    }
    CloseSignals(const CloseSignals&) = delete;
    CloseSignals& operator=(const CloseSignals&) = delete;

    static gboolean on_signal(gpointer data) {
        auto& self = *static_cast<CloseSignals*>(data);
        if (self.state) {
            // The window goes at once: a chooser that is open would hold the loop until the
            // user answered it.
            self.state->session_ending = true;
            if (self.state->window) dialogs::abandon(self.state->window, true);
            request_close(*self.state);
        }
        return G_SOURCE_CONTINUE;
    }
};

namespace {

State& state_of(gpointer data) { return *static_cast<State*>(data); }

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

Result<std::string> local_data_folder(const WindowConfig& config) {
    if (!config.local_data_folder.empty()) return config.local_data_folder;
    if (std::string data_home = environment("XDG_DATA_HOME"); !data_home.empty()) return data_home;
    if (std::string home = environment("HOME"); !home.empty()) return home + "/.local/share";
    return Error{"the local data folder is unavailable"};
}

void queue_message(State& state, std::string message) {
    state.messages.push_back(std::move(message));
    wake_loop();
}

// ---- web view handlers: they only queue work for the loop -----------------------------------

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    State& state = state_of(data);
    if (!state.view) return;
    // The handler learns nothing about the sending frame; the view's address is the page's.
    const char* uri = webkit_web_view_get_uri(state.view);
    if (!uri || !is_page_address(uri)) return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    gchar* envelope = jsc_value_to_string(value);
    std::optional<std::string> message = message_from_envelope(envelope, state.dropped);
    g_free(envelope);
    if (message) queue_message(state, std::move(*message));
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    State& state = state_of(data);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            const bool first = std::exchange(state.first_navigation, false);
            if (uri && allows_navigation(uri, first)) {
                webkit_policy_decision_use(decision);
            } else {
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        default:
            return FALSE;
    }
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;  // no pop-up window ever opens
}

void on_close(WebKitWebView*, gpointer data) { request_close(state_of(data)); }

void on_title_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
    State& state = state_of(data);
    if (!state.window) return;
    const char* title = webkit_web_view_get_title(view);
    gtk_window_set_title(GTK_WINDOW(state.window), title && *title ? title : state.title.c_str());
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) { return TRUE; }

// A crashed page process would leave a blank window that cannot even be reloaded; the page
// comes back fresh instead (its state died with the process). A process that cannot stay up
// is not restarted for ever.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data) {
    State& state = state_of(data);
    if (++state.page_restarts > 3) return;
    state.first_navigation = true;
    state.dropped = {++state.last_drop_id, {}};
    webkit_web_view_load_html(view, state.page_html.c_str(), std::string(page_address).c_str());
}

// While a modal dialog holds the grab, GTK drops the window manager's close request for the main
// window before any handler sees it, also in the moment after a chooser was answered and before
// it has gone. Every close request is kept: it is taken here, ahead of GTK, and the loop acts on
// it as soon as the chooser has returned. The chooser is not cancelled: a Return that GTK is
// still checking (does the typed name exist?) would be lost with it.
void on_any_event(GdkEvent* event, gpointer data) {
    State& state = state_of(data);
    if (event->type == GDK_DELETE && state.window && event->any.window == gtk_widget_get_window(state.window)) {
        request_close(state);
    }
    gtk_main_do_event(event);
}

// ---- creation and release ---------------------------------------------------------------------

Status create_web_context(State& state, const WindowConfig& config) {
    Result<std::string> base = local_data_folder(config);
    if (!base) return base.error();
    const std::string folder = base.value() + "/Oberlund/WebKit/" + config.application_id;
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return Error{system_error_text(errno)};
    const std::string cache = folder + "/cache";
    state.data_manager = webkit_website_data_manager_new("base-data-directory", folder.c_str(), "base-cache-directory",
                                                         cache.c_str(), nullptr);
    if (state.data_manager) state.context = webkit_web_context_new_with_website_data_manager(state.data_manager);
    if (!state.context) return Error{"WebKitGTK environment is unavailable"};
    webkit_web_context_set_cache_model(state.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return {};
}

Status create_view(State& state) {
    state.content = webkit_user_content_manager_new();
    const std::string signal = std::string("script-message-received::") + bridge::handler_name;
    g_signal_connect(state.content, signal.c_str(), G_CALLBACK(on_script_message), &state);
    if (!webkit_user_content_manager_register_script_message_handler(state.content, bridge::handler_name)) {
        return Error{"WebKitGTK web view is unavailable"};
    }
    const std::string script(bridge::user_script());
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(state.content, user_script);
    webkit_user_script_unref(user_script);

    WebKitSettings* settings = webkit_settings_new_with_settings(
        "enable-developer-extras", FALSE, "enable-back-forward-navigation-gestures", FALSE,
        "javascript-can-open-windows-automatically", FALSE, "enable-javascript", TRUE, nullptr);
    GObject* view =
        static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", state.context, "user-content-manager",
                                           state.content, "settings", settings, nullptr));
    g_object_unref(settings);
    if (!view) return Error{"WebKitGTK web view is unavailable"};
    state.view = WEBKIT_WEB_VIEW(view);

    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &state);
    g_signal_connect(view, "create", G_CALLBACK(on_create), &state);
    g_signal_connect(view, "close", G_CALLBACK(on_close), &state);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), &state);
    g_signal_connect(view, "notify::title", G_CALLBACK(on_title_changed), &state);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &state);
    return {};
}

// In the order the parts depend on each other: nothing can call back into the state once its
// handlers are gone, the view goes with its window, and the web context outlives the view.
void release(State& state) {
    if (state.outgoing_source) g_source_remove(state.outgoing_source);
    state.outgoing_source = 0;
    state.outgoing.clear();
    // GTK's own handler again; gtk_main_do_event takes no data, which GDK passes as the second
    // argument that it simply ignores.
    gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr, nullptr);
    drops::forget(state);
    frame::detach(state);
    if (state.content) {
        g_signal_handlers_disconnect_by_data(state.content, &state);
        webkit_user_content_manager_unregister_script_message_handler(state.content, bridge::handler_name);
    }
    if (state.window) {
        gtk_widget_destroy(state.window);
    } else if (state.view) {
        g_object_ref_sink(state.view);
        g_object_unref(state.view);
    }
    state.window = nullptr;
    state.view = nullptr;
    for (GdkPixbuf* icon : state.icons) g_object_unref(icon);
    state.icons.clear();
    if (state.content) g_object_unref(state.content);
    state.content = nullptr;
    if (state.context) g_object_unref(state.context);
    state.context = nullptr;
    if (state.data_manager) g_object_unref(state.data_manager);
    state.data_manager = nullptr;
    // The window disappears now, not when the process next talks to the display.
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
}

}  // namespace

DesktopWindow::DesktopWindow(std::unique_ptr<State> state, std::unique_ptr<CloseSignals> signals)
    : state_(std::move(state)), signals_(std::move(signals)) {}
DesktopWindow::DesktopWindow(DesktopWindow&&) noexcept = default;
DesktopWindow& DesktopWindow::operator=(DesktopWindow&& other) noexcept {
    if (this != &other) {
        release_state();
        state_ = std::move(other.state_);
        signals_ = std::move(other.signals_);
    }
    return *this;
}
DesktopWindow::~DesktopWindow() { release_state(); }

void DesktopWindow::release_state() {
    if (signals_) signals_->state = nullptr;
    if (state_) release(*state_);
    state_.reset();
}

Result<DesktopWindow> DesktopWindow::create(const WindowConfig& config, std::string_view page_html) {
    // The application id names the window class, which desktops match with the menu entry.
    g_set_prgname(config.application_id.c_str());
    gdk_set_program_class(config.application_id.c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
        return Error{
            display_failure_text(environment("GDK_BACKEND"), environment("WAYLAND_DISPLAY"), environment("DISPLAY"))};
    }

    auto state = std::make_unique<State>();
    state->page_html = std::string(page_html);
    state->title = config.title;
    Status status = create_web_context(*state, config);
    if (status) {
        frame::create_main_window(*state, config);
        status = create_view(*state);
    }
    if (!status) {
        release(*state);
        return status.error();
    }
    frame::attach_view(*state, config);
    drops::watch(*state);
    drops::open_when_loaded(*state, config.open_path, config.before_open_script);
    gdk_event_handler_set(on_any_event, state.get(), nullptr);
    webkit_web_view_load_html(state->view, state->page_html.c_str(), std::string(page_address).c_str());
    gtk_widget_show_all(state->window);
    auto signals = std::make_unique<CloseSignals>(state.get());
    return DesktopWindow(std::move(state), std::move(signals));
}

Status DesktopWindow::post_json(std::string_view json) {
    if (!state_ || !state_->view) return Error{"the window has been released"};
    if (!nlohmann::json::accept(json)) return Error{"the message is not a JSON text"};
    return post_written_json(json);
}

namespace {

// WebKit takes about 6 ms per megabyte of non-ASCII text to hand to the page, all on this thread:
// a text larger than this goes over in parts of this size, one per pass of the main loop, so
// that the window keeps answering while an 80,000-row reply travels.
constexpr std::size_t part_bytes = std::size_t{1} << 20;

// The text goes to the page as an argument, never as script, and is parsed there: no copy of it
// is escaped into a script literal on this thread.
void call_deliver(WebKitWebView* view, std::string_view text, const bool* last) {
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&arguments, "{sv}", "text", g_variant_new_take_string(g_strndup(text.data(), text.size())));
    // A number, not a boolean: WebKit hands no boolean argument to a page's function.
    if (last) g_variant_builder_add(&arguments, "{sv}", "last", g_variant_new_int32(*last ? 1 : 0));
    const std::string_view body = last ? bridge::deliver_part_function_body() : bridge::deliver_function_body();
    webkit_web_view_call_async_javascript_function(view, body.data(), static_cast<gssize>(body.size()),
                                                   g_variant_builder_end(&arguments), nullptr, nullptr, nullptr,
                                                   nullptr, nullptr);
}

gboolean deliver_next_part(gpointer data) {
    State& state = *static_cast<State*>(data);
    if (state.view && !state.outgoing.empty()) {
        auto [text, last] = std::move(state.outgoing.front());
        state.outgoing.pop_front();
        call_deliver(state.view, text, &last);
    }
    if (state.view && !state.outgoing.empty()) return G_SOURCE_CONTINUE;
    state.outgoing.clear();
    state.outgoing_source = 0;
    return G_SOURCE_REMOVE;
}

// Cuts before a character, never inside one: each part is UTF-8 text of its own.
std::size_t part_end(std::string_view text, std::size_t start) {
    std::size_t end = std::min(text.size(), start + part_bytes);
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    return end;
}

}  // namespace

Status DesktopWindow::post_written_json(std::string_view json) {
    if (!state_ || !state_->view) return Error{"the window has been released"};
    // The one check left, and far cheaper than reading the JSON: the argument must be UTF-8 text.
    if (!g_utf8_validate_len(json.data(), json.size(), nullptr)) return Error{"the message is not UTF-8 text"};
    State& state = *state_;
    if (json.size() <= part_bytes && state.outgoing.empty()) {
        call_deliver(state.view, json, nullptr);
        return {};
    }
    // Behind the parts of an earlier text, so that the page gets its messages in order.
    std::size_t start = 0;
    do {
        const std::size_t end = part_end(json, start);
        state.outgoing.emplace_back(std::string(json.substr(start, end - start)), end == json.size());
        start = end;
    } while (start < json.size());
    // The first part goes now; the rest on later passes, each beside whatever else the loop has
    // to do then. At the default priority, not an idle one: a window that keeps repainting would
    // hold back an idle source for as long as it repaints.
    if (!state.outgoing_source) {
        deliver_next_part(&state);
        if (!state.outgoing.empty()) {
            state.outgoing_source = g_idle_add_full(G_PRIORITY_DEFAULT, deliver_next_part, &state, nullptr);
        }
    }
    return {};
}

bool DesktopWindow::page_has_unsaved_changes() const {
    if (!state_ || !state_->view || state_->session_ending) return false;
    const char* title = webkit_web_view_get_title(state_->view);
    return title && title[0] == '*';
}

WindowHandle DesktopWindow::main_window() const { return {state_ ? state_->window : nullptr}; }

Waker DesktopWindow::waker() const {
    return [] { wake_loop(); };
}

Status DesktopWindow::run(const FrameEventHandler& handler) {
    if (!state_) return Error{"the window has been released"};
    State& state = *state_;
    for (;;) {
        // A dialog's nested loop may have taken the wake-up of a close request or a message
        // that came while it was open: then this turn must not wait for another event.
        const bool waiting = state.close_requested || !state.messages.empty();
        g_main_context_iteration(nullptr, !waiting);
        if (state.close_requested) {
            state.close_requested = false;
            if (!handler(FrameEvent{FrameEvent::Kind::CloseRequested, {}}) || state.session_ending) break;
            // Close requests that came while the handler asked the user about this one are
            // answered by that answer.
            state.close_requested = false;
        }
        // Messages that arrive while these are handled (a dialog runs a nested loop) wait for
        // the next turn.
        std::deque<std::string> batch = std::exchange(state.messages, {});
        bool go_on = true;
        for (std::string& message : batch) {
            if (!handler(FrameEvent{FrameEvent::Kind::WebMessage, std::move(message)})) {
                go_on = false;
                break;
            }
        }
        if (!go_on || !handler(FrameEvent{FrameEvent::Kind::Tick, {}})) break;
    }
    release_state();
    return {};
}

}  // namespace kestrel
