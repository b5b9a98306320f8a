#pragma once
// The controller's label file: one JSON object with a group per label kind.

#include <string>

#include "generator-window/out_file.h"
#include "generator-window/result.h"
#include "main/label_model.h"

namespace kestrel {

// Rows of the file at path: kinds in kind order, entries in file order.
Result<Json> read_label_file(const std::string& path);
// The same from text already read (the file's bytes).
Result<Json> parse_label_file(std::string_view bytes);

// The whole label file for rows (the elements of a save request's rows array), in the fixed
// layout: all eleven groups, each sorted by index.
std::string label_file_text(const Json& rows);
Status write_label_file(OutFile& file, const Json& rows);

// Reads a whole file; errors carry the system text.
Result<std::string> read_whole_file(const std::string& path);

}  // namespace kestrel
