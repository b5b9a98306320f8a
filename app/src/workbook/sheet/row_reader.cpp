#include "row_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <system_error>

#include "texts.h"
#include "workbook/detail/package/failures.h"
#include "workbook/detail/package/xml_part.h"

namespace kestrel::workbook::sheet {

using kestrel::Error;
using kestrel::Result;
using kestrel::Status;
using package::attribute_named;
using package::child_element;
using package::is_element;

namespace {

std::string_view trim_ascii(std::string_view text) {
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<double> parse_number(std::string_view text) {
    text = trim_ascii(text);
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// An error cell's code when a workbook may store it; otherwise the failure that names it.
Status check_error_code(std::string_view part, const std::string& code) {
    if (is_known_error_code(code)) return {};
    if (Status checked = check_text(part, code); !checked) return checked;
    return Error{"Unsupported cell error value '" + code + "'"};
}

bool cell_before(const Cell& a, const Cell& b) {
    return a.ref.row != b.ref.row ? a.ref.row < b.ref.row : a.ref.col < b.ref.col;
}

// Whether text is 1 to 15 ASCII digits, and their value: a number that a double holds exactly,
// as parsing the text as a double gives it.
bool whole_number(std::string_view text, std::uint64_t& value) {
    if (text.empty() || text.size() > 15) return false;
    std::uint64_t number = 0;
    for (const char c : text) {
        const auto digit = static_cast<unsigned>(c - '0');
        if (digit > 9) return false;
        number = number * 10 + digit;
    }
    value = number;
    return true;
}

// The value of a cell of this type whose <v> holds raw_view.
// A cell that names table item `index`: its text, or without the table (strings null) the
// number, kept for later. False when no item, or no table, can have that number.
bool name_shared_string(std::size_t index, const SharedStrings* strings, CellValue& value) {
    value.kind = CellValueKind::Text;
    if (!strings) {
        if (index >= kNoSharedString) return false;
        value.shared = static_cast<std::uint32_t>(index);
        return true;
    }
    if (index >= strings->items.size()) return false;
    value.text = strings->items[index];
    return true;
}

// Without the table (strings null), a shared string's number is kept in the value.
Result<CellValue> value_of_text(std::string_view type, std::string_view raw_view, const SharedStrings* strings,
                                std::string_view part, CellRef ref) {
    const auto where = [ref] { return cell_ref_text(ref); };
    const auto raw_text = [raw_view] { return std::string(raw_view); };
    CellValue value;
    if (type == "s") {
        std::size_t index = 0;
        const std::string_view digits = trim_ascii(raw_view);
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
        if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size()) {
            return package::xml_failure_in(
                part, "cell " + where() + " names the shared string '" + raw_text() + "', which is no index");
        }
        if (!name_shared_string(index, strings, value)) {
            if (!strings) return Error{"no shared string table holds so many items"};
            return package::xml_failure_in(part, "cell " + where() + " names the shared string " +
                                                     std::to_string(index) + ", beyond the " +
                                                     std::to_string(strings->items.size()) + " the workbook holds");
        }
    } else if (type == "str" || type == "d") {
        value.kind = CellValueKind::Text;
        value.text = decode_escapes(raw_view);
        if (auto checked = check_text(part, value.text); !checked) return checked.error();
    } else if (type == "b") {
        const std::string_view flag = trim_ascii(raw_view);
        if (flag == "1" || flag == "true") {
            value.boolean = true;
        } else if (flag == "0" || flag == "false") {
            value.boolean = false;
        } else {
            return package::xml_failure_in(
                part, "cell " + where() + " holds the boolean '" + raw_text() + "', which is neither 0 nor 1");
        }
        value.kind = CellValueKind::Boolean;
    } else if (type == "e") {
        const std::string code(trim_ascii(raw_view));
        if (Status known = check_error_code(part, code); !known) return known.error();
        value.kind = CellValueKind::Error;
        value.text = code;
    } else if (type.empty() || type == "n") {
        if (trim_ascii(raw_view).empty()) return value;
        const auto number = parse_number(raw_view);
        if (!number)
            return package::xml_failure_in(
                part, "cell " + where() + " holds the number '" + raw_text() + "', which is no number");
        value.kind = CellValueKind::Number;
        value.number = *number;
    } else {
        return package::xml_failure_in(part, "cell " + where() + " has the unknown type '" + std::string(type) + "'");
    }
    return value;
}

Result<CellValue> read_cell_value(const pugi::xml_node& cell, std::string_view type, const SharedStrings* strings,
                                  std::string_view part, CellRef ref) {
    CellValue value;
    if (type == "inlineStr") {
        const pugi::xml_node item = package::child_element(cell, "is");
        if (!item) return value;
        value.kind = CellValueKind::Text;
        value.text = string_item_text(item);
        if (auto checked = check_text(part, value.text); !checked) return checked.error();
        return value;
    }
    const pugi::xml_node v = package::child_element(cell, "v");
    if (!v) return value;  // a formula without its result, or a cell with formatting only
    std::string storage;
    return value_of_text(type, element_text(v, storage), strings, part, ref);
}

constexpr std::size_t npos = std::string_view::npos;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bytes a plain attribute value holds: not its quote (checked apart), '<', '&', tab, LF or CR.
constexpr auto kPlainValueByte = [] {
    std::array<bool, 256> table{};
    for (std::size_t b = 0; b < table.size(); ++b)
        table[b] = b != '<' && b != '&' && b != '\t' && b != '\n' && b != '\r';
    return table;
}();

constexpr auto kPlainNameByte = [] {
    std::array<bool, 256> table{};
    for (std::size_t b = 0; b < table.size(); ++b) {
        table[b] = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' || b == ':' ||
                   b == '-' || b == '.';
    }
    return table;
}();

// Whether the text at `at` is `literal`.
template <std::size_t N>
bool is_at(std::string_view text, std::size_t at, const char (&literal)[N]) {
    return text.size() - at >= N - 1 && std::memcmp(text.data() + at, literal, N - 1) == 0;
}

// Whether the text at `at` opens a tag of this name ("<row", "<c"): the name ends there.
template <std::size_t N>
bool tag_named_at(std::string_view text, std::size_t at, const char (&open)[N]) {
    if (!is_at(text, at, open)) return false;
    const std::size_t next = at + N - 1;
    return next < text.size() && (is_blank(text[next]) || text[next] == '>' || text[next] == '/');
}

std::size_t skip_blanks(std::string_view text, std::size_t at) {
    while (at < text.size() && is_blank(text[at])) ++at;
    return at;
}

// A cell's start tag as spreadsheet applications write it: <c r="B7"> with s="3" and then t="s"
// perhaps after the reference, ending in '>' or "/>", the reference in capitals without '$'.
// Returns the position after the tag, with what the general attribute walk would read from it,
// or npos for any other form, which that walk then reads.
std::size_t quick_cell_tag(std::string_view text, std::size_t at, std::string_view row_digits, std::uint32_t row_number,
                           CellRef& ref, std::string_view& type, bool& closed) {
    const char* p = text.data() + at;
    const char* const end = text.data() + text.size();
    // Room for the longest reference and its quote, so that reading it needs no bounds checks.
    if (end - p < 18 || std::memcmp(p, "<c r=\"", 6) != 0) return npos;
    p += 6;
    std::uint32_t col = 0;
    const char* const letters = p;
    while (static_cast<unsigned>(*p - 'A') < 26 && p - letters < 3)
        col = col * 26 + static_cast<std::uint32_t>(*p++ - 'A' + 1);
    if (p == letters || static_cast<unsigned>(*p - '1') > 8) return npos;
    std::uint32_t row = 0;
    // Nearly always the row's own number, as its start tag writes it.
    if (!row_digits.empty() && std::memcmp(p, row_digits.data(), row_digits.size()) == 0 &&
        p[row_digits.size()] == '"') {
        row = row_number;
        p += row_digits.size();
    } else {
        const char* const digits = p;
        while (static_cast<unsigned>(*p - '0') < 10 && p - digits < 7)
            row = row * 10 + static_cast<std::uint32_t>(*p++ - '0');
        if (*p != '"' || row > kMaxRow) return npos;
    }
    if (col > kMaxColumn) return npos;
    ++p;
    if (end - p >= 4 && std::memcmp(p, " s=\"", 4) == 0) {
        p += 4;
        const char* const style = p;
        while (p < end && *p >= '0' && *p <= '9') ++p;
        if (p == style || p >= end || *p != '"') return npos;
        ++p;
    }
    type = {};
    if (end - p >= 4 && std::memcmp(p, " t=\"", 4) == 0) {
        p += 4;
        const char* const name = p;
        while (p < end && ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))) ++p;
        if (p == name || p >= end || *p != '"') return npos;
        type = std::string_view(name, static_cast<std::size_t>(p - name));
        ++p;
    }
    if (p < end && *p == '>') {
        closed = false;
        ++p;
    } else if (end - p >= 2 && p[0] == '/' && p[1] == '>') {
        closed = true;
        p += 2;
    } else {
        return npos;
    }
    ref = CellRef{col, row};
    return static_cast<std::size_t>(p - text.data());
}

// The attributes of a start tag from just after its name, each as found(name, value), when they
// are laid out plainly: name="value" (or '), each after white space, values without '<', '&' or
// white space other than blanks. Returns the position after the tag ("closed" when it ends in
// "/>"), or npos for anything else.
template <class Found>
std::size_t plain_attributes(std::string_view text, std::size_t at, bool& closed, Found found) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    for (;;) {
        const std::size_t after_blanks = skip_blanks(text, at);
        const bool spaced = after_blanks > at;
        at = after_blanks;
        if (at >= size) return npos;
        if (bytes[at] == '>') {
            closed = false;
            return at + 1;
        }
        if (bytes[at] == '/') {
            if (at + 1 >= size || bytes[at + 1] != '>') return npos;
            closed = true;
            return at + 2;
        }
        const std::size_t name_start = at;
        // A name starts with a letter, '_' or ':'; parsing refuses a tag whose name does not.
        const unsigned char first = bytes[at];
        if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_' || first == ':')) {
            return npos;
        }
        while (at < size && kPlainNameByte[bytes[at]]) ++at;
        if (!spaced || at == name_start || at + 1 >= size || bytes[at] != '=') return npos;
        const unsigned char quote = bytes[at + 1];
        if (quote != '"' && quote != '\'') return npos;
        const std::size_t value_start = at + 2;
        std::size_t value_end = value_start;
        while (value_end < size && bytes[value_end] != quote && kPlainValueByte[bytes[value_end]]) ++value_end;
        if (value_end >= size || bytes[value_end] != quote) return npos;
        found(text.substr(name_start, at - name_start), text.substr(value_start, value_end - value_start));
        at = value_end + 1;
    }
}
}  // namespace

