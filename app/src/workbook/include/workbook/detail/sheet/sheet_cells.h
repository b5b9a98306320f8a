#pragma once
// One worksheet part read into cells: the cells that hold a value, the merged ranges and the
// highest row, read from a parsed part or from its text, whole or a run of rows at a time.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "base/result.h"
#include "workbook/detail/sheet/cell_value.h"
#include "workbook/detail/sheet/references.h"
#include "workbook/detail/sheet/shared_strings.h"

namespace kestrel::workbook::sheet {

struct Cell {
    CellRef ref;
    CellValue value;
};

struct SheetCells {
    std::vector<Cell> cells;        // cells that hold a value, sorted by row then column, one each
    std::vector<RangeRef> merged;   // merged ranges in sheet order; whole rows/columns left out
    std::uint32_t highest_row = 0;  // the largest row of any cell, formatting-only cells included

    // nullptr when the sheet holds no value there (no cell, or one with formatting only).
    const CellValue* find(CellRef ref) const;
    // Cell text of the cell, empty when there is none.
    std::string text(CellRef ref) const;
};

// Columns whose values a caller needs; index is the column number.
using ColumnFilter = std::bitset<kMaxColumn + 1>;

// The cells of a parsed worksheet part. With a filter, only cells of its columns keep their
// values (cells elsewhere still count for the highest row, and an unknown error code anywhere
// still fails). Fails on values that do not read as their type (a number
// cell whose value is not a number, a shared string index out of range, a reference outside the
// sheet) and with "Unsupported cell error value '<code>'" for an unknown error code. A part whose
// root is not a worksheet (a chart sheet) has no cells.
kestrel::Result<SheetCells> read_sheet_cells(const pugi::xml_document& sheet, const SharedStrings& strings,
                                             std::string_view part_name, const ColumnFilter* columns = nullptr);

// How much of a large sheet's text is parsed at a time: a run of whole rows this long or a little
// longer. Its document stays in the processor's cache while the cells are read.
inline constexpr std::size_t kSheetRunBytes = 16u << 10;
// A large sheet is read in parts side by side, at most this many, each of this many runs or more:
// a quarter of a megabyte of text at least, which is worth the thread that reads it.
inline constexpr std::size_t kMaxSheetParts = 4;
inline constexpr std::size_t kRunsPerPart = 16;

// The cells of a worksheet part's text, as parse_xml_in_place and read_sheet_cells give them.
// Text longer than run_bytes is parsed a run of rows at a time when it is laid out plainly
// enough, which needs far less memory; the result and any failure are the same either way.
// The bytes may be overwritten; 0 parses the text whole.
kestrel::Result<SheetCells> read_sheet_text(std::string_view part_name, std::string& bytes,
                                            const SharedStrings& strings, const ColumnFilter* columns = nullptr,
                                            std::size_t run_bytes = kSheetRunBytes);

// The same read a run of rows at a time, for text without its byte order mark: nullopt when the
// text is not laid out plainly enough for that (see split_sheet_data) or anything in it fails,
// the checks of check_xml_part included (made a run at a time); it must then be read whole,
// which also gives the failure exactly as it comes.
std::optional<SheetCells> read_sheet_in_runs(std::string_view part_name, std::string_view text,
                                             const SharedStrings& strings, const ColumnFilter* columns,
                                             std::size_t run_bytes);

// A large sheet's cells read before the shared string table is, as read_sheet_in_runs reads them,
// for a reader that reads the table at the same time: the cells that name an item keep its
// number in `shared`. nullopt when the text is not read a run at a time (or is not longer than
// run_bytes), and read_sheet_text then reads it once the table is there.
std::optional<SheetCells> read_sheet_text_before_strings(std::string_view part_name, const std::string& bytes,
                                                         const ColumnFilter* columns = nullptr,
                                                         std::size_t run_bytes = kSheetRunBytes);
// Puts in the texts of the cells that keep a table number; false when one names an item beyond
// the table, and the sheet must then be read by read_sheet_text, which gives that failure in its
// place among the others.
bool put_shared_strings(SheetCells& cells, const SharedStrings& strings);

}  // namespace kestrel::workbook::sheet
