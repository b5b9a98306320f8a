#pragma once
// Changing a worksheet part in place: rows and cells by number (created in sheet order when
// missing), text and number values, row heights, and the sheet's list of merged ranges.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "generator-window/result.h"
#include "workbook/writer_plan.h"

namespace kestrel::writer {

// One row's element and its cells by column, ascending.
struct RowCells {
    pugi::xml_node row;
    std::vector<std::pair<std::uint32_t, pugi::xml_node>> cells;
};

// The sheet indexed once, so that every later lookup is a search in a short vector instead of
// a walk over elements with their references parsed again.
struct SheetEdit {
    pugi::xml_node worksheet;
    pugi::xml_node sheet_data;
    std::string prefix;         // the namespace prefix of the part's elements, with ':'
    std::vector<RowCells> rows;  // by row number; an empty entry where the sheet has no row
    std::uint32_t highest_row = 0;  // of any cell as the part came, formatting-only cells included
    std::uint32_t last_row_touched = 0;
    std::uint32_t last_column_touched = 0;
};

// Fails when the document is not a worksheet with sheet data, or holds a row or cell reference
// outside the sheet.
Result<SheetEdit> open_sheet_edit(pugi::xml_document& doc, std::string_view part_name);

// The row's element, created (in row order) when the sheet has none.
pugi::xml_node row_element(SheetEdit& edit, std::uint32_t row);
// The cell's element, created (in column order, with its reference) when the row has none.
pugi::xml_node cell_element(SheetEdit& edit, std::uint32_t row, std::uint32_t column);

// An inline text value; characters that XML cannot carry, a carriage return among them, are
// written as _xHHHH_ escapes. Empty text leaves the cell without a value. Any formula goes.
void set_cell_text(pugi::xml_node cell, std::string_view text);
// The text as a cell's <t> content before XML escaping: _x000D_ for a carriage return, _x005F_
// before a literal escape, U+FFFD for bytes that are not UTF-8.
std::string escape_cell_text(std::string_view text);
void set_cell_number(pugi::xml_node cell, std::uint32_t value);

// The cell's format record, nullopt when it has none of its own.
std::optional<std::uint32_t> cell_style(pugi::xml_node cell);
void set_cell_style(pugi::xml_node cell, std::uint32_t style);

// Height in points, marked as a custom height.
void set_row_height(pugi::xml_node row, std::string_view points);

// The references of the sheet's merged ranges, in sheet order.
std::vector<std::string> merged_ranges(const SheetEdit& edit);
// Removes and adds ranges; the count stays true and an empty list goes away entirely.
void apply_merge_changes(SheetEdit& edit, const MergeChanges& changes);

// Widens the sheet's dimension to the cells that were created.
void finish_sheet_edit(SheetEdit& edit);

// Inserts a child so that the children stay in `order`, the schema's sequence of local names;
// children with names outside the list are passed over.
pugi::xml_node insert_child_in_order(pugi::xml_node parent, std::string_view local,
                                     std::string_view prefix,
                                     const std::vector<std::string_view>& order);

}  // namespace kestrel::writer
