#include "generator-window/host_request.h"

#include <array>

#include "main/json_reader.h"
#include "main/json_writer.h"

namespace kestrel {

namespace {

struct FilterRow {
    std::string_view ext;
    std::string_view name;
    std::string_view patterns;
};

constexpr std::array<FilterRow, 4> kFilterTable = {{
    {"xlsx", "Excel (*.xlsx)", "*.xlsx"},
    {"xlsm", "Excel (*.xlsx, *.xlsm)", "*.xlsx;*.xlsm"},
    {"jsn", "JSN (*.jsn)", "*.jsn"},
    {"pro", "Robot program (*.pro)", "*.pro"},
}};

// Length of the valid UTF-8 sequence at `at`, or 0 with `bad` set to the length of the invalid
// prefix to skip (at least 1).
std::size_t utf8_sequence(std::string_view text, std::size_t at, std::size_t& bad) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char first = byte(at);
    bad = 1;
    if (first < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        if (first == 0xE0) low = 0xA0;
        if (first == 0xED) high = 0x9F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        if (first == 0xF0) low = 0x90;
        if (first == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= text.size()) return 0;
        unsigned char next = byte(at + i);
        if (next < low || next > high) return 0;
        low = 0x80;
        high = 0xBF;
        bad = i + 1;
    }
    return length;
}

void make_valid_utf8(Json& value) {
    if (value.is_string()) {
        auto& text = value.get_ref<std::string&>();
        if (!is_valid_utf8(text)) text = valid_utf8(text);
    } else if (value.is_array()) {
        for (auto& element : value) make_valid_utf8(element);
    } else if (value.is_object()) {
        bool keys_valid = true;
        for (auto& [key, member] : value.items()) {
            make_valid_utf8(member);
            keys_valid = keys_valid && is_valid_utf8(key);
        }
        if (!keys_valid) {
            Json rebuilt = Json::object();
            for (auto& [key, member] : value.items()) rebuilt[valid_utf8(key)] = std::move(member);
            value = std::move(rebuilt);
        }
    }
}

}  // namespace

std::string valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::size_t bad = 1;
        std::size_t length = utf8_sequence(text, at, bad);
        if (length > 0) {
            out.append(text.substr(at, length));
            at += length;
        } else {
            out += "\xEF\xBF\xBD";
            at += bad;
        }
    }
    return out;
}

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
    } else {
        return std::nullopt;
    }
    request.message = std::move(message);
    return request;
}

std::string text_member(const Json& message, std::string_view name, std::string_view fallback) {
    if (!message.is_object()) return std::string(fallback);
    auto member = message.find(std::string(name));
    if (member == message.end() || !member->is_string()) return std::string(fallback);
    return member->get<std::string>();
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
    data["path"] = valid_utf8(path);
    Json reply = Json::object();
    reply["data"] = std::move(data);
    return to_compact_json(reply);
}

std::string save_reply(std::string_view path) {
    Json data = Json::object();
    data["path"] = valid_utf8(path);
    Json reply = Json::object();
    reply["data"] = std::move(data);
    return to_compact_json(reply);
}

std::string error_reply(std::string_view text, std::string_view path) {
    Json reply = Json::object();
    reply["error"] = valid_utf8(text);
    if (!path.empty()) reply["path"] = valid_utf8(path);
    return to_compact_json(reply);
}

}  // namespace kestrel
