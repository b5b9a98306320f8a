#pragma once
// Changing a worksheet: one row at a time (cells by column, created in order when missing, text
// and number values, styles, height), and the worksheet's list of merged ranges and dimension.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "base/result.h"
#include "workbook/detail/writer/plan.h"

namespace kestrel::workbook::writer {

// One row element and its cells by column, ascending.
struct RowEdit {
    pugi::xml_node row;
    std::string prefix;  // the namespace prefix of the part's elements, with ':'
    std::uint32_t number = 0;
    std::vector<std::pair<std::uint32_t, pugi::xml_node>> cells;
    std::uint32_t last_column_created = 0;
};

// Indexes the cells of a row element; cells without a reference follow the one before. Fails
// on a cell reference outside the sheet.
Result<RowEdit> open_row_edit(pugi::xml_node row, std::uint32_t number, std::string_view prefix);

// The cell's element, created (in column order, with its reference) when the row has none.
pugi::xml_node cell_element(RowEdit& row, std::uint32_t column);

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

// The references of the worksheet's merged ranges, in sheet order.
std::vector<std::string> merged_ranges(pugi::xml_node worksheet);
// Removes and adds ranges; the count stays true and an empty list goes away entirely.
void apply_merge_changes(pugi::xml_node worksheet, std::string_view prefix, const MergeChanges& changes);

// Widens the worksheet's dimension to reach the given cell.
void widen_dimension(pugi::xml_node worksheet, std::uint32_t last_row, std::uint32_t last_column);

// Inserts a child so that the children stay in `order`, the schema's sequence of local names;
// children with names outside the list are passed over.
pugi::xml_node insert_child_in_order(pugi::xml_node parent, std::string_view local, std::string_view prefix,
                                     const std::vector<std::string_view>& order);

}  // namespace kestrel::workbook::writer
