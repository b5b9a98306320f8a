#pragma once
// The main window: its class, creation and placement, icons, window procedure and the web
// view's bounds.

#include "base/result.h"
#include "windows/state.h"

namespace kestrel::frame {

inline constexpr const wchar_t* kWindowClass = L"KestrelDesktopWindow";

// Creates the main window hidden, sized for its DPI and centred on the work area of the monitor
// under the mouse, with state attached to it.
Status create_main_window(WindowState& state, const WindowConfig& config);

// The controller fills the whole client area.
void fit_controller(WindowState& state);

// Detaches the state, so that the window procedure no longer reaches it.
void detach(WindowState& state);

}  // namespace kestrel::frame
