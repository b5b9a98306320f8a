#pragma once
// A request to close the launcher while the application runs (WM_CLOSE to the launcher's window,
// as taskkill without /F or a task list's "close" send it) is passed on to the application's
// windows, so that the application ends as if its user had closed it and the launcher is still
// there to clean up. The launcher has no window of its own to show: this one stays hidden.

#include <windows.h>

#include "base/result.h"

namespace kestrel::launcher {

struct CloseRelay {
    HWND window = nullptr;   // none where the system gives the launcher no window (no desktop)
    DWORD application = 0;   // process id whose windows get the request; 0 until it runs
    bool requested = false;  // a close request is waiting for the application's first window
};

// Creates the hidden window; without it the launcher still runs, only deaf to close requests.
void open_close_relay(CloseRelay& relay);
void close_close_relay(CloseRelay& relay);

// Waits until `process` has ended, meanwhile handling the thread's window messages (a close
// request among them). Fails with the system's error if the wait fails.
Status wait_for_application(CloseRelay& relay, HANDLE process);

}  // namespace kestrel::launcher
