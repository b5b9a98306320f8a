#pragma once
// The launcher's only user interface: the failure message.

#include <string>

#include "base/result.h"

namespace kestrel::launcher {

// "Could not start Kestrel_Label_Gen.", two line feeds, then the error's text.
std::string failure_message(const Error& error);

// Writes the message and a line feed to standard error, then, when a display is available, shows
// it in an error dialog captioned "Kestrel_Label_Gen" and waits until the user closes it.
void show_failure(const std::string& message);

}  // namespace kestrel::launcher
