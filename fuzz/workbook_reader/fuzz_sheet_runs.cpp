// A worksheet part read a run of rows at a time against the same part read whole: the first byte
// picks the length of the runs, the rest is the part's XML. Any difference in the cells, merged
// ranges, highest row or failure text is a finding. So is a read made before the shared strings
// are there that, given their texts after, holds other cells than the whole read, or that passes
// where the whole read fails.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "workbook/detail/sheet/sheet_cells.h"

namespace {

using kestrel::workbook::sheet::SheetCells;

std::string outcome(const kestrel::Result<SheetCells>& read) {
    if (!read) return "failure: " + read.error().text;
    std::string out = "highest row " + std::to_string(read.value().highest_row) + "\n";
    for (const auto& cell : read.value().cells) {
        out += kestrel::workbook::sheet::cell_ref_text(cell.ref) + " " +
               std::to_string(static_cast<int>(cell.value.kind)) + " " +
               kestrel::workbook::sheet::cell_text(cell.value) + "\n";
    }
    for (const auto& range : read.value().merged)
        out += "merged " + kestrel::workbook::sheet::range_ref_text(range) + "\n";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t run_bytes = 1 + data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const kestrel::workbook::sheet::SharedStrings strings{{"Door open", "Lamp red", "\r", " "}};
    std::string whole_bytes = text;
    std::string run_bytes_text = text;
    const std::string whole =
        outcome(kestrel::workbook::sheet::read_sheet_text("sheet1.xml", whole_bytes, strings, nullptr, 0));
    const std::string runs =
        outcome(kestrel::workbook::sheet::read_sheet_text("sheet1.xml", run_bytes_text, strings, nullptr, run_bytes));
    if (whole != runs) {
        std::fprintf(stderr, "read in runs of %zu bytes differs from the whole read:\n--- whole\n%s--- runs\n%s",
                     run_bytes, whole.c_str(), runs.c_str());
        std::abort();
    }
    std::optional<SheetCells> early =
        kestrel::workbook::sheet::read_sheet_text_before_strings("sheet1.xml", text, nullptr, run_bytes);
    if (early && kestrel::workbook::sheet::put_shared_strings(*early, strings)) {
        const std::string before = outcome(std::move(*early));
        if (before != whole) {
            std::fprintf(stderr, "read before the strings differs from the whole read:\n--- whole\n%s--- before\n%s",
                         whole.c_str(), before.c_str());
            std::abort();
        }
    }
    return 0;
}
