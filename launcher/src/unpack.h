#pragma once
// The runtime folder: created new, filled with the payload, and emptied of exactly that again.

#include <span>
#include <string>

#include "base/result.h"
#include "payload.h"
#include "runtime_folder.h"

namespace kestrel::launcher {

// Creates the folder at `path` without parents. Fails if the name exists already.
Result<RuntimeFolder> create_runtime_folder(const std::string& path);

// Creates the "licenses" subfolder, then every entry in table order, each as a new file written
// whole; on Linux the executable entry gets its executable bits. Stops at the first failure.
Status unpack_payload(const RuntimeFolder& folder, std::span<const PayloadEntry> table);

// Deletes the entries in table order, then "licenses", then the runtime folder, each step tried
// whatever happened before; failures are ignored and nothing else is deleted, so a folder that
// is not empty stays. Runs once: a second call does nothing.
void clean_up(RuntimeFolder& folder, std::span<const PayloadEntry> table);

}  // namespace kestrel::launcher
