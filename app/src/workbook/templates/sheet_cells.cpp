/*
 * Translates 1-based cell positions into the zero-based indexes of libxlsxwriter and passes each
 * call's result to keep. A failed call does not block later ones, so the recorded error says what
 * went wrong first, not that writing stopped there.
 */
#include "sheet_cells.h"

namespace kestrel::templates {
namespace {

// Rows and columns must be at least 1; a 0 would wrap round to the largest index.
lxw_row_t row_index(std::uint32_t row) { return static_cast<lxw_row_t>(row - 1); }
lxw_col_t column_index(std::uint32_t column) { return static_cast<lxw_col_t>(column - 1); }

}  // namespace

void SheetCells::keep(lxw_error error) {
    // A later success cannot clear a recorded failure, nor can a later failure replace it.
    if (error_ == LXW_NO_ERROR) error_ = error;
}

void SheetCells::text(std::uint32_t row, std::uint32_t column, std::string_view value, lxw_format* format) {
    // A string_view need not end in a null character, which the library's C string parameter
    // requires.
    const std::string owned(value);
    keep(worksheet_write_string(sheet_, row_index(row), column_index(column), owned.c_str(), format));
}

void SheetCells::number(std::uint32_t row, std::uint32_t column, double value, lxw_format* format) {
    keep(worksheet_write_number(sheet_, row_index(row), column_index(column), value, format));
}

void SheetCells::blank(std::uint32_t row, std::uint32_t column, lxw_format* format) {
    // The library skips a blank cell that has no format.
    keep(worksheet_write_blank(sheet_, row_index(row), column_index(column), format));
}

void SheetCells::merged_text(std::uint32_t first_row, std::uint32_t first_column, std::uint32_t last_row,
                             std::uint32_t last_column, std::string_view value, lxw_format* format) {
    const std::string owned(value);
    keep(worksheet_merge_range(sheet_, row_index(first_row), column_index(first_column), row_index(last_row),
                               column_index(last_column), owned.c_str(), format));
}

void SheetCells::merged_number(std::uint32_t first_row, std::uint32_t first_column, std::uint32_t last_row,
                               std::uint32_t last_column, double value, lxw_format* format) {
    // The library merges with a text; the number then replaces the empty top-left cell.
    merged_text(first_row, first_column, last_row, last_column, "", format);
    // Must follow the merge, whose empty text would otherwise overwrite the number.
    number(first_row, first_column, value, format);
}

void SheetCells::column_width(std::uint32_t column, double width) {
    keep(worksheet_set_column(sheet_, column_index(column), column_index(column), width, nullptr));
}

void SheetCells::row_height(std::uint32_t row, double height) {
    keep(worksheet_set_row(sheet_, row_index(row), height, nullptr));
}

}  // namespace kestrel::templates
