#pragma once
// Reads the rows of a sheet's cell table from one parsed piece after another: the whole sheet
// data element, or runs of its rows parsed one at a time. What carries from one row to the next
// (the position of rows that leave theirs out, whether the cells came in order) lives here.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <pugixml.hpp>

#include "base/result.h"
#include "workbook/detail/sheet/sheet_cells.h"

namespace kestrel::workbook::sheet {

class RowReader {
public:
    // Without the shared strings (nullptr), a cell that names one keeps its number for later.
    RowReader(const SharedStrings* strings, std::string_view part_name, const ColumnFilter* columns)
        : strings_(strings), part_name_(part_name), columns_(columns) {}

    std::size_t cell_count() const { return out_.cells.size(); }
    void reserve(std::size_t cells) { out_.cells.reserve(cells); }

    // For rows that follow rows this reader does not see: until a row gives its number, a row
    // without one cannot be placed, and reading it fails.
    void start_after_unknown_rows() { row_known_ = false; }

    // The cells that a reader of the rows after this reader's rows has read.
    void append(RowReader&& later);

    // The <row> elements among the children of parent, in order.
    kestrel::Status read(const pugi::xml_node& parent);
    // The same for the text of a run of rows laid out plainly, read without parsing it: unprefixed
    // <row> and <c> elements with plain attributes, each cell's value a <v> of plain character
    // data, nothing but white space between them. False, and the reader as it was, for anything
    // else, and for anything that does not read: the run is then parsed and read, with the same
    // cells or the failure that parsing or reading meets.
    bool read_plain(std::string_view run);

    // The cells read, sorted with one value per position, and the merged ranges of the sheet
    // whose root element this is.
    SheetCells finish(const pugi::xml_node& root);

private:
    kestrel::Status read_row(const pugi::xml_node& row);
    // Keeps a cell read, noting whether the cells still come in order.
    void store(Cell cell);

    const SharedStrings* strings_;
    std::string_view part_name_;
    const ColumnFilter* columns_;
    SheetCells out_;
    std::uint32_t row_number_ = 0;
    bool row_known_ = true;
    bool sorted_ = true;
};

// Whether the part whose root element this is holds cells (a worksheet does, a chart sheet not).
bool is_cell_sheet(const pugi::xml_node& root);

}  // namespace kestrel::workbook::sheet
