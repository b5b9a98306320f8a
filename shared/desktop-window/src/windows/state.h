#pragma once
// What the window procedure, the WebView2 handlers and the loop share on the UI thread.

#include <windows.h>

#include <WebView2.h>

#include <deque>
#include <string>

#include "desktop-window/lib.h"
#include "windows/com.h"

namespace kestrel {

// The main window's part, reachable from its handle through GWLP_USERDATA.
struct WindowState {
    windows::ComPtr<ICoreWebView2Controller> controller;
    HWND window = nullptr;
    HICON small_icon = nullptr;
    HICON big_icon = nullptr;
    int min_client_width = 0;
    int min_client_height = 0;
    bool close_requested = false;
};

struct DesktopWindow::State {
    bool com_initialised = false;
    windows::ComPtr<ICoreWebView2Environment> environment;
    windows::ComPtr<ICoreWebView2> view;
    WindowState window;
    std::deque<std::string> messages;
    bool first_navigation = true;
    // The file the program was started with (a full path), until the page has loaded; then the
    // pending path that the page's request after the stand-in's drop takes.
    std::string open_path;
    std::string before_open_script;
    std::string pending_open;
};

// Wakes the loop for events the WebView2 handlers queued.
inline constexpr UINT kWakeMessage = WM_APP + 0x1D;
// Posted by other threads when a reply is waiting; handled like the wake message.
inline constexpr UINT kReplyReadyMessage = WM_APP + 0x1E;

}  // namespace kestrel
