#pragma once
// The launcher's only user interface: the failure message.

#include <string>

#include "base/result.h"

namespace kestrel::launcher {

// "Could not start Kestrel_Label_Gen.", two line feeds, then the error's text.
std::string failure_message(const Error& error);

// Writes the message and a line feed to standard error (where the launcher has one), then shows it
// in an error box captioned "Kestrel_Label_Gen" and waits until the user closes it: a GTK dialog
// on Linux when a display is available, MessageBoxW on Windows.
void show_failure(const std::string& message);

}  // namespace kestrel::launcher
