#pragma once
// The application's two handlers as the request protocol calls them. The label core implements
// this interface; the generator worker is its only caller, one job at a time.

#include <string>

#include "base/out_file.h"
#include "base/result.h"
#include "json/value.h"

namespace kestrel {

class Generator {
public:
    virtual ~Generator() = default;
    // Reads the file at path into label rows (a JSON array).
    virtual Result<Json> open(const std::string& path) = 0;
    // Writes the whole output for the save request into file, which is open, empty and positioned
    // at its start. Never flushes, closes or renames it.
    virtual Status save(OutFile& file, const Json& request) = 0;
};

}  // namespace kestrel
