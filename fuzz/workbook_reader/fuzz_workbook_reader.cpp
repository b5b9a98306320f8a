// Any bytes as a workbook package: the reader must fail with a text or give rows, never crash,
// hang or grow without bound.

#include <cstddef>
#include <cstdint>
#include <span>

#include <nlohmann/json.hpp>

#include "workbook/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Smaller caps than a real read, so that a bomb found by the fuzzer costs milliseconds.
    kestrel::workbook::package::PackageLimits limits;
    limits.max_part_bytes = 16u << 20;
    limits.max_total_bytes = 32u << 20;
    limits.ratio_grace_bytes = 1u << 20;
    auto rows = kestrel::workbook::read_workbook_bytes(std::span<const std::uint8_t>(data, size), limits);
    if (rows.ok()) {
        // Every row the reader gives must serialise: texts are valid UTF-8.
        (void)rows.value().dump();
    } else if (rows.error().text.empty()) {
        __builtin_trap();
    }
    return 0;
}
