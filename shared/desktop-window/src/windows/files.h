#pragma once
// Files that come with a web message: those dropped on the page.

#include <WebView2.h>

#include <optional>
#include <string>
#include <vector>

#include "windows/open_drop.h"

namespace kestrel::files {

// The message's additional objects in their order, each the path of an ICoreWebView2File or
// nothing for any other object; nothing at all when the message has none, or they cannot be read.
std::optional<std::vector<open_drop::MessageObject>> message_objects(ICoreWebView2WebMessageReceivedEventArgs* args);

}  // namespace kestrel::files
