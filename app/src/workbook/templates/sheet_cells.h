#pragma once
// Thin wrapper over one worksheet that takes 1-based rows and columns, as the workbook's
// users count them, and keeps the first failure of any call so that callers can write a
// whole sheet and check once.

#include <xlsxwriter.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel::templates {

class SheetCells {
public:
    explicit SheetCells(lxw_worksheet* sheet) : sheet_(sheet) {}

    void text(std::uint32_t row, std::uint32_t column, std::string_view value, lxw_format* format);
    void number(std::uint32_t row, std::uint32_t column, double value, lxw_format* format);
    void blank(std::uint32_t row, std::uint32_t column, lxw_format* format);
    // Merges first..last (inclusive) and stores the value in the top-left cell.
    void merged_text(std::uint32_t first_row, std::uint32_t first_column, std::uint32_t last_row,
                     std::uint32_t last_column, std::string_view value, lxw_format* format);
    void merged_number(std::uint32_t first_row, std::uint32_t first_column, std::uint32_t last_row,
                       std::uint32_t last_column, double value, lxw_format* format);
    void column_width(std::uint32_t column, double width);
    void row_height(std::uint32_t row, double height);

    lxw_worksheet* sheet() const { return sheet_; }
    lxw_error first_error() const { return error_; }

private:
    void keep(lxw_error error);

    lxw_worksheet* sheet_;
    lxw_error error_ = LXW_NO_ERROR;
};

}  // namespace kestrel::templates
