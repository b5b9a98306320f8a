#pragma once
// Helpers of the live window tests: pages, fresh folders, synthetic input through XTEST, and a
// session that runs a window's loop through a list of polled steps.

#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
// Xlib's macros would rename the project's Status type.
#undef Status

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "desktop-window/lib.h"
#include "test-support/temp_folder.h"
#include "test-support/window_close.h"

namespace kestrel::live {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

inline constexpr int deadline_ms = 60000;

// The page's scripts may only talk to the host; the policy is the one the application's page has.
inline const char* page_head = R"(<!doctype html><html><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'">
<style>html,body{margin:0;height:100%;background:#1f6f50}</style></head><body>)";

inline std::string page(const std::string& script) {
    return std::string(page_head) + "<script>\nconst host = window.chrome.webview;\n" + script +
           "\n</script></body></html>";
}

// Every fresh folder goes once the tests have run, also after a failed assertion has left a test
// before its own clean-up.
struct FreshFolders : ::testing::Environment {
    std::vector<std::unique_ptr<testing::TempFolder>> made;
    void TearDown() override { made.clear(); }
};
inline FreshFolders& fresh_folders = *static_cast<FreshFolders*>(::testing::AddGlobalTestEnvironment(new FreshFolders));

inline fs::path fresh_folder(const std::string& name) {
    return fresh_folders.made.emplace_back(std::make_unique<testing::TempFolder>("dw-" + name))->path();
}

inline WindowConfig config_for(const fs::path& data) {
    WindowConfig config;
    config.application_id = "Kestrel_Label_Gen_Test";
    config.title = "Desktop window test";
    config.client_width = 970;
    config.client_height = 650;
    config.min_client_width = 550;
    config.min_client_height = 350;
    config.local_data_folder = data.string();
    return config;
}

inline Display* x_display() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

inline void move_pointer(int x, int y) {
    XTestFakeMotionEvent(x_display(), -1, x, y, CurrentTime);
    XFlush(x_display());
}

inline void button(bool down) {
    XTestFakeButtonEvent(x_display(), 1, down ? True : False, CurrentTime);
    XFlush(x_display());
}

inline void key(KeySym symbol, bool down) {
    XTestFakeKeyEvent(x_display(), XKeysymToKeycode(x_display(), symbol), down ? True : False, CurrentTime);
    XFlush(x_display());
}

inline void ctrl_key(KeySym symbol) {
    key(XK_Control_L, true);
    key(symbol, true);
    key(symbol, false);
    key(XK_Control_L, false);
}

inline void plain_key(KeySym symbol) {
    key(symbol, true);
    key(symbol, false);
}

// Types one character as a keyboard would, with shift where the layout needs it. Only the
// characters of ordinary paths are known; others fail the test.
inline void type_char(char c) {
    KeySym symbol = NoSymbol;
    switch (c) {
        case '/':
            symbol = XK_slash;
            break;
        case '.':
            symbol = XK_period;
            break;
        case '-':
            symbol = XK_minus;
            break;
        case '_':
            symbol = XK_underscore;
            break;
        case ' ':
            symbol = XK_space;
            break;
        default:
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
                symbol = XStringToKeysym(std::string(1, c).c_str());
            }
    }
    ASSERT_NE(symbol, static_cast<KeySym>(NoSymbol)) << "cannot type " << c;
    const KeyCode code = XKeysymToKeycode(x_display(), symbol);
    const bool shift = XkbKeycodeToKeysym(x_display(), code, 0, 0) != symbol;
    if (shift) key(XK_Shift_L, true);
    key(symbol, true);
    key(symbol, false);
    if (shift) key(XK_Shift_L, false);
}

inline void ctrl_wheel_up() {
    key(XK_Control_L, true);
    XTestFakeButtonEvent(x_display(), 4, True, CurrentTime);
    XTestFakeButtonEvent(x_display(), 4, False, CurrentTime);
    key(XK_Control_L, false);
}

// What a window manager sends when the user clicks the close button.
inline void send_wm_close(GtkWidget* window) {
    testing::send_window_close(x_display(), GDK_WINDOW_XID(gtk_widget_get_window(window)));
}

inline GtkWidget* view_of(DesktopWindow& window) { return gtk_bin_get_child(GTK_BIN(window.main_window().native)); }

// Runs the window's loop with a script of steps. Each step is polled every 20 ms on the loop
// until it returns true; then the next one starts. on_message sees every WebMessage.
struct Session {
    DesktopWindow& window;
    std::vector<std::function<bool()>> steps;
    std::function<void(const Json&)> on_message;
    // Asked on each close request; true keeps the window open (as a handler does whose user kept
    // unsaved changes). Unset: every close request ends the loop.
    std::function<bool()> keeps_open = {};
    std::vector<Json> messages = {};
    std::vector<FrameEvent::Kind> kinds = {};
    std::size_t step = 0;
    bool polling = true;
    bool timed_out = false;

    Status run() {
        guint poll = g_timeout_add(
            20,
            [](gpointer data) -> gboolean {
                auto& self = *static_cast<Session*>(data);
                while (self.step < self.steps.size() && self.steps[self.step]()) ++self.step;
                // Once done, the polling stops, so that it cannot wake the loop for anything else.
                if (self.step < self.steps.size()) return G_SOURCE_CONTINUE;
                self.polling = false;
                return G_SOURCE_REMOVE;
            },
            this);
        guint deadline = g_timeout_add(
            deadline_ms,
            [](gpointer data) -> gboolean {
                auto& self = *static_cast<Session*>(data);
                self.timed_out = true;
                // Dialogs first: their nested loops would keep the window's loop from ending.
                GList* windows = gtk_window_list_toplevels();
                for (GList* item = windows; item; item = item->next) {
                    if (GTK_IS_DIALOG(item->data))
                        gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_DELETE_EVENT);
                }
                g_list_free(windows);
                gtk_window_close(GTK_WINDOW(self.window.main_window().native));
                return G_SOURCE_REMOVE;
            },
            this);
        // Removed however the loop ends, so that no timer outlives this session.
        struct Sources {
            guint poll, deadline;
            bool& polling;
            bool& timed_out;
            ~Sources() {
                if (polling) g_source_remove(poll);
                if (!timed_out) g_source_remove(deadline);
            }
        } sources{poll, deadline, polling, timed_out};
        return window.run([this](const FrameEvent& event) {
            kinds.push_back(event.kind);
            switch (event.kind) {
                case FrameEvent::Kind::CloseRequested:
                    return keeps_open && keeps_open();
                case FrameEvent::Kind::WebMessage: {
                    Json message = Json::parse(event.message, nullptr, false);
                    EXPECT_FALSE(message.is_discarded()) << event.message;
                    messages.push_back(message);
                    if (on_message) on_message(message);
                    return true;
                }
                case FrameEvent::Kind::Tick:
                    return true;
            }
            return true;
        });
    }

    bool received(const std::string& op) const {
        for (const Json& message : messages) {
            if (message.is_object() && message.value("op", "") == op) return true;
        }
        return false;
    }
    const Json* find(const std::string& op) const {
        for (const Json& message : messages) {
            if (message.is_object() && message.value("op", "") == op) return &message;
        }
        return nullptr;
    }
};

inline GdkRectangle screen_rectangle(GtkWidget* widget) {
    GdkRectangle rect{};
    gdk_window_get_origin(gtk_widget_get_window(widget), &rect.x, &rect.y);
    rect.width = gtk_widget_get_allocated_width(widget);
    rect.height = gtk_widget_get_allocated_height(widget);
    return rect;
}

}  // namespace kestrel::live
