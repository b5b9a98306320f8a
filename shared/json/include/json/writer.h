#pragma once
// JSON text in the two layouts the system writes: compact for web messages and the command line,
// and indented by two blanks for the controller's label file.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "json/value.h"

namespace kestrel {

// No blanks, no line ends.
std::string to_compact_json(const Json& value);
void append_compact_json(std::string& out, const Json& value);

// The same compact text handed to sink in blocks of about block_bytes as it is laid out, so that
// the text of a large array is never held whole. False as soon as sink returns false.
bool write_compact_json(const Json& value, const std::function<bool(std::string_view)>& sink,
                        std::size_t block_bytes = std::size_t{1} << 16);

// Each element on its own line, indented two blanks per level, no final line end. indent is the
// level of the line that holds the value's opening bracket.
void append_pretty_json(std::string& out, const Json& value, int indent = 0);

// A string in double quotes, escaped the way every writer here escapes.
void append_json_string(std::string& out, std::string_view text);

// A double in its shortest form that reads back to the same value: 0.1, 100.0, 1e300, 1.5e-7.
void append_json_double(std::string& out, double value);

}  // namespace kestrel
