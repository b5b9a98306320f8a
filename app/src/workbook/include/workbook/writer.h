#pragma once
// Labels into an I/O mapping workbook: a fresh copy of the template that the label format picks,
// filled with the rows of a save request and written as a whole package into the open file.

#include <string_view>

#include "base/out_file.h"
#include "base/result.h"
#include "main/label_model.h"

namespace kestrel {

// `rows` is the request's rows array in request order; `format` picks the byte-numbered template
// when it ends with "_Byte", the word-numbered one otherwise. Every row is checked before
// anything is written; on any failure the file stays as it was given (empty). The file is
// neither flushed nor closed.
Status write_workbook(OutFile& file, const Json& rows, std::string_view format);

}  // namespace kestrel
