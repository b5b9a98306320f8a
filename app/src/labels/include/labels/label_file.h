#pragma once
// The controller's label file: one JSON object with a group per label kind.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/out_file.h"
#include "base/result.h"
#include "labels/label_model.h"

namespace kestrel {

// Rows of the file at path: kinds in kind order, entries in file order.
Result<Json> read_label_file(const std::string& path);
// The same from text already read (the file's bytes).
Result<Json> parse_label_file(std::string_view bytes);
// The rows of the file at path as compact JSON text (joined, the blocks are what
// write_compact_json writes for read_label_file's rows), with the same failures, without making
// the rows: for a large file this takes a fraction of the time and memory.
Result<std::vector<std::string>> read_label_file_compact(const std::string& path);

// The whole label file for rows (the elements of a save request's rows array), in the fixed
// layout: all eleven groups, each sorted by index.
std::string label_file_text(const Json& rows);
Status write_label_file(OutFile& file, const Json& rows);

// A row that the label file leaves out because its kind is a text that names none of the eleven
// kinds (a typo such as IVar would otherwise drop a whole group without a word).
struct RowOfUnknownKind {
    std::string kind;
    std::optional<std::uint64_t> index;  // nothing when it is not a non-negative integer
};
// Those rows of a save request's rows: by kind in byte order, then as the writer sorts a group
// (rows without a usable index first, in request order, then by index). Rows that are not objects
// or whose kind is not a text are not among them.
std::vector<RowOfUnknownKind> rows_of_unknown_kinds(const Json& rows);

// A label file of 11,264 labels takes about 2 MB; this is far beyond any real one.
inline constexpr std::uint64_t kMaxLabelFileBytes = std::uint64_t{1} << 30;

}  // namespace kestrel
