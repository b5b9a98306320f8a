#include "dropped_files.h"

#include <nlohmann/json.hpp>

#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"

namespace kestrel {

std::string add_dropped_paths(std::string_view message_json, const std::vector<std::string>& paths) {
    Result<Json> parsed = parse_json(message_json);
    if (!parsed || !parsed.value().is_object()) {
        return std::string(message_json);
    }
    Json& message = parsed.value();
    // ordered_json keeps the members in their places; a new member goes last.
    message["droppedPaths"] = paths;
    return to_compact_json(message);
}

std::optional<std::string> message_from_envelope(std::string_view envelope, const DroppedFiles& held) {
    // Everything the page sends is read with the depth limit of the JSON reader before anything
    // walks it: a message nested deeper than any real request is dropped, as a malformed one is.
    Result<Json> parsed_envelope = parse_json(envelope);
    if (!parsed_envelope) return std::nullopt;
    const Json& parsed = parsed_envelope.value();
    if (!parsed.is_array() || parsed.size() != 2 || !parsed[0].is_string()) {
        return std::nullopt;
    }
    const auto& text = parsed[0].get_ref<const std::string&>();
    Result<Json> parsed_message = parse_json(text);
    if (!parsed_message) return std::nullopt;
    Json& message = parsed_message.value();
    const Json& objects = parsed[1];
    if (!objects.is_null() && !objects.is_array()) {
        return std::nullopt;
    }
    const bool with_objects = objects.is_array() && !objects.empty();
    if (!message.is_object()) {
        return text;
    }
    if (!with_objects) {
        // The page never names the files the host reads: a member it wrote itself goes.
        if (!message.contains("droppedPaths")) return text;
        message.erase("droppedPaths");
        return to_compact_json(message);
    }
    std::vector<std::string> paths;
    for (const Json& token : objects) {
        if (!token.is_array() || token.size() != 2 || !token[0].is_number_unsigned() ||
            !token[1].is_number_unsigned()) {
            continue;
        }
        const auto drop_id = token[0].get<std::uint64_t>();
        const auto index = token[1].get<std::uint64_t>();
        if (drop_id == held.drop_id && index < held.paths.size()) {
            paths.push_back(held.paths[index]);
        }
    }
    // ordered_json keeps the members in their places; a new member goes last.
    message["droppedPaths"] = std::move(paths);
    return to_compact_json(message);
}

std::optional<std::string> message_with_dropped_files(std::string_view message_json,
                                                      const std::optional<std::vector<std::string>>& dropped) {
    Result<Json> parsed = parse_json(message_json);
    if (!parsed) return std::nullopt;
    Json& message = parsed.value();
    if (!message.is_object()) return std::string(message_json);
    if (!dropped) {
        if (!message.contains("droppedPaths")) return std::string(message_json);
        message.erase("droppedPaths");
        return to_compact_json(message);
    }
    // ordered_json keeps the members in their places; a new member goes last.
    message["droppedPaths"] = *dropped;
    return to_compact_json(message);
}

std::vector<std::string> dropped_file_names(const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    names.reserve(paths.size());
    for (const std::string& path : paths) {
        const auto slash = path.find_last_of('/');
        names.push_back(slash == std::string::npos ? path : path.substr(slash + 1));
    }
    return names;
}

}  // namespace kestrel
