#pragma once
// Files that come with a web message: those dropped on the page.

#include <WebView2.h>

#include <optional>
#include <string>
#include <vector>

namespace kestrel::files {

// The paths of the ICoreWebView2File objects among the message's additional objects, in their
// order (objects of other kinds are skipped); nothing when the message has none, or they cannot
// be read.
std::optional<std::vector<std::string>> dropped_paths(ICoreWebView2WebMessageReceivedEventArgs* args);

}  // namespace kestrel::files
