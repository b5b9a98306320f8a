#pragma once
// The files the launcher carries. The table is generated at build time (cmake/generate_payload.cmake);
// the bytes live in the executable's read-only data and are written out from there as they are.

#include <span>
#include <string_view>

namespace kestrel::launcher {

struct PayloadEntry {
    std::string_view name;  // relative to the runtime folder, "/" as the separator
    std::span<const unsigned char> bytes;
    bool executable;  // the application; gets its executable bits after writing
};

// In writing order; clean-up deletes in the same order.
std::span<const PayloadEntry> payload_table();

}  // namespace kestrel::launcher