void RowReader::store(Cell cell) {
    if (!out_.cells.empty() && !cell_before(out_.cells.back(), cell)) sorted_ = false;
    out_.cells.push_back(std::move(cell));
}

void RowReader::append(RowReader&& later) {
    if (!later.sorted_ || (!out_.cells.empty() && !later.out_.cells.empty() &&
                           !cell_before(out_.cells.back(), later.out_.cells.front()))) {
        sorted_ = false;
    }
    out_.cells.insert(out_.cells.end(), std::make_move_iterator(later.out_.cells.begin()),
                      std::make_move_iterator(later.out_.cells.end()));
    out_.highest_row = std::max(out_.highest_row, later.out_.highest_row);
}

Status RowReader::read(const pugi::xml_node& parent) {
    for (pugi::xml_node row = parent.first_child(); row; row = row.next_sibling()) {
        if (!is_element(row, "row")) continue;
        if (Status read = read_row(row); !read) return read;
    }
    return {};
}

bool RowReader::read_plain(std::string_view run) {
    // What reading the run changes, put back when it turns out not to be plain.
    const std::size_t cells_before = out_.cells.size();
    const std::uint32_t highest_before = out_.highest_row;
    const std::uint32_t row_before = row_number_;
    const bool known_before = row_known_;
    const bool sorted_before = sorted_;
    const auto not_plain = [&] {
        out_.cells.erase(out_.cells.begin() + static_cast<std::ptrdiff_t>(cells_before), out_.cells.end());
        out_.highest_row = highest_before;
        row_number_ = row_before;
        row_known_ = known_before;
        sorted_ = sorted_before;
        return false;
    };
    std::string storage;
    std::size_t at = skip_blanks(run, 0);
    while (at < run.size()) {
        if (!tag_named_at(run, at, "<row")) return not_plain();
        std::optional<std::string_view> r;
        bool closed = false;
        at = plain_attributes(run, at + 4, closed, [&](std::string_view name, std::string_view value) {
            if (name == "r" && !r) r = value;  // the first, as the parsed row gives it
        });
        if (at == npos || (!r && !row_known_)) return not_plain();
        const std::optional<std::uint32_t> number = row_number(r, row_number_);
        if (!number) return not_plain();
        row_number_ = *number;
        row_known_ = true;
        // The row's number as written, when that is its plain decimal form (7 digits at most).
        std::string_view row_digits;
        if (r && !r->empty() && r->size() <= 7 && (*r)[0] != '0') row_digits = *r;
        std::uint32_t col = 0;
        while (!closed) {
            at = skip_blanks(run, at);
            if (is_at(run, at, "</row>")) {
                at += 6;
                break;
            }
            // Nearly every cell is laid out one way; those are read without the general
            // attribute walk, with the same result.
            CellRef ref;
            std::string_view type;
            bool empty = false;
            if (const std::size_t after = quick_cell_tag(run, at, row_digits, row_number_, ref, type, empty);
                after != npos) {
                at = after;
            } else {
                if (!tag_named_at(run, at, "<c")) return not_plain();
                std::optional<std::string_view> cell_r;
                at = plain_attributes(run, at + 2, empty, [&](std::string_view name, std::string_view value) {
                    if (name == "r") cell_r = value;  // the last, as reading a parsed cell takes it
                    if (name == "t") type = value;
                });
                if (at == npos) return not_plain();
                if (cell_r) {
                    const auto parsed = parse_cell_ref(*cell_r);
                    if (!parsed) return not_plain();
                    ref = *parsed;
                } else {
                    if (col >= kMaxColumn) return not_plain();
                    ref = CellRef{col + 1, row_number_};
                }
            }
            col = ref.col;
            out_.highest_row = std::max(out_.highest_row, ref.row);
            if (empty) continue;
            at = skip_blanks(run, at);
            if (is_at(run, at, "</c>")) {  // formatting only
                at += 4;
                continue;
            }
            if (!is_at(run, at, "<v>")) return not_plain();
            const std::size_t text_start = at + 3;
            const std::size_t lt = run.find('<', text_start);
            if (lt == npos || !is_at(run, lt, "</v>")) return not_plain();
            at = skip_blanks(run, lt + 4);
            if (!is_at(run, at, "</c>")) return not_plain();
            at += 4;
            const std::string_view raw = run.substr(text_start, lt - text_start);
            // Numbers and shared strings that are whole numbers, nearly all values, read here.
            if (std::uint64_t whole = 0; (type.empty() || type == "n" || type == "s") && whole_number(raw, whole)) {
                if (columns_ && !columns_->test(ref.col)) continue;
                CellValue value;
                if (type == "s") {
                    if (!name_shared_string(whole, strings_, value)) return not_plain();
                } else {
                    value.kind = CellValueKind::Number;
                    value.number = static_cast<double>(whole);
                }
                store(Cell{ref, std::move(value)});
                continue;
            }
            std::string_view text;
            if (!plain_character_data(raw, storage, text)) return not_plain();
            if (columns_ && !columns_->test(ref.col)) {
                if (type == "e" && !check_error_code(part_name_, std::string(trim_ascii(text)))) return not_plain();
                continue;
            }
            if (type == "inlineStr") return not_plain();
            auto value = value_of_text(type, text, strings_, part_name_, ref);
            if (!value) return not_plain();
            if (value.value().kind == CellValueKind::Empty) continue;
            store(Cell{ref, std::move(value).value()});
        }
        at = skip_blanks(run, at);
    }
    return true;
}

