/*
 * Sorts sheets by name and turns the address cells of an I/O row into addresses. The sheet-based
 * input_address only fetches the cells of columns E and L and hands them to the value-based one,
 * so both give the same answer for the same row. Nothing here keeps state, and an absent number
 * travels as nullopt, not as an error.
 */
#include "workbook/layout.h"

#include <string>

#include "base/ascii.h"
#include "templates/template_layout.h"

namespace kestrel::workbook {

using sheet::CellRef;
using sheet::CellValue;
using sheet::SheetCells;

namespace {

std::optional<std::uint32_t> number_at(const SheetCells& sheet, std::uint32_t col, std::uint32_t row) {
    const CellValue* value = sheet.find(CellRef{col, row});
    if (!value) return std::nullopt;
    return sheet::cell_number(*value);
}

// Every bit row of the memory sheet but the first carries a mirrored input.
constexpr std::uint32_t kFirstMirroredInput = templates::kMemorySheet.first_address + 1 + templates::kMemoryInputOffset;
// Both bounds are inclusive: a first address of 12800, 1024 bit rows and an offset of 5200 give
// 18001 to 19023.
constexpr std::uint32_t kLastMirroredInput =
    templates::kMemorySheet.first_address + templates::kMemorySheet.bit_rows - 1 + templates::kMemoryInputOffset;

}  // namespace

SheetClass classify_sheet(std::string_view name) {
    const std::string lowered = ascii::lowered(name);
    for (std::string_view io : {"io_standard", "io_fieldbus_slave", "io_fieldbus_master", "io_memory"}) {
        if (lowered.find(io) != std::string::npos) return SheetClass::Io;
    }
    if (lowered.find("b,r,d") != std::string::npos || lowered.find("brd") != std::string::npos) {
        return SheetClass::Variable;
    }
    return SheetClass::Ignored;
}

bool is_memory_sheet(std::string_view name) {
    return classify_sheet(name) == SheetClass::Io && ascii::lowered(name).find("io_memory") != std::string::npos;
}

std::optional<std::uint32_t> mirrored_input(std::uint32_t input, std::optional<std::uint32_t> output) {
    // The range check comes first, so the subtraction below cannot wrap. Input 18001 beside output
    // 12801 gives 12801; beside 12802, or beside no number, it gives nullopt.
    if (input < kFirstMirroredInput || input > kLastMirroredInput) return std::nullopt;
    if (output && *output == input - templates::kMemoryInputOffset) return output;
    return std::nullopt;
}

std::optional<std::uint32_t> input_address(const CellValue* column_e, const CellValue* column_l, bool memory_sheet) {
    const auto input = column_e ? sheet::cell_number(*column_e) : std::nullopt;
    if (!input || !memory_sheet) return input;
    // An input that mirrors nothing keeps its own number, so the row still has an address when
    // column L is empty or differs.
    return mirrored_input(*input, column_l ? sheet::cell_number(*column_l) : std::nullopt).value_or(*input);
}

std::optional<std::uint32_t> input_address(const SheetCells& sheet, std::uint32_t row, bool memory_sheet) {
    return input_address(sheet.find(CellRef{kIoColumnPairs[0].address_col, row}),
                         sheet.find(CellRef{kIoColumnPairs[1].address_col, row}), memory_sheet);
}

std::optional<std::uint32_t> output_address(const SheetCells& sheet, std::uint32_t row) {
    return number_at(sheet, kIoColumnPairs[1].address_col, row);
}

}  // namespace kestrel::workbook
