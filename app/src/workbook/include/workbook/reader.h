#pragma once
// Label rows out of an I/O mapping workbook (.xlsx/.xlsm) laid out like the program's templates.

#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"
#include "labels/label_model.h"
#include "workbook/detail/package/zip_read.h"

namespace kestrel::workbook {

// The label rows of the workbook at path, in key order (kind identifier bytes, then index), or
// the error text of the first failure; never partial rows.
kestrel::Result<Json> read_workbook(const std::string& path);

// The same for a package already in memory.
kestrel::Result<Json> read_workbook_bytes(std::span<const std::uint8_t> bytes,
                                          const package::PackageLimits& limits = {});

// The same for a loaded package.
kestrel::Result<Json> read_labels(const package::Package& package);

// The rows of each of the above as compact JSON text, byte for byte what write_compact_json lays
// out for them, with the same failures; made on the threads that read the sheets, without the
// rows.
kestrel::Result<std::string> read_workbook_text(const std::string& path);
kestrel::Result<std::string> read_workbook_bytes_text(std::span<const std::uint8_t> bytes,
                                                      const package::PackageLimits& limits = {});
kestrel::Result<std::string> read_labels_text(const package::Package& package);

}  // namespace kestrel::workbook
