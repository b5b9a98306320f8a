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
#include "workbook/writer.h"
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

// A label that the walk reached without giving it a label cell: its rows lie inside the merged
// block of another label (CoveredByDoubleWord), or they hold bit labels and it became a line of
// the description of the bit row at its address (FoldedIntoBitRow), even when that line was
// dropped as empty or as a repeat.
struct DisplacedLabel {
    const Json* row = nullptr;
    NotHeldReason reason = NotHeldReason::CoveredByDoubleWord;
    std::string by_kind;  // the covering block's kind, or the bit kind of the row with the line
    std::uint32_t by_index = 0;
};

struct PairPlan {
    std::vector<CellWrite> writes;
    std::vector<BlockRecord> records;       // in walk order
    std::vector<const Json*> held;          // rows written into a label cell of their own, in walk order
    std::vector<DisplacedLabel> displaced;  // in walk order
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

// Rows are as high as the template's; a description cell of several lines takes a line height
// for each line.
inline constexpr std::uint32_t kRowPoints = 18;
inline constexpr std::uint32_t kLinePoints = 15;
// The highest row a spreadsheet program accepts; a taller one makes it call the file damaged.
inline constexpr std::uint32_t kMaxRowPoints = 409;

// One more than the text's line breaks, a CR LF pair counting once like a lone CR or LF.
std::uint32_t line_count(std::string_view text);

// The height of the first row of a cell of `lines` lines over `span` rows of kRowPoints (its
// merged range), so that together they show every line: kRowPoints while they already do, and
// never more than kMaxRowPoints.
std::uint32_t first_row_points(std::uint32_t lines, std::uint32_t span);

// For one column, which rows up to `highest` lie inside any of the ranges (the top-left corner
// included); indexed by row.
std::vector<bool> covered_rows(const std::vector<sheet::RangeRef>& ranges, std::uint32_t column, std::uint32_t highest);

}  // namespace kestrel::workbook::writer
