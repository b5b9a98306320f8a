#include "close_request.h"

#include "system_error.h"

namespace kestrel::launcher {

namespace {

constexpr wchar_t kClassName[] = L"Kestrel_Label_Gen launcher";
constexpr UINT_PTR kRetryTimer = 1;
constexpr UINT kRetryMilliseconds = 200;

struct Search {
    DWORD process;
    int found;
};

BOOL CALLBACK close_if_main_window(HWND window, LPARAM parameter) {
    Search& search = *reinterpret_cast<Search*>(parameter);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    // The windows a user could close: visible and owned by no other window.
    if (owner == search.process && ::IsWindowVisible(window) && ::GetWindow(window, GW_OWNER) == nullptr) {
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        ++search.found;
    }
    return TRUE;
}

// Passes the request on once the application has a window to take it; until then a timer
// retries, so that a request made while the application starts is not lost.
void pass_on(CloseRelay& relay) {
    if (!relay.requested || relay.application == 0) {
        return;
    }
    Search search{relay.application, 0};
    ::EnumWindows(close_if_main_window, reinterpret_cast<LPARAM>(&search));
    if (search.found > 0) {
        relay.requested = false;
        ::KillTimer(relay.window, kRetryTimer);
    } else {
        ::SetTimer(relay.window, kRetryTimer, kRetryMilliseconds, nullptr);
    }
}

LRESULT CALLBACK relay_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* relay = reinterpret_cast<CloseRelay*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (relay != nullptr && message == WM_CLOSE) {
        // Not DefWindowProc: that would destroy the window, and the launcher must stay to clean up.
        relay->requested = true;
        pass_on(*relay);
        return 0;
    }
    if (relay != nullptr && message == WM_TIMER && wparam == kRetryTimer) {
        pass_on(*relay);
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

void open_close_relay(CloseRelay& relay) {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = relay_procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = kClassName;
    ::RegisterClassExW(&window_class);
    // A top-level window (not a message-only one), which is what a close request is sent to.
    relay.window = ::CreateWindowExW(0, kClassName, L"Kestrel_Label_Gen", WS_OVERLAPPED, CW_USEDEFAULT, CW_USEDEFAULT,
                                     CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, &relay);
}

void close_close_relay(CloseRelay& relay) {
    if (relay.window != nullptr) {
        ::DestroyWindow(relay.window);
        relay.window = nullptr;
    }
    relay.application = 0;
    relay.requested = false;
}

Status wait_for_application(CloseRelay& relay, HANDLE process) {
    // A request that came while the payload was written is waiting in the queue, or was noted.
    pass_on(relay);
    for (;;) {
        const DWORD woken = ::MsgWaitForMultipleObjectsEx(1, &process, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woken == WAIT_OBJECT_0) {
            return {};
        }
        if (woken != WAIT_OBJECT_0 + 1) {
            return system_error(static_cast<int>(::GetLastError()));
        }
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // Only the application's end ends the wait; a WM_QUIT posted to the launcher does not.
            if (message.message != WM_QUIT) {
                ::TranslateMessage(&message);
                ::DispatchMessageW(&message);
            }
        }
    }
}

}  // namespace kestrel::launcher
