#pragma once
// Dropped files and the page's messages that refer to them.
//
// The web view hides dropped files from the page, so the bridge gives the page's drop event
// stand-in File objects, one per path that the host saw dropped, and each stand-in carries a
// token (drop id, index) known only to the bridge. When the page posts a message with
// additional objects, the bridge sends the tokens along and the host turns them back into the
// paths it holds. A path the page merely names never becomes a dropped path.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

// The files of the latest drag that brought files, in drop order.
struct DroppedFiles {
    std::uint64_t drop_id = 0;
    std::vector<std::string> paths;
};

// Sets the message object's member "droppedPaths" to paths: in place when the member exists,
// otherwise as the last member. A text that is not a JSON object comes back unchanged.
std::string add_dropped_paths(std::string_view message_json, const std::vector<std::string>& paths);

// Turns what the bridge posted into the message text for the handler, or nothing when the
// envelope or the message is malformed or nested deeper than the JSON reader's limit. A
// "droppedPaths" member of the page's own is always removed; only the tokens of files the host
// saw dropped put one back. The envelope is a JSON array: the message as compact JSON text, then
// null (no additional objects) or a list holding, per additional object, its token [drop id,
// index] or null for an object that is not a dropped file.
std::optional<std::string> message_from_envelope(std::string_view envelope, const DroppedFiles& held);

// The same for a message whose additional objects the web view hands over itself (WebView2):
// dropped holds the paths of the files among them, in their order, or nothing when the message
// came without additional objects. The message is read with the JSON reader's depth limit first
// (malformed or too deep: nothing); a text that is not an object passes unchanged; a
// "droppedPaths" of the page's own is removed, and only dropped files put one back.
std::optional<std::string> message_with_dropped_files(std::string_view message_json,
                                                      const std::optional<std::vector<std::string>>& dropped);

// The names the page's stand-in files get: each path's last component.
std::vector<std::string> dropped_file_names(const std::vector<std::string>& paths);

}  // namespace kestrel
