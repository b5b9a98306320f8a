#include "dropped_files.h"

#include <nlohmann/json.hpp>

#include "json/value.h"

namespace kestrel {


std::string add_dropped_paths(std::string_view message_json, const std::vector<std::string>& paths) {
    Json message = Json::parse(message_json, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        return std::string(message_json);
    }
    // ordered_json keeps the members in their places; a new member goes last.
    message["droppedPaths"] = paths;
    return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::string> message_from_envelope(std::string_view envelope, const DroppedFiles& held) {
    const Json parsed = Json::parse(envelope, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array() || parsed.size() != 2 || !parsed[0].is_string()) {
        return std::nullopt;
    }
    std::string message = parsed[0].get<std::string>();
    const Json& objects = parsed[1];
    if (objects.is_null()) {
        return message;
    }
    if (!objects.is_array()) {
        return std::nullopt;
    }
    if (objects.empty()) {
        return message;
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
    return add_dropped_paths(message, paths);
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
