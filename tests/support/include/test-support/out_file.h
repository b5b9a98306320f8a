#pragma once
// A file of a test opened for writing the way the safe save hands one to the writers.

#include <string>

#include "base/out_file.h"

namespace kestrel::testing {

// Creates or empties the file; the handle is -1 when that fails.
OutFile open_for_writing(const std::string& path);
void close_file(OutFile& file);

}  // namespace kestrel::testing
