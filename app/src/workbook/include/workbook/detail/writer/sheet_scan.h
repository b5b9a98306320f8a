#pragma once
// What a template sheet holds before the writer changes it: which pieces of its sheet data are
// rows and their numbers, its highest row, and the cell numbers of the columns that place labels.

#include <cstdint>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "base/result.h"
#include "workbook/detail/sheet/sheet_cells.h"
#include "workbook/detail/writer/plan.h"
#include "workbook/detail/writer/sheet_split.h"

namespace kestrel::workbook::writer {

struct SheetScan {
    std::vector<std::uint32_t> row_numbers;  // by piece; 0 for pieces that are no row
    std::uint32_t highest = 0;               // of any cell, formatting-only cells included
    std::vector<ColumnNumbers> numbers;      // by wanted column, each up to the highest row
};

// Cell numbers as the workbook reader reads them. Fails on rows or cells outside the sheet and on
// values that do not read as their type.
Result<SheetScan> scan_sheet(const SplitSheet& sheet, const sheet::SharedStrings& strings, std::string_view part,
                             const std::vector<std::uint32_t>& columns);

// Parses one piece of sheet data (a row) on its own into doc.
Result<pugi::xml_node> parse_row(pugi::xml_document& doc, std::string_view piece, std::string_view part);

}  // namespace kestrel::workbook::writer
