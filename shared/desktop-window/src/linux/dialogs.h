#pragma once
// The file dialog that a window owns while one is open.

#include <gtk/gtk.h>

namespace kestrel::dialogs {

// Cancels the file dialog (and any question it asks) that owner has open, so that the handler
// waiting in it returns Cancelled at once. Nothing happens when none is open.
void abandon(GtkWidget* owner);

}  // namespace kestrel::dialogs
