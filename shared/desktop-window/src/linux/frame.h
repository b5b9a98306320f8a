#pragma once
// The main window: creation, placement, icons, minimum size, page zoom keys and the close button.

#include "desktop-window/lib.h"
#include "linux/state.h"

namespace kestrel::frame {

// Creates the hidden, placed main window with its icons and close handling.
void create_main_window(DesktopWindow::State& state, const WindowConfig& config);

// Puts the web view into the window, with the minimum size and the zoom handling.
void attach_view(DesktopWindow::State& state, const WindowConfig& config);

// Disconnects every handler that reaches the state; part of the release at the end of the loop.
void detach(DesktopWindow::State& state);

}  // namespace kestrel::frame
