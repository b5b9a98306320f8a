#pragma once
// What the window, the web view and their signal handlers share on the UI thread.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "desktop-window/lib.h"
#include "dropped_files.h"

namespace kestrel {

struct DesktopWindow::State {
    WebKitWebsiteDataManager* data_manager = nullptr;
    WebKitWebContext* context = nullptr;
    WebKitUserContentManager* content = nullptr;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::vector<GdkPixbuf*> icons;

    std::string page_html;
    bool first_navigation = true;
    int page_restarts = 0;
    bool close_requested = false;
    bool session_ending = false;  // a signal asked to close: the loop ends whatever the handler says
    std::string title;            // the configured title, shown while the page has none
    std::deque<std::string> messages;
    // Parts of large JSON texts on their way to the page, one handed over per main-loop pass, and
    // whether each ends its text; the idle source that hands them over while there are any.
    std::deque<std::pair<std::string, bool>> outgoing;
    guint outgoing_source = 0;

    // Dropped files: the drag whose data the view received last, and its files.
    GdkDragContext* drag = nullptr;  // weak: cleared when the drag ends
    DroppedFiles dropped;
    std::uint64_t last_drop_id = 0;

    // The file the program was started with, dropped on the page once it has first loaded.
    std::string open_path;
    std::string before_open_script;

    // Ctrl + wheel on a touchpad comes in small steps; they add up to whole zoom steps.
    double zoom_scroll = 0.0;
};

// Wakes the UI thread's loop from any thread.
void wake_loop();

// Sets the close-requested flag (the close button, the page, the window manager) and wakes the loop.
void request_close(DesktopWindow::State& state);

}  // namespace kestrel
