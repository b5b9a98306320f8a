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

enum class RequestOp { Language, Open, Save, Check };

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
// A save that did not keep every label as its own adds, after "path": "unplaced" (how many),
// "unplacedKinds" (their kind identifiers, in the account's order) and "notHeld", one object per
// label in the account's order: "kind", "index", "reason" ("noRow", "covered", "folded" or
// "unknownKind"), and for "covered" and "folded" the covering word or the bit row as "byKind" and
// "byIndex". A row of a label file save whose index is not a non-negative integer is counted in
// "unplaced" and its kind named in "unplacedKinds", but it has no "notHeld" entry: there is no
// address to name, and the page's rows always have one.
std::string save_reply(std::string_view path, const SaveReport& report = {});
// A check request's answer: "checked" true, then the same members as a save reply after "path".
std::string check_reply(const SaveReport& report);
// With a path (the file the failed open or save concerned), "path" follows "error"; without one
// (a dialog that failed) the reply has "error" alone.
std::string error_reply(std::string_view text, std::string_view path = {});

}  // namespace kestrel
