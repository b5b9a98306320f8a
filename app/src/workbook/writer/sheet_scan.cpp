/*
 * Reads the numbers of a few chosen columns from a sheet that has been split into text pieces, one
 * row at a time. scan_sheet first tries quick_row, a plain text read; when that gives up, the row
 * is parsed as XML and goes through open_row_edit and number_of. Both ways must give the same
 * numbers, so a change to one has to be matched in the other. Pieces are taken in document order,
 * because a row without a number counts on from the row before.
 */
#include "workbook/detail/writer/sheet_scan.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <utility>

#include "workbook/detail/package/failures.h"
#include "workbook/detail/package/xml_part.h"
#include "workbook/detail/sheet/markup.h"
#include "workbook/detail/sheet/references.h"
#include "workbook/detail/writer/sheet_edit.h"

namespace kestrel::workbook::writer {

namespace {

// By default pugixml drops text made of white space alone. The extra option keeps it where it is
// an element's sole content, as in a text of one space.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

using package::xml_failure;

// Whether a piece of sheet data is a row element ("<row", "<x:row").
bool is_row_piece(std::string_view piece) {
    return piece.starts_with('<') && sheet::start_tag_local_name(piece, 0) == "row";
}

// Plain numbers and shared strings, all that the templates hold in these columns, are read
// directly; a cell of any other type goes through the reader's cell reading, so both sides
// always agree on what a cell's number is.
Result<std::optional<std::uint32_t>> number_of(pugi::xml_node cell, std::string_view piece,
                                               const sheet::SharedStrings& strings, std::string_view part,
                                               std::uint32_t column) {
    const std::string_view type = cell.attribute("t").value();
    pugi::xml_node v = package::child_element(cell, "v");
    // An inline text sits under is and has no v, so a missing v means an empty cell just for the
    // other types.
    if (!v && type != "inlineStr") return std::optional<std::uint32_t>{};
    const std::string_view raw = v.text().get();
    if ((type.empty() || type == "n") && !raw.empty() &&
        raw.find_first_not_of("0123456789") == std::string_view::npos) {
        return sheet::cell_number(raw);
    }
    if (type == "s") {
        std::size_t index = 0;
        auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), index);
        // An index that does not parse or lies past the table is not judged here; it falls through
        // to the reader below.
        if (ec == std::errc() && end == raw.data() + raw.size() && index < strings.items.size()) {
            return sheet::cell_number(strings.items[index]);
        }
    }
    // The reader expects a whole sheet, so the row's text is wrapped in a minimal one. The whole
    // row is read again to get one cell, which is why the common types are handled before this
    // point.
    pugi::xml_document wrapper;
    const std::string text = "<worksheet><sheetData>" + std::string(piece) + "</sheetData></worksheet>";
    if (!wrapper.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8)) {
        return xml_failure(part, "is not well-formed XML");
    }
    Result<sheet::SheetCells> cells = sheet::read_sheet_cells(wrapper, strings, part);
    if (!cells) return cells.error();
    for (const sheet::Cell& found : cells.value().cells) {
        if (found.ref.col == column) return sheet::cell_number(sheet::cell_text(found.value));
    }
    return std::optional<std::uint32_t>{};
}

// A quick read of a row as the templates write it: <row r="N" ...> with <c r="E3" s="5"><v>0</v></c>
// cells holding plain numbers or shared strings. Anything else (prefixes, formulas, inline texts,
// CDATA, character references) makes it give up, and the row is parsed as XML instead.
struct QuickRow {
    std::optional<std::string_view> r;  // nullopt: the row has no r
    bool has_cells = false;
    // The first number is a place in the list of wanted columns, not a column of the sheet. A
    // wanted cell that is empty is listed too, with nullopt.
    std::vector<std::pair<std::size_t, std::optional<std::uint32_t>>> values;  // wanted column index, number
};

