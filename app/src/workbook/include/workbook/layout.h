#pragma once
// Where labels live in an I/O mapping workbook: which sheets hold them, the address, label and
// description columns, and the variable blocks. Shared by the reader and the writer, which write
// labels into the same cells that are read.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "labels/label_model.h"
#include "workbook/detail/sheet/sheet_cells.h"

namespace kestrel::workbook {

enum class SheetClass : std::uint8_t { Ignored, Io, Variable };

// From the name with ASCII letters lower-cased: I/O sheets first ("io_standard",
// "io_fieldbus_slave", "io_fieldbus_master", "io_memory" anywhere), then variable sheets
// ("b,r,d" or "brd" anywhere).
SheetClass classify_sheet(std::string_view name);
// An I/O sheet whose lower-cased name contains "io_memory".
bool is_memory_sheet(std::string_view name);

struct IoColumnPair {
    std::string_view direction;  // "Input" or "Output"; the kind is direction + "Bit"/"Byte"/"Word"
    std::uint32_t address_col;
    std::uint32_t label_col;
    std::uint32_t desc_col;
};
inline constexpr std::array<IoColumnPair, 2> kIoColumnPairs = {{
    {"Input", 5, 6, 7},
    {"Output", 12, 13, 14},
}};

struct VariableBlock {
    std::uint32_t number_col;
    std::uint32_t label_col;
    std::uint32_t desc_col;
    LabelKind kind;
};
inline constexpr std::array<VariableBlock, 6> kVariableBlocks = {{
    {2, 3, 4, LabelKind::BVar},
    {5, 6, 7, LabelKind::BVar},
    {9, 10, 11, LabelKind::RVar},
    {12, 13, 14, LabelKind::RVar},
    {16, 17, 18, LabelKind::DVar},
    {19, 20, 21, LabelKind::DVar},
}};
// Rows above this on a variable sheet are page titles and headings.
inline constexpr std::uint32_t kFirstVariableRow = 3;

// The cell number of column E; on a memory sheet, a value of 18001..19023 whose column L holds
// that value minus 5200 reads as the column L value.
std::optional<std::uint32_t> input_address(const SheetCells& sheet, std::uint32_t row, bool memory_sheet);
// The same rule on the stored values of one row's columns E and L (nullptr for no value).
std::optional<std::uint32_t> input_address(const CellValue* column_e, const CellValue* column_l, bool memory_sheet);
// The cell number of column L.
std::optional<std::uint32_t> output_address(const SheetCells& sheet, std::uint32_t row);

}  // namespace kestrel::workbook
