#pragma once
// The one JSON value type: objects keep their members in insertion order. Declared only, so that
// a header naming Json does not pull in the whole library.

#include <nlohmann/json_fwd.hpp>

namespace kestrel {

using Json = nlohmann::ordered_json;

}  // namespace kestrel
