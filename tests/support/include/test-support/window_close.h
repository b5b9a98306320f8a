#pragma once
// The close request of the window tests, declared without Xlib so that its macros stay out of the
// files that include this.

struct _XDisplay;  // Xlib's Display

namespace kestrel::testing {

// Asks a top-level window to close the way a window manager's close button does: a WM_PROTOCOLS
// client message carrying WM_DELETE_WINDOW, sent straight to the window, so that no window
// manager needs to run. The request is flushed to the server before this returns.
void send_window_close(_XDisplay* display, unsigned long window);

}  // namespace kestrel::testing
