/*
 * Looks a name up in a JSON object and returns a view of the string held there, valid only while
 * value keeps it.
 */
#include "json/members.h"

#include <nlohmann/json.hpp>

namespace kestrel {

std::string_view text_member(const Json& value, std::string_view name, std::string_view fallback) {
    if (!value.is_object()) return fallback;
    const auto member = value.find(name);
    if (member == value.end() || !member->is_string()) return fallback;
    return member->get_ref<const std::string&>();
}

}  // namespace kestrel