// The attributes of the tag that starts at text[at] ('<'): calls found(name, value) for each and
// returns the position past the tag, or npos; `closed` tells whether it ended with "/>".
template <class Found>
std::size_t read_tag(std::string_view text, std::size_t at, bool& closed, Found found) {
    std::size_t i = at + 1;
    while (i < text.size() && text[i] != ' ' && text[i] != '>' && text[i] != '/') ++i;
    for (;;) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
        if (i >= text.size()) return std::string_view::npos;
        if (text[i] == '>') {
            closed = false;
            return i + 1;
        }
        if (text[i] == '/') {
            if (i + 1 >= text.size() || text[i + 1] != '>') return std::string_view::npos;
            closed = true;
            return i + 2;
        }
        const std::size_t name_start = i;
        while (i < text.size() && text[i] != '=' && text[i] != ' ' && text[i] != '>') ++i;
        // The name, the equals sign and the quote must follow each other directly. Spaces around
        // the sign are valid XML but end the quick read.
        if (i + 1 >= text.size() || text[i] != '=' || (text[i + 1] != '"' && text[i + 1] != '\'')) {
            return std::string_view::npos;
        }
        const char quote = text[i + 1];
        const std::size_t value_start = i + 2;
        const std::size_t value_end = text.find(quote, value_start);
        if (value_end == std::string_view::npos) return std::string_view::npos;
        const std::string_view value = text.substr(value_start, value_end - value_start);
        // Values are handed on as they stand in the text, so one with a character reference would
        // arrive undecoded.
        if (value.find('&') != std::string_view::npos) return std::string_view::npos;
        found(text.substr(name_start, i - name_start), value);
        i = value_end + 1;
    }
}

bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<QuickRow> quick_row(std::string_view piece, const std::vector<std::uint32_t>& columns,
                                  const sheet::SharedStrings& strings) {
    // CDATA could hold "</c>" as plain text and mislead the search for a cell's end. Returning
    // nullopt is no error here; it sends the row to the XML parser.
    if (!piece.starts_with("<row") || piece.find("<![CDATA[") != std::string_view::npos) return std::nullopt;
    QuickRow row;
    bool closed = false;
    std::size_t at = read_tag(piece, 0, closed, [&](std::string_view name, std::string_view value) {
        if (name == "r" && !row.r) row.r = value;  // the first, as parsing the row would read it
    });
    if (at == std::string_view::npos) return std::nullopt;
    if (closed) return row;
    std::uint32_t column = 0;
    while (at < piece.size()) {
        // An open row succeeds just here. Anything else between cells, even white space, makes the
        // read give up.
        if (piece.compare(at, 6, "</row>") == 0) return row;
        // The character after "<c" is checked so that a longer element name starting with c is not
        // taken for a cell.
        if (piece.compare(at, 3, "<c ") != 0 && piece.compare(at, 3, "<c>") != 0 && piece.compare(at, 3, "<c/") != 0) {
            return std::nullopt;
        }
        std::string_view ref, type;
        at = read_tag(piece, at, closed, [&](std::string_view name, std::string_view value) {
            if (name == "r") ref = value;
            if (name == "t") type = value;
        });
        if (at == std::string_view::npos) return std::nullopt;
        if (!ref.empty()) {
            const std::optional<sheet::CellRef> parsed = sheet::parse_cell_ref(ref);
            if (!parsed) return std::nullopt;
            // A cell without r takes the column after the one before it, the same rule as in
            // open_row_edit.
            column = parsed->col;
        } else {
            ++column;
        }
        row.has_cells = true;
        const auto wanted = std::find(columns.begin(), columns.end(), column);
        std::optional<std::uint32_t> value;
        if (!closed) {
            const std::size_t end = piece.find("</c>", at);
            if (end == std::string_view::npos) return std::nullopt;
            const std::string_view content = piece.substr(at, end - at);
            at = end + 4;
            // Cells in other columns are skipped before their content is looked at, so a formula
            // there does not force the slow way.
            if (wanted == columns.end()) continue;
            if (!content.starts_with("<v>") || !content.ends_with("</v>")) return std::nullopt;
            // The 7 is the length of "<v>" and "</v>" together: "<v>12</v>" has 9 characters,
            // which leaves the 2 from position 3.
            const std::string_view raw = content.substr(3, content.size() - 7);
            if (!all_digits(raw)) return std::nullopt;
            if (type.empty() || type == "n") {
                value = sheet::cell_number(raw);
            } else if (type == "s") {
                std::size_t index = 0;
                std::from_chars(raw.data(), raw.data() + raw.size(), index);
                if (index >= strings.items.size()) return std::nullopt;
                value = sheet::cell_number(strings.items[index]);
            } else {
                return std::nullopt;
            }
        } else if (wanted == columns.end()) {
            continue;
        }
        // An empty cell is recorded as well, so that when a column is repeated the last cell
        // counts, as it does after open_row_edit.
        row.values.emplace_back(static_cast<std::size_t>(wanted - columns.begin()), value);
    }
    return std::nullopt;
}

}  // namespace

