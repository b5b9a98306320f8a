#pragma once
// Where a cell sits in a worksheet: cell and range references as a workbook writes them, and the
// number of a row, which a row may leave out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel::workbook::sheet {

// The largest sheet a spreadsheet application knows: XFD1048576.
inline constexpr std::uint32_t kMaxRow = 1048576;
inline constexpr std::uint32_t kMaxColumn = 16384;

// Column and row, both from 1 (column 5 is E).
struct CellRef {
    std::uint32_t col = 0;
    std::uint32_t row = 0;
    friend bool operator==(const CellRef&, const CellRef&) = default;
};

// A range with both corners complete; first is the top-left corner, last the bottom-right.
struct RangeRef {
    CellRef first;
    CellRef last;
    friend bool operator==(const RangeRef&, const RangeRef&) = default;
};

// "F19" (also "$F$19") within the sheet's bounds; nullopt otherwise.
std::optional<CellRef> parse_cell_ref(std::string_view text);
// "F3:F18", or a single cell "F3" (a one-cell range). Corners given in any order are put in
// order. Whole rows or columns ("3:5", "A:A") and anything out of bounds give nullopt.
std::optional<RangeRef> parse_range_ref(std::string_view text);
std::string column_letters(std::uint32_t col);  // 6 -> "F", 28 -> "AB"
std::string cell_ref_text(CellRef ref);         // "F19"
std::string range_ref_text(RangeRef range);     // "F19:F34"

// The number of a row whose r attribute is `r` (nullopt when it has none, and it then follows
// the row before, `previous`; 0 before the first row). nullopt when r is no number of a row of
// the sheet, or the row would come after the sheet's last.
std::optional<std::uint32_t> row_number(std::optional<std::string_view> r, std::uint32_t previous);

}  // namespace kestrel::workbook::sheet
