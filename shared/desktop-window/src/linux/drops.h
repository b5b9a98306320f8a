#pragma once
// Reading the paths of files dropped on the web view.

#include "linux/state.h"

namespace kestrel::drops {

// Watches the view's drops and tells the page's bridge about dragged files.
void watch(DesktopWindow::State& state);

// Forgets the drag that is being watched; part of the release at the end of the loop.
void forget(DesktopWindow::State& state);

}  // namespace kestrel::drops
