#pragma once
// Labels into an I/O mapping workbook: a fresh copy of the template that the label format picks,
// filled with the rows of a save request and written as a whole package into the open file.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/out_file.h"
#include "base/result.h"
#include "labels/label_model.h"

namespace kestrel::workbook {

// Rows that found no cell in the template (kinds it has no place for, addresses it has no row
// for, labels inside a block that covers them), counted by kind identifier.
using UnplacedCounts = std::map<std::string, std::uint64_t>;

// `rows` is the request's rows array in request order; `format` picks the byte-numbered template
// when it ends with "_Byte", the word-numbered one otherwise. Every row is checked before
// anything is written; on any failure the file stays as it was given (empty). The file is
// neither flushed nor closed. A text longer than a cell holds fails, naming its row, and so does
// a workbook too large for the reader to read back. When `unplaced` is given, it receives the
// rows that were left out.
Status write_workbook(OutFile& file, const Json& rows, std::string_view format, UnplacedCounts* unplaced = nullptr);
// The package that write_workbook writes, as bytes, with the same failures.
Result<std::string> workbook_bytes(const Json& rows, std::string_view format, UnplacedCounts* unplaced = nullptr);

}  // namespace kestrel::workbook
