#pragma once
// Where labels live in an I/O mapping workbook: which sheets hold them, the address, label and
// description columns, and the variable blocks. Shared by the reader and the writer, which write
// labels into the same cells that are read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "labels/label_model.h"
#include "workbook/detail/sheet/cell_value.h"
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

// The label and description columns of the groups, in order.
template <class Group, std::size_t N>
constexpr std::array<std::uint32_t, 2 * N> text_columns(const std::array<Group, N>& groups) {
    std::array<std::uint32_t, 2 * N> columns{};
    for (std::size_t i = 0; i < N; ++i) {
        columns[2 * i] = groups[i].label_col;
        columns[2 * i + 1] = groups[i].desc_col;
    }
    return columns;
}
inline constexpr std::array<std::uint32_t, 4> kIoTextColumns = text_columns(kIoColumnPairs);
inline constexpr std::array<std::uint32_t, 12> kVariableTextColumns = text_columns(kVariableBlocks);

// A memory sheet lists in column E, from its second bit row on, the controller's numbers of the
// inputs 5200 above the column L addresses they mirror (18001..19023 beside 12801..13823): such an
// input, with its output beside it, stands for the output's address. nullopt for any other pair.
std::optional<std::uint32_t> mirrored_input(std::uint32_t input, std::optional<std::uint32_t> output);

// The cell number of column E; on a memory sheet, the column L value when the two are a
// mirrored input and its output.
std::optional<std::uint32_t> input_address(const sheet::SheetCells& sheet, std::uint32_t row, bool memory_sheet);
// The same rule on the stored values of one row's columns E and L (nullptr for no value).
std::optional<std::uint32_t> input_address(const sheet::CellValue* column_e, const sheet::CellValue* column_l,
                                           bool memory_sheet);
// The cell number of column L.
std::optional<std::uint32_t> output_address(const sheet::SheetCells& sheet, std::uint32_t row);

}  // namespace kestrel::workbook