SheetCells RowReader::finish(const pugi::xml_node& root) {
    if (!sorted_) {
        // Out-of-order or repeated references: the last one written for a position counts.
        std::stable_sort(out_.cells.begin(), out_.cells.end(), cell_before);
        std::vector<Cell> unique;
        unique.reserve(out_.cells.size());
        for (auto& cell : out_.cells) {
            if (!unique.empty() && unique.back().ref == cell.ref) {
                unique.back() = std::move(cell);
            } else {
                unique.push_back(std::move(cell));
            }
        }
        out_.cells = std::move(unique);
    }
    const pugi::xml_node merges = child_element(root, "mergeCells");
    for (pugi::xml_node merge = merges.first_child(); merge; merge = merge.next_sibling()) {
        if (!is_element(merge, "mergeCell")) continue;
        if (const auto range = parse_range_ref(attribute_named(merge, "ref").value())) out_.merged.push_back(*range);
    }
    return std::move(out_);
}

Status RowReader::read_row(const pugi::xml_node& row) {
    // Rows and cells may leave out their position; they then follow the previous one.
    const pugi::xml_attribute r = row.attribute("r");
    if (!r && !row_known_) {
        return package::xml_failure_in(part_name_, "a row without its number follows rows not read here");
    }
    const std::optional<std::uint32_t> number =
        row_number(r ? std::optional<std::string_view>(r.value()) : std::nullopt, row_number_);
    if (!number) {
        if (r) {
            return package::xml_failure_in(part_name_,
                                           "the row number '" + std::string(r.value()) + "' lies outside the sheet");
        }
        return package::xml_failure_in(part_name_, "the sheet has rows beyond its last row");
    }
    row_number_ = *number;
    row_known_ = true;
    std::uint32_t col = 0;
    for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
        if (!is_element(cell, "c")) continue;
        CellRef ref;
        // Unprefixed attributes are in no namespace, so "r" and "t" are matched exactly.
        pugi::xml_attribute cell_r;
        pugi::xml_attribute t;
        for (pugi::xml_attribute a = cell.first_attribute(); a; a = a.next_attribute()) {
            const char* name = a.name();
            if (name[0] == 'r' && name[1] == '\0') cell_r = a;
            if (name[0] == 't' && name[1] == '\0') t = a;
        }
        if (cell_r) {
            const auto parsed = parse_cell_ref(cell_r.value());
            if (!parsed) {
                return package::xml_failure_in(
                    part_name_, "the cell reference '" + std::string(cell_r.value()) + "' is not a cell of the sheet");
            }
            ref = *parsed;
        } else {
            if (col >= kMaxColumn) {
                return package::xml_failure_in(part_name_, "a row has cells beyond the sheet's last column");
            }
            ref = CellRef{col + 1, row_number_};
        }
        col = ref.col;
        out_.highest_row = std::max(out_.highest_row, ref.row);

        const std::string_view type = t.value();
        // Formatting-only cells need no slot: they count for the highest row alone.
        if (!cell.first_child()) continue;
        if (columns_ && !columns_->test(ref.col)) {
            if (type != "e") continue;
            if (const pugi::xml_node v = child_element(cell, "v")) {
                std::string storage;
                if (Status known = check_error_code(part_name_, std::string(trim_ascii(element_text(v, storage))));
                    !known) {
                    return known;
                }
            }
            continue;
        }
        auto value = read_cell_value(cell, type, strings_, part_name_, ref);
        if (!value) return value.error();
        if (value.value().kind == CellValueKind::Empty) continue;
        store(Cell{ref, std::move(value).value()});
    }
    return {};
}

bool is_cell_sheet(const pugi::xml_node& root) {
    const std::string_view name = package::local_name(root);
    return name == "worksheet" || name == "dialogsheet";  // chart sheets hold no cells
}

Result<SheetCells> read_sheet_cells(const pugi::xml_document& sheet, const SharedStrings& strings,
                                    std::string_view part_name, const ColumnFilter* columns) {
    const pugi::xml_node root = sheet.document_element();
    if (!is_cell_sheet(root)) return SheetCells{};
    RowReader reader(&strings, part_name, columns);
    if (Status read = reader.read(child_element(root, "sheetData")); !read) return read.error();
    return reader.finish(root);
}

const CellValue* SheetCells::find(CellRef ref) const {
    const auto first = cells.begin();
    const auto last = cells.end();
    const auto it = std::lower_bound(first, last, ref, [](const Cell& cell, CellRef key) {
        return cell.ref.row != key.row ? cell.ref.row < key.row : cell.ref.col < key.col;
    });
    return (it != last && it->ref == ref) ? &it->value : nullptr;
}

std::string SheetCells::text(CellRef ref) const {
    const CellValue* value = find(ref);
    return value ? cell_text(*value) : std::string();
}

}  // namespace kestrel::workbook::sheet
