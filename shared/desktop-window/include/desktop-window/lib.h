#pragma once
// The application's native window: one top-level window whose whole client area is a web view
// showing one embedded page. It turns the page's messages (with any files dropped on the page)
// into FrameEvent values and runs the UI thread's loop, handing each event to a handler.
//
// Everything here except Waker runs on the thread that created the window (the UI thread).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kestrel {

// The native window as the platform knows it (GtkWindow* on Linux), for owning dialogs.
struct WindowHandle {
    void* native = nullptr;
};

struct WindowConfig {
    // Names the web view's data folder and the window class.
    std::string application_id;
    std::string title;
    // Logical pixels; the platform scales them for the screen.
    int client_width = 0;
    int client_height = 0;
    int min_client_width = 0;
    int min_client_height = 0;
    // The window's icon list: each entry one encoded image (PNG), any number of sizes.
    // Images that cannot be decoded are skipped.
    std::vector<std::vector<std::uint8_t>> icon_images;
    // The local data folder under which the web view keeps its website data
    // (<folder>/Oberlund/WebKit/<application id>). Empty: taken from the environment
    // ($XDG_DATA_HOME, else $HOME/.local/share).
    std::string local_data_folder;
    // A file to hand to the page as if it had been dropped on it, once the page has loaded (the
    // program was started with it); relative to the current folder. Empty: none.
    std::string open_path;
    // The program's own script that the page runs just before that drop, to ready itself for the
    // kind of file (never text from outside).
    std::string before_open_script;
    // The page's background as a CSS colour ("#ffffff"): the window and the web view show it
    // from the first frame, before the page has painted. Empty: the theme's.
    std::string background;
};

struct FrameEvent {
    enum class Kind {
        CloseRequested,  // the user or the page asked to close the window
        WebMessage,      // one message from the page, as compact JSON text, dropped paths added
        Tick,            // one turn of the loop has finished: time for deferred work
    };
    Kind kind = Kind::Tick;
    std::string message;  // WebMessage only
};

// Called by the loop with each event; returns true to go on, false to end the loop.
using FrameEventHandler = std::function<bool(const FrameEvent&)>;

// Wakes the UI thread's loop so that it delivers a Tick. Safe to call from any thread, any
// number of times, also after the window has gone (it then does nothing useful and no harm).
using Waker = std::function<void()>;

class DesktopWindow {
public:
    struct State;

    // Creates the window, loads the page and shows the window. Failures carry their display
    // text, for example "the local data folder is unavailable".
    static Result<DesktopWindow> create(const WindowConfig& config, std::string_view page_html);

    DesktopWindow(DesktopWindow&&) noexcept;
    DesktopWindow& operator=(DesktopWindow&&) noexcept;
    ~DesktopWindow();

    // Hands a JSON text to the page as the data of a message event on window.chrome.webview.
    // Fails on text that is not JSON, or once the window has been released. Callers may ignore
    // the failure.
    Status post_json(std::string_view json);

    // The same for a JSON text that this program wrote itself (a reply): it is not read again
    // here, so that a large reply stalls the window no longer than handing it over takes. Text
    // that is not JSON reaches no listener (the page's parse refuses it).
    Status post_written_json(std::string_view json);

    // The owner for file dialogs; null once released.
    WindowHandle main_window() const;

    // The window's title follows the page's document title (the configured title while the page
    // has none). A page title that begins with "*" marks changes that were not saved; false
    // once the session is ending (a signal), when nothing may hold the window open.
    bool page_has_unsaved_changes() const;

    Waker waker() const;

    // Runs the loop until the handler returns false, then releases the window, the web view and
    // everything they hold. The object stays valid but empty afterwards.
    //
    // The end of the session (SIGTERM, SIGINT, SIGHUP) is a close request like the close button's,
    // handled on this thread; a file dialog that is open then is cancelled. From creation until
    // this object is destroyed these signals never end the process, so that work which goes on
    // after the loop (a save that is being written) finishes.
    Status run(const FrameEventHandler& handler);

    struct CloseSignals;

private:
    DesktopWindow(std::unique_ptr<State> state, std::unique_ptr<CloseSignals> signals);
    void release_state();
    std::unique_ptr<State> state_;
    std::unique_ptr<CloseSignals> signals_;
};

}  // namespace kestrel
