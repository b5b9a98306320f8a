#pragma once
// Worksheet cells as a workbook stores them: references, stored values, the text and number of a
// cell as the label conversions read them, merged ranges and the highest row of a sheet.

#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "base/result.h"
#include "workbook/detail/package/zip_read.h"

namespace kestrel::workbook {

// The largest sheet a spreadsheet application knows: XFD1048576.
inline constexpr std::uint32_t kMaxRow = 1048576;
inline constexpr std::uint32_t kMaxColumn = 16384;
// The longest text a spreadsheet cell holds, in UTF-16 code units as spreadsheet applications
// count them. The writer refuses longer texts; the package limits of the reader cover the rest.
inline constexpr std::size_t kMaxCellTextUnits = 32767;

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
std::string cell_ref_text(CellRef ref);          // "F19"
std::string range_ref_text(RangeRef range);      // "F19:F34"

enum class CellValueKind : std::uint8_t { Empty, Text, Number, Boolean, Error };

// The value a workbook stores for a cell; for a formula cell, the result stored with it.
struct CellValue {
    CellValueKind kind = CellValueKind::Empty;
    std::string text;  // Text: the text (rich text runs joined, escapes decoded); Error: the code
    double number = 0;
    bool boolean = false;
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

// The shared string table, one text per <si>, runs joined, phonetic runs (<rPh>) left out.
struct SharedStrings {
    std::vector<std::string> items;
};
kestrel::Result<SharedStrings> read_shared_strings(const pugi::xml_document& doc, std::string_view part_name);
// Through the workbook's relationships; an empty table when the workbook has none.
kestrel::Result<SharedStrings> load_shared_strings(const Package& package, std::string_view workbook_part);

struct Cell {
    CellRef ref;
    CellValue value;
};

struct SheetCells {
    std::vector<Cell> cells;       // cells that hold a value, sorted by row then column, one each
    std::vector<RangeRef> merged;  // merged ranges in sheet order; whole rows/columns left out
    std::uint32_t highest_row = 0; // the largest row of any cell, formatting-only cells included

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
// A large sheet is read in parts side by side, at most this many, each of this many runs or more.
inline constexpr std::size_t kMaxSheetParts = 4;
inline constexpr std::size_t kRunsPerPart = 4;

// The cells of a worksheet part's text, as parse_xml_in_place and read_sheet_cells give them.
// Text longer than run_bytes is parsed a run of rows at a time when it is laid out plainly
// enough, which needs far less memory; the result and any failure are the same either way.
// The bytes may be overwritten; 0 parses the text whole.
kestrel::Result<SheetCells> read_sheet_text(std::string_view part_name, std::string& bytes,
                                            const SharedStrings& strings, const ColumnFilter* columns = nullptr,
                                            std::size_t run_bytes = kSheetRunBytes);

// The same read a run of rows at a time, for text that check_xml_part has passed: nullopt when
// the text is not laid out plainly enough for that (see split_sheet_data) or anything in it
// fails; it must then be read whole, which also gives the failure exactly as it comes.
std::optional<SheetCells> read_sheet_in_runs(std::string_view part_name, std::string_view text,
                                             const SharedStrings& strings, const ColumnFilter* columns,
                                             std::size_t run_bytes);

struct LoadedSheet {
    SheetEntry entry;
    SheetCells cells;
};

// Picks the columns to keep for a sheet; nullptr keeps all. Called only on the thread that calls
// load_sheets.
using ColumnChoice = std::function<const ColumnFilter*(const SheetEntry&)>;

// Called for each sheet that reads without failure, on the thread that read it, before that
// thread reads another: for work on one sheet's cells alone (taking its labels, say), which then
// runs while other sheets are still being read. It may take the cells out of the sheet.
using SheetRead = std::function<void(std::size_t index, LoadedSheet& sheet)>;

// Every sheet of the package, in workbook order, with its cells. This thread takes the sheets from
// the archive one after the other while helper threads inflate and parse them, a sheet each at a
// time; the first failure in workbook order is the one returned.
kestrel::Result<std::vector<LoadedSheet>> load_sheets(const Package& package, const ColumnChoice& columns = {},
                                                      const SheetRead& on_read = {});

}  // namespace kestrel::workbook
