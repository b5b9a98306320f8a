/*
 * Turns page messages into typed requests and dialog settings, and turns results back into compact
 * JSON text. Incoming text must parse as an object with a known op before its whole message is
 * moved into the request; the dialog and dropped-path helpers then read their members from that
 * message. Outgoing, each reply is built as a JSON object whose variable text is repaired to valid
 * UTF-8 before it is serialised. Save and check replies share one routine for the labels that were
 * not held. The functions keep no state between calls.
 */
#include "generator-window/host_request.h"

#include <array>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "json/members.h"
#include "json/reader.h"
#include "json/writer.h"

namespace kestrel {

namespace {

struct FilterRow {
    std::string_view ext;
    std::string_view name;
    std::string_view patterns;
};

// The views point at string literals, so rows stay valid for the whole run; filter_for_ext copies
// them into owned strings.
constexpr std::array<FilterRow, 4> kFilterTable = {{
    {"xlsx", "Excel (*.xlsx)", "*.xlsx"},
    {"xlsm", "Excel (*.xlsx, *.xlsm)", "*.xlsx;*.xlsm"},
    {"jsn", "JSN (*.jsn)", "*.jsn"},
    {"pro", "Robot program (*.pro)", "*.pro"},
}};

// Repairs in place and depth first: strings directly, arrays and objects through their elements.
// Valid text is left untouched.
void make_valid_utf8(Json& value) {
    if (value.is_string()) {
        auto& text = value.get_ref<std::string&>();
        if (!utf8::is_valid(text)) text = utf8::repaired(text);
    } else if (value.is_array()) {
        for (auto& element : value) make_valid_utf8(element);
    } else if (value.is_object()) {
        bool keys_valid = true;
        for (auto& [key, member] : value.items()) {
            make_valid_utf8(member);
            keys_valid = keys_valid && utf8::is_valid(key);
        }
        // Keys cannot be changed in place, so one bad key causes the whole object to be rebuilt,
        // with members that the loop above has already repaired. If two bad keys repair to the
        // same text, the later member replaces the earlier one.
        if (!keys_valid) {
            Json rebuilt = Json::object();
            for (auto& [key, member] : value.items()) rebuilt[utf8::repaired(key)] = std::move(member);
            value = std::move(rebuilt);
        }
    }
}

}  // namespace

std::optional<HostRequest> parse_host_request(std::string_view text) {
    Result<Json> parsed = parse_json(text);
    if (!parsed) return std::nullopt;
    Json& message = parsed.value();
    if (!message.is_object()) return std::nullopt;
    auto op = message.find("op");
    if (op == message.end() || !op->is_string()) return std::nullopt;
    const auto& name = op->get_ref<const std::string&>();
    HostRequest request;
    if (name == "language") {
        request.op = RequestOp::Language;
    } else if (name == "open") {
        request.op = RequestOp::Open;
    } else if (name == "save") {
        request.op = RequestOp::Save;
    } else if (name == "check") {
        request.op = RequestOp::Check;
    } else {
        return std::nullopt;
    }
    // name refers to text inside message, so this move has to come after the last comparison.
    request.message = std::move(message);
    return request;
}

std::optional<std::string> dropped_path(const HostRequest& request) {
    if (request.op != RequestOp::Open) return std::nullopt;
    auto paths = request.message.find("droppedPaths");
    if (paths == request.message.end() || !paths->is_array() || paths->empty()) return std::nullopt;
    const Json& first = paths->front();
    if (!first.is_string()) return std::nullopt;
    return first.get<std::string>();
}

std::optional<FileFilter> filter_for_ext(std::string_view ext) {
    for (const auto& row : kFilterTable) {
        if (row.ext == ext) return FileFilter{std::string(row.name), std::string(row.patterns)};
    }
    return std::nullopt;
}

std::optional<FileDialogRequest> dialog_for(const HostRequest& request) {
    std::optional<FileFilter> filter = filter_for_ext(text_member(request.message, "ext", "xlsx"));
    if (!filter) return std::nullopt;
    FileDialogRequest dialog;
    // Every op other than Save gets an open dialog.
    dialog.kind = request.op == RequestOp::Save ? DialogKind::Save : DialogKind::Open;
    dialog.title = text_member(request.message, "title", "");
    dialog.filters.push_back(std::move(*filter));
    dialog.proposed_name = text_member(request.message, "name", "");
    return dialog;
}

std::string open_reply(Json rows, std::string_view path) {
    make_valid_utf8(rows);
    Json data = Json::object();
    data["rows"] = std::move(rows);
    data["path"] = utf8::repaired(path);
    Json reply = Json::object();
    reply["data"] = std::move(data);
    return to_compact_json(reply);
}

namespace {

void add_account(Json& data, const SaveReport& report) {
    // With nothing left out, no member is added, so a plain save reply holds just the path under
    // "data".
    if (report.not_held.empty()) return;
    data["unplaced"] = report.unplaced();
    Json kinds = Json::array();
    for (const std::string& kind : report.unplaced_kinds()) kinds.push_back(utf8::repaired(kind));
    data["unplacedKinds"] = std::move(kinds);
    Json not_held = Json::array();
    for (const NotHeldLabel& label : report.not_held) {
        // Skipped here but still counted above: three labels, one without an index, give
        // "unplaced" 3 and two "notHeld" entries.
        if (!label.index) continue;
        Json entry = Json::object();
        entry["kind"] = utf8::repaired(label.kind);
        entry["index"] = *label.index;
        entry["reason"] = reason_code(label.reason);
        // For other reasons by_index is a default 0, which the page could mistake for a real
        // address.
        if (label.reason == NotHeldReason::Covered || label.reason == NotHeldReason::Folded) {
            entry["byKind"] = utf8::repaired(label.by_kind);
            entry["byIndex"] = label.by_index;
        }
        not_held.push_back(std::move(entry));
    }
    data["notHeld"] = std::move(not_held);
}

}  // namespace

std::string save_reply(std::string_view path, const SaveReport& report) {
    Json data = Json::object();
    data["path"] = utf8::repaired(path);
    add_account(data, report);
    Json reply = Json::object();
    reply["data"] = std::move(data);
    return to_compact_json(reply);
}

std::string check_reply(const SaveReport& report) {
    Json data = Json::object();
    data["checked"] = true;
    add_account(data, report);
    Json reply = Json::object();
    reply["data"] = std::move(data);
    return to_compact_json(reply);
}

std::string error_reply(std::string_view text, std::string_view path) {
    Json reply = Json::object();
    reply["error"] = utf8::repaired(text);
    // A failed check arrives with an empty path, so its reply carries the error alone.
    if (!path.empty()) reply["path"] = utf8::repaired(path);
    return to_compact_json(reply);
}

}  // namespace kestrel
