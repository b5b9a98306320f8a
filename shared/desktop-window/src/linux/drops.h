#pragma once
// Reading the paths of files dropped on the web view.

#include <string>

#include "linux/state.h"

namespace kestrel::drops {

// Watches the view's drops and tells the page's bridge about dragged files.
void watch(DesktopWindow::State& state);

// Drops the file at path on the page once it has loaded, as if the user had dragged it there;
// before_script runs in the page just before.
void open_when_loaded(DesktopWindow::State& state, const std::string& path, const std::string& before_script);

// Forgets the drag that is being watched; part of the release at the end of the loop.
void forget(DesktopWindow::State& state);

}  // namespace kestrel::drops
