#pragma once
// The page side of the host bridge: window.chrome.webview, defined by a script that runs before
// the page's own scripts, on top of the web view's script message handler.

#include <string>
#include <string_view>
#include <vector>

namespace kestrel::bridge {

// The name of the script message handler the bridge posts to.
inline constexpr const char* handler_name = "kestrelHost";

// The script injected at document start.
std::string_view user_script();

// The body of a function that hands its argument `text`, a JSON text, to the page's message
// listeners.
std::string_view deliver_function_body();

// The same for a JSON text handed over in parts: `text` is the next part, `last` whether it ends
// the text; the page's listeners get the whole once the last part is in.
std::string_view deliver_part_function_body();

// A script that tells the bridge the names of the files being dragged, for the drop event's
// stand-in file list; no names clears it.
std::string dragged_files_script(unsigned long long drop_id, const std::vector<std::string>& names);

// A script that drops the named stand-in files on the page, as a drag of them would.
std::string drop_files_script(unsigned long long drop_id, const std::vector<std::string>& names);

}  // namespace kestrel::bridge
