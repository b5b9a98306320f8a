#pragma once
// The application's two handlers as the request protocol calls them. The handlers module
// (app/src/handlers) implements this interface; the generator worker is its only caller, one job
// at a time.

#include <cstdint>
#include <string>
#include <vector>

#include "base/out_file.h"
#include "base/result.h"
#include "json/value.h"

namespace kestrel {

// What a saved output left out: how many rows it has no place for, and their kind identifiers.
struct SaveReport {
    std::uint64_t unplaced = 0;
    std::vector<std::string> unplaced_kinds;
};

class Generator {
public:
    virtual ~Generator() = default;
    // Reads the file at path into label rows (a JSON array).
    virtual Result<Json> open(const std::string& path) = 0;
    // Writes the whole output for the save request into file, which is open, empty and positioned
    // at its start. Never flushes, closes or renames it.
    virtual Status save(OutFile& file, const Json& request) = 0;
    // The same, also telling what the output left out; the worker calls this one. Generators
    // whose outputs hold every row keep the default.
    virtual Result<SaveReport> save_reporting(OutFile& file, const Json& request) {
        Status saved = save(file, request);
        if (!saved) return saved.error();
        return SaveReport{};
    }
};

}  // namespace kestrel
