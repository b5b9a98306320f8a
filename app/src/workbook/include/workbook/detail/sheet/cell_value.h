#pragma once
// What a cell holds as a workbook stores it, and the text and number of a cell as the label
// conversions read them, with the escapes that spreadsheet applications write into cell texts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel::workbook::sheet {

// The longest text a spreadsheet cell holds, in UTF-16 code units as spreadsheet applications
// count them. The writer refuses longer texts; the package limits of the reader cover the rest.
inline constexpr std::size_t kMaxCellTextUnits = 32767;

enum class CellValueKind : std::uint8_t { Empty, Text, Number, Boolean, Error };

// A cell's text that is still only its number in the shared string table (see
// read_sheet_in_runs); kNoSharedString when the text is there.
inline constexpr std::uint32_t kNoSharedString = UINT32_MAX;

// The value a workbook stores for a cell; for a formula cell, the result stored with it.
struct CellValue {
    CellValueKind kind = CellValueKind::Empty;
    std::string text;  // Text: the text (rich text runs joined, escapes decoded); Error: the code
    double number = 0;
    bool boolean = false;
    std::uint32_t shared = kNoSharedString;
};

// Shortest decimal form that reads back as the same double, never with an exponent and without
// a fraction for whole numbers: 12800, 0.5, -3, 0.0000001.
std::string format_number(double value);

// Cell text: empty, the text, the number as format_number, "TRUE"/"FALSE", or the error code.
std::string cell_text(const CellValue& value);

// The first maximal run of ASCII digits, when it fits an unsigned 32-bit number; later runs are
// not tried. "InW 12" -> 12, "-3" -> 3, "1.5" -> 1, "4294967296" -> nullopt, "Rob In" -> nullopt.
std::optional<std::uint32_t> cell_number(std::string_view cell_text);
// The same for a stored value, without making its text when the value is a plain count.
std::optional<std::uint32_t> cell_number(const CellValue& value);

// Decodes the _xHHHH_ escapes that spreadsheet applications write for characters XML cannot
// carry ("_x000D_" -> CR, "_x005F_" -> "_"); surrogate pairs of escapes become one character and
// an escape of a lone surrogate stays as written.
std::string decode_escapes(std::string_view text);
// The inverse for writing: characters XML 1.0 cannot carry, and a literal "_x" that would read as
// an escape, written as _xHHHH_. A CR stays: the XML printing writes it as &#13;.
std::string encode_escapes(std::string_view text);

// Error codes accepted in error cells ("#N/A", "#DIV/0!", ...).
bool is_known_error_code(std::string_view code);

}  // namespace kestrel::workbook::sheet
