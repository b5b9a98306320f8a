#pragma once
// What the writer changes in a template sheet, worked out from the sheet's address and number
// columns and the checked rows alone. Nothing here touches XML, so every rule of the layout can
// be tested on small hand-made columns.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/detail/sheet/references.h"
#include "workbook/layout.h"
#include "workbook/detail/writer/rows.h"

namespace kestrel::workbook::writer {

// The cell numbers of one column, indexed by row number; element 0 is unused and the last
// element is the sheet's highest row.
using ColumnNumbers = std::vector<std::optional<std::uint32_t>>;

std::uint32_t highest_row(const ColumnNumbers& column);

struct CellWrite {
    std::uint32_t row = 0;
    std::uint32_t column = 0;
    std::string text;
    bool wrap = false;             // the description cell of a block that also holds bit labels
    const Json* source = nullptr;  // the row the text belongs to (the bit row of joined lines)
};

struct NumberWrite {
    std::uint32_t row = 0;
    std::uint32_t column = 0;
    std::uint32_t value = 0;
};

struct BlockRecord {
    std::uint32_t first_row = 0;
    std::uint32_t last_row = 0;
    bool merge = false;
};

struct PairPlan {
    std::vector<CellWrite> writes;
    std::vector<BlockRecord> records;  // in walk order
    // Byte and word rows that went into the description lines of a block with bit labels; every
    // other written row is the source of one of the writes.
    std::vector<const Json*> in_lines;
};

// Column E for the input pair, L for the output pair; label and description columns follow the
// address column.
inline constexpr std::uint32_t kInputAddressColumn = workbook::kIoColumnPairs[0].address_col;
inline constexpr std::uint32_t kOutputAddressColumn = workbook::kIoColumnPairs[1].address_col;

// Walks the rows of one I/O column pair from row 3 and places the bit, byte and word labels of
// `direction` ("Input" or "Output") by the addresses in `addresses`.
PairPlan plan_pair_walk(const ColumnNumbers& addresses, std::uint32_t address_column, std::string_view direction,
                        const LabelGroups& groups);

// On a memory sheet, column E carries mirrored inputs (see workbook::mirrored_input) where the
// input address is the column-L value. Returns the column-E cells to store so both columns agree.
std::vector<NumberWrite> plan_input_column_repair(const ColumnNumbers& column_e, const ColumnNumbers& column_l);

// "F19:F34"
std::string column_range_text(std::uint32_t column, std::uint32_t first_row, std::uint32_t last_row);

struct MergeChanges {
    std::vector<std::size_t> removed;  // positions in the sheet's list, ascending
    std::vector<std::string> added;    // appended in this order
};

// Ranges in the label or description column that share a row with a block of this walk go;
// each merged block gets its label and description ranges, in walk order.
MergeChanges plan_merge_changes(const std::vector<std::string>& ranges, const std::vector<BlockRecord>& records,
                                std::uint32_t address_column);

// `numbers` holds the number columns in the order of workbook::kVariableBlocks.
std::vector<CellWrite> plan_variable_blocks(const std::array<ColumnNumbers, 6>& numbers, const LabelGroups& groups);

// The cells that get the uniform look: the label and description columns.
inline constexpr auto kIoStyleColumns = workbook::kIoTextColumns;
inline constexpr auto kVariableStyleColumns = workbook::kVariableTextColumns;

// For one column, which rows up to `highest` lie inside any of the ranges (the top-left corner
// included); indexed by row.
std::vector<bool> covered_rows(const std::vector<sheet::RangeRef>& ranges, std::uint32_t column, std::uint32_t highest);

}  // namespace kestrel::workbook::writer
