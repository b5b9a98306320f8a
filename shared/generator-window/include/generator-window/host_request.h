#pragma once
// The web messages between page and host: requests as the page posts them, the filter table
// that a request's `ext` selects, and the four reply shapes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop-window/files.h"
#include "generator-window/generator.h"

namespace kestrel {

enum class RequestOp { Language, Open, Save };

struct HostRequest {
    RequestOp op = RequestOp::Language;
    // The whole parsed message; members the host does not read travel on to the Generator.
    Json message;
};

// Nothing for text that is not JSON, a message without a text `op`, or an unknown op.
std::optional<HostRequest> parse_host_request(std::string_view text);

// An open request's first dropped path, if `droppedPaths` is a non-empty list starting with text.
std::optional<std::string> dropped_path(const HostRequest& request);

// The one dialog filter for an `ext` value; exact, case-sensitive. Nothing for an unknown value.
std::optional<FileFilter> filter_for_ext(std::string_view ext);

// The dialog an open or save request asks for (the owner is left for the caller), or nothing
// when its `ext` is not in the filter table.
std::optional<FileDialogRequest> dialog_for(const HostRequest& request);

// Replies, as the compact JSON text posted to the page. Text that is not valid UTF-8 (a path
// of odd bytes) is carried with U+FFFD in place of each bad sequence.
inline constexpr std::string_view kCancelledReply = R"({"cancelled":true})";
std::string open_reply(Json rows, std::string_view path);
// A save that left rows out adds "unplaced" (their number) and "unplacedKinds" (their kind
// identifiers) after "path".
std::string save_reply(std::string_view path, std::uint64_t unplaced = 0,
                       const std::vector<std::string>& unplaced_kinds = {});
// With a path (the file the failed open or save concerned), "path" follows "error"; without one
// (a dialog that failed) the reply has "error" alone.
std::string error_reply(std::string_view text, std::string_view path = {});

}  // namespace kestrel
