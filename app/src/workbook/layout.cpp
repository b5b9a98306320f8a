#include "workbook/layout.h"

#include <string>

#include "base/ascii.h"

namespace kestrel::workbook {

namespace {

std::optional<std::uint32_t> number_at(const SheetCells& sheet, std::uint32_t col, std::uint32_t row) {
    const CellValue* value = sheet.find(CellRef{col, row});
    if (!value) return std::nullopt;
    return cell_number(*value);
}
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

std::optional<std::uint32_t> input_address(const CellValue* column_e, const CellValue* column_l, bool memory_sheet) {
    const auto input = column_e ? cell_number(*column_e) : std::nullopt;
    if (!input || !memory_sheet || *input < 18001 || *input > 19023) return input;
    // Memory sheets list 18001.. in column E for the same bits that column L lists as 12801..
    const auto output = column_l ? cell_number(*column_l) : std::nullopt;
    if (output && *output == *input - 5200) return *output;
    return input;
}

std::optional<std::uint32_t> input_address(const SheetCells& sheet, std::uint32_t row, bool memory_sheet) {
    return input_address(sheet.find(CellRef{kIoColumnPairs[0].address_col, row}),
                         sheet.find(CellRef{kIoColumnPairs[1].address_col, row}), memory_sheet);
}

std::optional<std::uint32_t> output_address(const SheetCells& sheet, std::uint32_t row) {
    return number_at(sheet, kIoColumnPairs[1].address_col, row);
}

}  // namespace kestrel::workbook
