/*
 * Converts between written cell references such as "$B$7" and pairs of column and row numbers,
 * both counted from 1. Parsing accepts '$' signs and small letters but drops that detail, so text
 * written back is in capitals without '$'. Zero marks a missing half while parsing and never
 * appears in a parsed cell.
 */
#include "workbook/detail/sheet/references.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace kestrel::workbook::sheet {

namespace {

// Parses "$F$19"-style text from pos; stops at the first character that is not part of it.
// Either half may be missing (whole rows "3", whole columns "A"); 0 stands for a missing half.
bool parse_ref_halves(std::string_view text, std::uint32_t& col, std::uint32_t& row) {
    std::size_t i = 0;
    col = 0;
    row = 0;
    if (i < text.size() && text[i] == '$') ++i;
    std::size_t letters = 0;
    while (i < text.size() && ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z'))) {
        // The limits of three letters and seven digits also keep col and row from overflowing
        // before the sheet's bounds are checked.
        if (++letters > 3) return false;
        // Clearing bit 0x20 turns an ASCII small letter into its capital.
        const char upper = static_cast<char>(text[i] & ~0x20);
        col = col * 26 + static_cast<std::uint32_t>(upper - 'A' + 1);
        ++i;
    }
    if (i < text.size() && text[i] == '$') {
        if (letters == 0) return false;
        ++i;
    }
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (++digits > 7) return false;
        row = row * 10 + static_cast<std::uint32_t>(text[i] - '0');
        ++i;
    }
    // The text must be used up entirely, so "A1x" fails.
    if (i != text.size() || (letters == 0 && digits == 0)) return false;
    if (col > kMaxColumn || row > kMaxRow) return false;
    // A written row 0 would otherwise pass for a missing row.
    if (digits > 0 && row == 0) return false;
    return true;
}

}  // namespace

std::optional<CellRef> parse_cell_ref(std::string_view text) {
    std::uint32_t col;
    std::uint32_t row;
    if (!parse_ref_halves(text, col, row) || col == 0 || row == 0) return std::nullopt;
    return CellRef{col, row};
}

// A lone "B2" gives the range B2:B2. Whole columns such as "A:C" give nothing, since each side
// must be a full cell.
std::optional<RangeRef> parse_range_ref(std::string_view text) {
    const auto colon = text.find(':');
    const std::string_view first_text = text.substr(0, colon);
    const std::string_view last_text = colon == std::string_view::npos ? first_text : text.substr(colon + 1);
    const auto first = parse_cell_ref(first_text);
    const auto last = parse_cell_ref(last_text);
    if (!first || !last) return std::nullopt;
    // Columns and rows are ordered separately, so "C2:A5" becomes A2:C5.
    return RangeRef{{std::min(first->col, last->col), std::min(first->row, last->row)},
                    {std::max(first->col, last->col), std::max(first->row, last->row)}};
}

std::string column_letters(std::uint32_t col) {
    std::string out;
    while (col > 0) {
        // There is no letter for zero, hence the col - 1: 28 gives 'B' from 27 % 26, then 27 / 26
        // leaves 1, which gives 'A', so "AB".
        const std::uint32_t digit = (col - 1) % 26;
        out.insert(out.begin(), static_cast<char>('A' + digit));
        col = (col - 1) / 26;
    }
    return out;
}

std::string cell_ref_text(CellRef ref) { return column_letters(ref.col) + std::to_string(ref.row); }

std::string range_ref_text(RangeRef range) { return cell_ref_text(range.first) + ":" + cell_ref_text(range.last); }

// Without r the row follows the previous one; a previous of 0 makes the first row 1.
std::optional<std::uint32_t> row_number(std::optional<std::string_view> r, std::uint32_t previous) {
    if (!r) {
        if (previous >= kMaxRow) return std::nullopt;
        return previous + 1;
    }
    std::uint32_t number = 0;
    const auto [end, ec] = std::from_chars(r->data(), r->data() + r->size(), number);
    // The whole attribute must be digits: signs, blanks and trailing characters fail, while
    // leading zeros are accepted.
    if (ec != std::errc{} || end != r->data() + r->size() || number == 0 || number > kMaxRow) return std::nullopt;
    return number;
}

}  // namespace kestrel::workbook::sheet
