/*
 * Creates the main window and answers its messages. create_main_window stores a pointer to the
 * caller's WindowState in the window's user data, and window_procedure reads it back for each
 * message. While that pointer is null, before the state is attached and after detach, messages get
 * only the default handling. The state must therefore stay at one address until detach. A close is
 * only noted in the state and the loop woken; the window is not destroyed here.
 */
#include "windows/frame.h"

#include <algorithm>

#include "base/system_error.h"
#include "base/windows/wide.h"
#include "placement.h"

namespace kestrel::frame {

namespace {

// Without WS_VISIBLE the window starts hidden. WS_CLIPCHILDREN keeps the parent from painting over
// its child windows.
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
// The icon group of the executable.
const wchar_t* const kIconResource = MAKEINTRESOURCEW(1);

// Null for messages that arrive during CreateWindowExW, since the state is attached only
// afterwards.
WindowState* state_of(HWND window) { return reinterpret_cast<WindowState*>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

// GetDpiForWindow gives 0 for an invalid window; the floor of 96, which is 100% scaling, keeps
// sizes from collapsing to nothing.
int window_dpi(HWND window) { return std::max(static_cast<int>(GetDpiForWindow(window)), 96); }

// The outer size of a window whose client area is the logical size at dpi.
SIZE window_size_for(int client_width, int client_height, int dpi) {
    RECT rect{0, 0, scaled_for_dpi(client_width, dpi), scaled_for_dpi(client_height, dpi)};
    // The rectangle grows outwards from the client area, so left and top turn negative: a left of
    // -8 and a right of 808 make a width of 816. FALSE says that there is no menu bar.
    AdjustWindowRectExForDpi(&rect, WS_OVERLAPPEDWINDOW, FALSE, 0, static_cast<UINT>(dpi));
    return {rect.right - rect.left, rect.bottom - rect.top};
}

// Loaded without LR_SHARED, so the caller owns the icon and must destroy it.
HICON load_icon(HINSTANCE module, int width_metric, int height_metric, UINT dpi) {
    return static_cast<HICON>(LoadImageW(module, kIconResource, IMAGE_ICON, GetSystemMetricsForDpi(width_metric, dpi),
                                         GetSystemMetricsForDpi(height_metric, dpi), 0));
}

// Takes ownership of icon. The window gets the new icon before the old one is destroyed, so it
// never shows a dead handle.
void set_icon(WindowState& state, HICON& slot, WPARAM which, HICON icon) {
    if (!icon) return;  // the previous icon stays
    SendMessageW(state.window, WM_SETICON, which, reinterpret_cast<LPARAM>(icon));
    if (slot) DestroyIcon(slot);
    slot = icon;
}

void set_icons(WindowState& state, UINT dpi) {
    auto module = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(state.window, GWLP_HINSTANCE));
    set_icon(state, state.small_icon, ICON_SMALL, load_icon(module, SM_CXSMICON, SM_CYSMICON, dpi));
    set_icon(state, state.big_icon, ICON_BIG, load_icon(module, SM_CXICON, SM_CYICON, dpi));
}

Rect work_area_under_mouse() {
    POINT point{};
    GetCursorPos(&point);
    MONITORINFO info{};
    // GetMonitorInfoW fails unless cbSize is set first.
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromPoint(point, MONITOR_DEFAULTTOPRIMARY), &info);
    // The work area leaves out the taskbar. Its left and top can be negative, for a monitor to the
    // left of or above the primary one.
    const RECT& work = info.rcWork;
    return {work.left, work.top, work.right - work.left, work.bottom - work.top};
}

void size_and_centre(WindowState& state, const WindowConfig& config, const Rect& work) {
    const SIZE size = window_size_for(config.client_width, config.client_height, window_dpi(state.window));
    const Rect placed = place_window(size.cx, size.cy, work);
    SetWindowPos(state.window, nullptr, placed.x, placed.y, placed.width, placed.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    WindowState* state = state_of(window);
    if (!state) return DefWindowProcW(window, message, wparam, lparam);
    switch (message) {
        case WM_MOVE:
            // The web view cannot see its parent move; without this call its own pop-ups, such as
            // drop-down lists, would open at the old place.
            if (state->controller) state->controller->NotifyParentWindowPositionChanged();
            break;
        case WM_SIZE:
            fit_controller(*state);
            // Minimised, the web view stops drawing; restored, it shows again.
            if (state->controller) state->controller->put_IsVisible(wparam != SIZE_MINIMIZED);
            break;
        case WM_SETFOCUS:
            // Focus given to the frame is passed on to the page, so that typing reaches it.
            if (state->controller) state->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
            break;
        case WM_CLOSE:
            // The loop asks its handler; the window goes only when the loop has ended.
            state->close_requested = true;
            // The flag alone would not wake a loop blocked in GetMessageW. Returning 0 keeps
            // DefWindowProcW from destroying the window.
            PostMessageW(window, kWakeMessage, 0, 0);
            return 0;
        case WM_GETMINMAXINFO: {
            // Worked out on each request, so the minimum follows the window to a monitor with
            // another DPI.
            const SIZE minimum = window_size_for(state->min_client_width, state->min_client_height, window_dpi(window));
            reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = {minimum.cx, minimum.cy};
            return 0;
        }
        case WM_DPICHANGED: {
            // The low word of wparam is the new DPI; lparam points to the rectangle Windows
            // proposes for it. The resize below brings a WM_SIZE, which fits the web view again.
            set_icons(*state, LOWORD(wparam));
            const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

Status create_main_window(WindowState& state, const WindowConfig& config) {
    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = module;
    window_class.hIcon = LoadIconW(module, kIconResource);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = kWindowClass;
    RegisterClassW(&window_class);  // fails harmlessly when the class exists

    const Rect work = work_area_under_mouse();
    // The 100 by 100 size is provisional. Creating the window on the target monitor lets
    // GetDpiForWindow report that monitor's DPI, which size_and_centre needs for the real size.
    HWND window = CreateWindowExW(0, kWindowClass, windows::wide(config.title).c_str(), kWindowStyle, work.x, work.y,
                                  100, 100, nullptr, nullptr, module, nullptr);
    if (!window) return Error{last_system_error_text()};
    state.window = window;
    state.min_client_width = config.min_client_width;
    state.min_client_height = config.min_client_height;
    // From here on messages reach the state. The minimum sizes are already set, because resizing
    // in size_and_centre can bring WM_GETMINMAXINFO.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
    set_icons(state, static_cast<UINT>(window_dpi(window)));
    size_and_centre(state, config, work);
    return {};
}

void fit_controller(WindowState& state) {
    // WM_SIZE can arrive before there is a controller; create_controller calls this again once it
    // has one.
    if (!state.controller) return;
    RECT client{};
    GetClientRect(state.window, &client);
    state.controller->put_Bounds(client);
}

void detach(WindowState& state) {
    if (state.window) SetWindowLongPtrW(state.window, GWLP_USERDATA, 0);
}

}  // namespace kestrel::frame