// The returned node belongs to doc, and loading the next row into the same doc makes it invalid.
// The caller has to finish with one row before parsing another.
Result<pugi::xml_node> parse_row(pugi::xml_document& doc, std::string_view piece, std::string_view part) {
    if (!doc.load_buffer(piece.data(), piece.size(), kParseOptions, pugi::encoding_utf8)) {
        return xml_failure(part, "is not well-formed XML");
    }
    return doc.document_element();
}

Result<SheetScan> scan_sheet(const SplitSheet& sheet, const sheet::SharedStrings& strings, std::string_view part,
                             const std::vector<std::uint32_t>& columns) {
    SheetScan scan;
    // Pieces that are not rows keep the 0, which sets them apart from real rows in row_numbers.
    scan.row_numbers.assign(sheet.pieces.size(), 0);
    scan.numbers.assign(columns.size(), ColumnNumbers{});
    pugi::xml_document doc;
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < sheet.pieces.size(); ++i) {
        const std::string_view piece = sheet.pieces[i];
        if (!is_row_piece(piece)) continue;
        // The quick read knows just tags without a prefix, so a sheet that uses one is parsed as
        // XML throughout.
        if (std::optional<QuickRow> quick = sheet.prefix.empty() ? quick_row(piece, columns, strings) : std::nullopt) {
            const std::optional<std::uint32_t> row_number = sheet::row_number(quick->r, previous);
            if (!row_number) return xml_failure(part, "has a row outside the sheet");
            const std::uint32_t number = *row_number;
            previous = number;
            scan.row_numbers[i] = number;
            // A row without cells still gets its number, and later rows count on from it, but it
            // does not raise the highest row.
            if (!quick->has_cells) continue;
            scan.highest = std::max(scan.highest, number);
            for (const auto& [wanted, value] : quick->values) {
                ColumnNumbers& target = scan.numbers[wanted];
                // The column grows when a number arrives, and rows skipped on the way hold
                // nullopt. A value for row 7 makes the size 8.
                if (target.size() <= number) target.resize(number + 1);
                target[number] = value;
            }
            continue;
        }
        Result<pugi::xml_node> row = parse_row(doc, piece, part);
        if (!row) return row.error();
        // Rows may leave out their number; they then follow the row before.
        const pugi::xml_attribute r = row.value().attribute("r");
        const std::optional<std::uint32_t> row_number =
            sheet::row_number(r ? std::optional<std::string_view>(r.value()) : std::nullopt, previous);
        if (!row_number) return xml_failure(part, "has a row outside the sheet");
        const std::uint32_t number = *row_number;
        previous = number;
        scan.row_numbers[i] = number;
        Result<RowEdit> cells = open_row_edit(row.value(), number, sheet.prefix);
        if (!cells) return cells.error();
        if (cells.value().cells.empty()) continue;
        scan.highest = std::max(scan.highest, number);
        for (const auto& [column, cell] : cells.value().cells) {
            const auto wanted = std::find(columns.begin(), columns.end(), column);
            if (wanted == columns.end()) continue;
            Result<std::optional<std::uint32_t>> value = number_of(cell, piece, strings, part, column);
            if (!value) return value.error();
            ColumnNumbers& target = scan.numbers[static_cast<std::size_t>(wanted - columns.begin())];
            if (target.size() <= number) target.resize(number + 1);
            target[number] = value.value();
        }
    }
    // Brings the columns to one length, so each can be indexed by any row up to highest, and
    // highest_row gives that same row for each of them. Since highest counts rows with a cell in
    // any column, this can add empty slots but cuts nothing off. A sheet without cells leaves one
    // slot for row 0.
    for (ColumnNumbers& column : scan.numbers) column.resize(static_cast<std::size_t>(scan.highest) + 1);
    return scan;
}

}  // namespace kestrel::workbook::writer
