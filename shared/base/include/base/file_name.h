#pragma once
// The last part of a path, by the rules of the system the program runs on.

#include <string_view>

namespace kestrel {

// The name that a path ends in, trailing separators aside: "/data/Labels.jsn/" gives
// "Labels.jsn". Linux separates with '/' alone; Windows with '/' and '\', after an optional
// drive ("C:Labels.jsn").
std::string_view file_name_of(std::string_view path);

}  // namespace kestrel
