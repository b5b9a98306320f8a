#pragma once
// The file dialog that a window owns while one is open.

#include <gtk/gtk.h>

namespace kestrel::dialogs {

// Cancels the file dialog (and any question it asks) that owner has open, so that the handler
// waiting in it returns Cancelled at once; with also_discard_question, the question before
// unsaved changes are lost is answered with keep as well. Nothing happens when none is open.
void abandon(GtkWidget* owner, bool also_discard_question);

}  // namespace kestrel::dialogs
