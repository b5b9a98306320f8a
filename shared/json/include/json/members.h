#pragma once
// Reading a member of a JSON object that may be missing or of another type, as every reader of
// requests and rows does.

#include <string_view>

#include "json/value.h"

namespace kestrel {

// The member's text; fallback when value is no object, or the member is missing or not text.
std::string_view text_member(const Json& value, std::string_view name, std::string_view fallback = {});

}  // namespace kestrel
