#include "workbook/detail/sheet/sheet_cells.h"

#include "base/ascii.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>
#include <iterator>
#include <thread>

#include "base/channel.h"
#include "base/utf8.h"
#include "sheet_runs.h"

namespace kestrel::workbook {

using kestrel::Error;
using kestrel::Result;

// ---------------------------------------------------------------------------------------------
// References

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
        if (++letters > 3) return false;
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
    if (i != text.size() || (letters == 0 && digits == 0)) return false;
    if (col > kMaxColumn || row > kMaxRow) return false;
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

std::optional<RangeRef> parse_range_ref(std::string_view text) {
    const auto colon = text.find(':');
    const std::string_view first_text = text.substr(0, colon);
    const std::string_view last_text = colon == std::string_view::npos ? first_text : text.substr(colon + 1);
    const auto first = parse_cell_ref(first_text);
    const auto last = parse_cell_ref(last_text);
    if (!first || !last) return std::nullopt;
    return RangeRef{{std::min(first->col, last->col), std::min(first->row, last->row)},
                    {std::max(first->col, last->col), std::max(first->row, last->row)}};
}

std::string column_letters(std::uint32_t col) {
    std::string out;
    while (col > 0) {
        const std::uint32_t digit = (col - 1) % 26;
        out.insert(out.begin(), static_cast<char>('A' + digit));
        col = (col - 1) / 26;
    }
    return out;
}

std::string cell_ref_text(CellRef ref) { return column_letters(ref.col) + std::to_string(ref.row); }

std::string range_ref_text(RangeRef range) { return cell_ref_text(range.first) + ":" + cell_ref_text(range.last); }

// ---------------------------------------------------------------------------------------------
// Values

std::string format_number(double value) {
    if (!std::isfinite(value)) return value != value ? "NaN" : (value < 0 ? "-inf" : "inf");
    // The shortest round-trip digits in scientific form, then written out in full.
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (ec != std::errc{}) return "0";
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    std::string out;
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    const auto e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    // The decimal point sits after digit number (exponent + 1).
    const int point = exponent + 1;
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

std::string cell_text(const CellValue& value) {
    switch (value.kind) {
        case CellValueKind::Empty: return {};
        case CellValueKind::Text:
        case CellValueKind::Error: return value.text;
        case CellValueKind::Number: return format_number(value.number);
        case CellValueKind::Boolean: return value.boolean ? "TRUE" : "FALSE";
    }
    return {};
}

std::optional<std::uint32_t> cell_number(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && !(text[i] >= '0' && text[i] <= '9')) ++i;
    if (i == text.size()) return std::nullopt;
    std::uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> cell_number(const CellValue& value) {
    // A whole number from 0 to 4294967295 is written as just its digits.
    if (value.kind == CellValueKind::Number && value.number >= 0 && value.number <= 4294967295.0 &&
        value.number == static_cast<double>(static_cast<std::uint32_t>(value.number))) {
        return static_cast<std::uint32_t>(value.number);
    }
    if (value.kind == CellValueKind::Empty) return std::nullopt;
    return cell_number(cell_text(value));
}

namespace {

// The code unit of an escape "_xHHHH_" at text[pos], or -1.
long escape_at(std::string_view text, std::size_t pos) {
    if (pos + 7 > text.size() || text[pos] != '_' || text[pos + 1] != 'x' || text[pos + 6] != '_') return -1;
    long value = 0;
    for (std::size_t k = 2; k < 6; ++k) {
        const int digit = ascii::hex_value(text[pos + k]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

std::string decode_escapes(std::string_view text) {
    if (text.find("_x") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const long unit = text[i] == '_' ? escape_at(text, i) : -1;
        if (unit < 0) {
            out += text[i++];
            continue;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const long low = escape_at(text, i + 7);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                utf8::append(out, static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
                i += 14;
                continue;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            out.append(text.substr(i, 7));  // a lone surrogate is no character
        } else {
            utf8::append(out, static_cast<char32_t>(unit));
        }
        i += 7;
    }
    return out;
}

std::string encode_escapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto escape = [&out](unsigned unit) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        out += "_x";
        for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
        out += '_';
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '_' && escape_at(text, i) >= 0) {
            escape('_');  // a literal "_xHHHH_" must not read back as an escape
            ++i;
        } else if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
            // A CR is written as the reference &#13; when the document is printed, which every
            // XML reader turns back into a CR; _x000D_ shows literally in some readers.
            escape(byte);
            ++i;
        } else if (byte == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xBE || static_cast<unsigned char>(text[i + 2]) == 0xBF)) {
            escape(static_cast<unsigned char>(text[i + 2]) == 0xBE ? 0xFFFE : 0xFFFF);
            i += 3;
        } else {
            out += text[i++];
        }
    }
    return out;
}

bool is_known_error_code(std::string_view code) {
    // The classic seven, and those newer spreadsheet versions store for dynamic arrays, data
    // types and external data.
    static constexpr std::array<std::string_view, 15> kCodes = {
        "#NULL!", "#DIV/0!", "#VALUE!", "#REF!",     "#NAME?",   "#NUM!",     "#N/A",     "#GETTING_DATA",
        "#SPILL!", "#CALC!", "#FIELD!", "#BLOCKED!", "#CONNECT!", "#UNKNOWN!", "#BUSY!",
    };
    return std::find(kCodes.begin(), kCodes.end(), code) != kCodes.end();
}

// ---------------------------------------------------------------------------------------------
// Texts inside parts

namespace {

Error xml_failure(std::string_view part, const std::string& what) {
    return Error{"XmlError: " + std::string(part) + ": " + what};
}

// The character data of a text element (<t>), CDATA sections included.
void append_element_text(const pugi::xml_node& element, std::string& out) {
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) out += child.value();
    }
}

// The element's text without copying when it is a single text node, the usual case.
std::string_view element_text(const pugi::xml_node& element, std::string& storage) {
    const pugi::xml_node first = element.first_child();
    if (!first) return {};
    if (!first.next_sibling() && (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata)) {
        return first.value();
    }
    storage.clear();
    append_element_text(element, storage);
    return storage;
}

// Text of a string item (<si> or <is>): its own <t> and the <t> of each run; phonetic runs
// (<rPh>) are reading aids, not part of the text.
std::string string_item_text(const pugi::xml_node& item) {
    // A plain item is one <t>.
    if (const pugi::xml_node only = item.first_child(); only && !only.next_sibling() && is_element(only, "t")) {
        std::string storage;
        return decode_escapes(element_text(only, storage));
    }
    std::string raw;
    for (pugi::xml_node child = item.first_child(); child; child = child.next_sibling()) {
        if (is_element(child, "t")) {
            append_element_text(child, raw);
        } else if (is_element(child, "r")) {
            for (pugi::xml_node run_child = child.first_child(); run_child; run_child = run_child.next_sibling()) {
                if (is_element(run_child, "t")) {
                    append_element_text(run_child, raw);
                }
            }
        }
    }
    return decode_escapes(raw);
}

// Character references can produce what UTF-8 cannot carry (&#xD800;); such text is refused.
kestrel::Status check_text(std::string_view part, const std::string& text) {
    if (!utf8::is_valid(text)) {
        return Error{"Uft8Error: " + std::string(part) + " holds a character reference to no valid character"};
    }
    return {};
}

std::string_view trim_ascii(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r')) {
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

}  // namespace

Result<SharedStrings> read_shared_strings(const pugi::xml_document& doc, std::string_view part_name) {
    SharedStrings strings;
    const pugi::xml_node root = doc.document_element();
    if (local_name(root) != "sst") return xml_failure(part_name, "not a shared string table");
    for (pugi::xml_node item = root.first_child(); item; item = item.next_sibling()) {
        if (!is_element(item, "si")) continue;
        strings.items.push_back(string_item_text(item));
        if (auto checked = check_text(part_name, strings.items.back()); !checked) return checked.error();
    }
    return strings;
}

Result<SharedStrings> load_shared_strings(const Package& package, std::string_view workbook_part) {
    auto part = related_part(package, workbook_part, "sharedStrings");
    if (!part) return part.error();
    if (!part.value() || !package.has_part(*part.value())) return SharedStrings{};
    pugi::xml_document doc;
    if (auto parsed = package.parse_xml_part(*part.value(), doc); !parsed) return parsed.error();
    return read_shared_strings(doc, *part.value());
}

// ---------------------------------------------------------------------------------------------
// Sheets

namespace {
bool cell_before(const Cell& a, const Cell& b) {
    return a.ref.row != b.ref.row ? a.ref.row < b.ref.row : a.ref.col < b.ref.col;
}

Result<CellValue> read_cell_value(const pugi::xml_node& cell, std::string_view type, const SharedStrings& strings,
                                  std::string_view part, CellRef ref) {
    const auto where = [ref] { return cell_ref_text(ref); };
    CellValue value;
    if (type == "inlineStr") {
        const pugi::xml_node item = child_element(cell, "is");
        if (!item) return value;
        value.kind = CellValueKind::Text;
        value.text = string_item_text(item);
        if (auto checked = check_text(part, value.text); !checked) return checked.error();
        return value;
    }
    const pugi::xml_node v = child_element(cell, "v");
    if (!v) return value;  // a formula without its result, or a cell with formatting only
    std::string storage;
    const std::string_view raw_view = element_text(v, storage);
    const auto raw_text = [raw_view] { return std::string(raw_view); };

    if (type == "s") {
        std::size_t index = 0;
        const std::string_view digits = trim_ascii(raw_view);
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
        if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size()) {
            return xml_failure(part, "cell " + where() + " names the shared string '" + raw_text() + "', which is no index");
        }
        if (index >= strings.items.size()) {
            return xml_failure(part, "cell " + where() + " names the shared string " + std::to_string(index) +
                                         ", beyond the " + std::to_string(strings.items.size()) + " the workbook holds");
        }
        value.kind = CellValueKind::Text;
        value.text = strings.items[index];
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
            return xml_failure(part, "cell " + where() + " holds the boolean '" + raw_text() + "', which is neither 0 nor 1");
        }
        value.kind = CellValueKind::Boolean;
    } else if (type == "e") {
        const std::string code(trim_ascii(raw_view));
        if (!is_known_error_code(code)) {
            if (auto checked = check_text(part, code); !checked) return checked.error();
            return Error{"Unsupported cell error value '" + code + "'"};
        }
        value.kind = CellValueKind::Error;
        value.text = code;
    } else if (type.empty() || type == "n") {
        if (trim_ascii(raw_view).empty()) return value;
        const auto number = parse_number(raw_view);
        if (!number) return xml_failure(part, "cell " + where() + " holds the number '" + raw_text() + "', which is no number");
        value.kind = CellValueKind::Number;
        value.number = *number;
    } else {
        return xml_failure(part, "cell " + where() + " has the unknown type '" + std::string(type) + "'");
    }
    return value;
}
}  // namespace

namespace {

// Reads the rows of a sheet's cell table from one parsed piece after another: the whole sheet
// data element, or runs of its rows parsed one at a time. What carries from one row to the next
// (the position of rows that leave theirs out, whether the cells came in order) lives here.
class RowReader {
public:
    RowReader(const SharedStrings& strings, std::string_view part_name, const ColumnFilter* columns)
        : strings_(strings), part_name_(part_name), columns_(columns) {}

    std::size_t cell_count() const { return out_.cells.size(); }
    void reserve(std::size_t cells) { out_.cells.reserve(cells); }

    // For rows that follow rows this reader does not see: until a row gives its number, a row
    // without one cannot be placed, and reading it fails.
    void start_after_unknown_rows() { row_known_ = false; }

    // The cells that a reader of the rows after this reader's rows has read.
    void append(RowReader&& later) {
        if (!later.sorted_ || (!out_.cells.empty() && !later.out_.cells.empty() &&
                               !cell_before(out_.cells.back(), later.out_.cells.front()))) {
            sorted_ = false;
        }
        out_.cells.insert(out_.cells.end(), std::make_move_iterator(later.out_.cells.begin()),
                          std::make_move_iterator(later.out_.cells.end()));
        out_.highest_row = std::max(out_.highest_row, later.out_.highest_row);
    }

    // The <row> elements among the children of parent, in order.
    Status read(const pugi::xml_node& parent) {
        for (pugi::xml_node row = parent.first_child(); row; row = row.next_sibling()) {
            if (!is_element(row, "row")) continue;
            if (Status read = read_row(row); !read) return read;
        }
        return {};
    }

    // The cells read, sorted with one value per position, and the merged ranges of the sheet
    // whose root element this is.
    SheetCells finish(const pugi::xml_node& root) {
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

private:
    Status read_row(const pugi::xml_node& row) {
        // Rows and cells may leave out their position; they then follow the previous one.
        if (const pugi::xml_attribute r = row.attribute("r")) {
            std::uint32_t number = 0;
            const std::string_view text = r.value();
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
            if (ec != std::errc{} || end != text.data() + text.size() || number == 0 || number > kMaxRow) {
                return xml_failure(part_name_, "the row number '" + std::string(text) + "' lies outside the sheet");
            }
            row_number_ = number;
            row_known_ = true;
        } else {
            if (!row_known_) return xml_failure(part_name_, "a row without its number follows rows not read here");
            if (row_number_ >= kMaxRow) return xml_failure(part_name_, "the sheet has rows beyond its last row");
            ++row_number_;
        }
        std::uint32_t col = 0;
        for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
            if (!is_element(cell, "c")) continue;
            CellRef ref;
            // Unprefixed attributes are in no namespace, so "r" and "t" are matched exactly.
            pugi::xml_attribute r;
            pugi::xml_attribute t;
            for (pugi::xml_attribute a = cell.first_attribute(); a; a = a.next_attribute()) {
                const char* name = a.name();
                if (name[0] == 'r' && name[1] == '\0') r = a;
                if (name[0] == 't' && name[1] == '\0') t = a;
            }
            if (r) {
                const auto parsed = parse_cell_ref(r.value());
                if (!parsed) {
                    return xml_failure(part_name_, "the cell reference '" + std::string(r.value()) +
                                                       "' is not a cell of the sheet");
                }
                ref = *parsed;
            } else {
                if (col >= kMaxColumn) return xml_failure(part_name_, "a row has cells beyond the sheet's last column");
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
                    const std::string code(trim_ascii(element_text(v, storage)));
                    if (!is_known_error_code(code)) {
                        if (auto checked = check_text(part_name_, code); !checked) return checked.error();
                        return Error{"Unsupported cell error value '" + code + "'"};
                    }
                }
                continue;
            }
            auto value = read_cell_value(cell, type, strings_, part_name_, ref);
            if (!value) return value.error();
            if (value.value().kind == CellValueKind::Empty) continue;
            Cell entry{ref, std::move(value).value()};
            if (!out_.cells.empty() && !cell_before(out_.cells.back(), entry)) sorted_ = false;
            out_.cells.push_back(std::move(entry));
        }
        return {};
    }

    const SharedStrings& strings_;
    std::string_view part_name_;
    const ColumnFilter* columns_;
    SheetCells out_;
    std::uint32_t row_number_ = 0;
    bool row_known_ = true;
    bool sorted_ = true;
};

bool is_cell_sheet(const pugi::xml_node& root) {
    const std::string_view name = local_name(root);
    return name == "worksheet" || name == "dialogsheet";  // chart sheets hold no cells
}

}  // namespace

std::optional<SheetCells> read_sheet_in_runs(std::string_view part_name, std::string_view text,
                                             const SharedStrings& strings, const ColumnFilter* columns,
                                             std::size_t run_bytes) {
    const std::optional<SheetDataRuns> runs = split_sheet_data(text, run_bytes);
    if (!runs) return std::nullopt;

    // The part without its rows: the root, the sheet data's own tags, the merges. Parsed first,
    // so that a part that is not a worksheet costs nothing more.
    std::string rest;
    rest.reserve(runs->content_begin + (text.size() - runs->content_end) + 1);
    rest.append(text.substr(0, runs->content_begin)).append(text.substr(runs->content_end)).push_back('\0');
    pugi::xml_document skeleton;
    if (!parse_checked_xml(rest.data(), rest.size(), skeleton)) return std::nullopt;
    const pugi::xml_node root = skeleton.document_element();
    if (!root || !is_cell_sheet(root)) return std::nullopt;
    // The element split off must be the one a whole parse reads the rows from.
    const pugi::xml_node data = child_element(root, "sheetData");
    if (!data || data.first_child() || data.offset_debug() != static_cast<std::ptrdiff_t>(runs->start_tag + 1)) {
        return std::nullopt;
    }

    // Runs [first, last) into reader; false when one does not parse or its rows do not read.
    const auto read_runs = [&](std::size_t first, std::size_t last, RowReader& reader) {
        std::string run;
        pugi::xml_document doc;
        std::size_t begin = first == 0 ? runs->content_begin : runs->run_ends[first - 1];
        for (std::size_t i = first; i < last; ++i) {
            const std::size_t end = runs->run_ends[i];
            run.assign(text.substr(begin, end - begin)).push_back('\0');
            begin = end;
            if (!parse_checked_xml(run.data(), run.size(), doc, true)) return false;
            if (!reader.read(doc)) return false;
        }
        return true;
    };

    // A large sheet's runs are read in parts side by side, each part on a thread of its own. The
    // reader of a later part starts without knowing the row before its first, so a row there
    // that leaves out its number makes it fail, and the runs are then read in one go.
    const std::size_t count = runs->run_ends.size();
    const std::size_t parts = std::min({kMaxSheetParts, count / kRunsPerPart,
                                        static_cast<std::size_t>(std::max(std::thread::hardware_concurrency(), 1u))});
    if (parts >= 2) {
        std::vector<RowReader> readers(parts, RowReader(strings, part_name, columns));
        std::vector<char> read(parts, 0);
        const auto read_part = [&](std::size_t part) {
            if (part > 0) readers[part].start_after_unknown_rows();
            read[part] = read_runs(count * part / parts, count * (part + 1) / parts, readers[part]);
        };
        std::vector<std::jthread> threads;
        try {
            for (std::size_t part = 1; part < parts; ++part) threads.emplace_back(read_part, part);
        } catch (const std::system_error&) {
            // Fewer threads than parts: all runs are read below, one after the other.
        }
        if (threads.size() + 1 == parts) {
            read_part(0);
            threads.clear();
            if (std::all_of(read.begin(), read.end(), [](char ok) { return ok != 0; })) {
                std::size_t cells = 0;
                for (const RowReader& part : readers) cells += part.cell_count();
                readers[0].reserve(cells);
                for (std::size_t part = 1; part < parts; ++part) readers[0].append(std::move(readers[part]));
                return readers[0].finish(root);
            }
        }
    }
    RowReader reader(strings, part_name, columns);
    if (!read_runs(0, count, reader)) return std::nullopt;
    return reader.finish(root);
}

Result<SheetCells> read_sheet_cells(const pugi::xml_document& sheet, const SharedStrings& strings,
                                    std::string_view part_name, const ColumnFilter* columns) {
    const pugi::xml_node root = sheet.document_element();
    if (!is_cell_sheet(root)) return SheetCells{};
    RowReader reader(strings, part_name, columns);
    if (Status read = reader.read(child_element(root, "sheetData")); !read) return read.error();
    return reader.finish(root);
}

Result<SheetCells> read_sheet_text(std::string_view part_name, std::string& bytes, const SharedStrings& strings,
                                   const ColumnFilter* columns, std::size_t run_bytes) {
    if (run_bytes > 0 && bytes.size() > run_bytes) {
        std::string_view text = bytes;
        if (Status checked = check_xml_part(part_name, text); !checked) return checked.error();
        if (std::optional<SheetCells> cells = read_sheet_in_runs(part_name, text, strings, columns, run_bytes)) {
            return std::move(*cells);
        }
    }
    pugi::xml_document doc;
    if (Status parsed = parse_xml_in_place(part_name, bytes, doc); !parsed) return parsed.error();
    return read_sheet_cells(doc, strings, part_name, columns);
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

namespace {

// Sheets that the archive says inflate to this many bytes together are read on helper threads,
// a sheet each at a time, while this thread takes the next ones from the archive: worth threads
// only for sheets of some size, such as those of the templates.
constexpr std::uint64_t kThreadedBytes = 256u << 10;
// At most this many helpers. Each holds one sheet's text, and one run's document for each part of
// that sheet it reads side by side.
constexpr unsigned kMaxSheetReaders = 4;

Result<TakenPart> take_sheet(const Package& package, const SheetEntry& entry) {
    if (!package.has_part(entry.part)) {
        return Error{"ZipError: the sheet '" + entry.name + "' is stored in " + entry.part +
                     ", which the package lacks"};
    }
    return package.take_part(entry.part);
}

struct TakenSheet {
    std::size_t index = 0;
    TakenPart part;
};

}  // namespace

Result<std::vector<LoadedSheet>> load_sheets(const Package& package, const ColumnChoice& columns,
                                             const SheetRead& on_read) {
    auto workbook = workbook_part(package);
    if (!workbook) return workbook.error();
    auto entries = list_sheets(package, workbook.value());
    if (!entries) return entries.error();
    auto strings = load_shared_strings(package, workbook.value());
    if (!strings) return strings.error();
    const std::vector<SheetEntry>& list = entries.value();
    std::vector<const ColumnFilter*> filters;
    filters.reserve(list.size());
    for (const SheetEntry& entry : list) filters.push_back(columns ? columns(entry) : nullptr);

    // This thread alone uses the archive: it takes the sheets' compressed bytes in order and
    // hands each to a helper, which inflates it, parses it a run of rows at a time and reads its
    // cells; sheets of one workbook are independent. Each sheet's outcome has its slot, and the
    // first failure in workbook order is the one returned, as a read of one sheet after the
    // other would meet it.
    std::vector<std::optional<Result<LoadedSheet>>> read(list.size());
    const auto read_sheet = [&](std::size_t index, TakenPart part) {
        Result<std::string> bytes = std::move(part).inflate();
        if (!bytes) {
            read[index] = bytes.error();
            return;
        }
        Result<SheetCells> cells = read_sheet_text(list[index].part, bytes.value(), strings.value(), filters[index]);
        std::string().swap(bytes.value());
        if (!cells) {
            read[index] = cells.error();
            return;
        }
        LoadedSheet sheet{list[index], std::move(cells).value()};
        if (on_read) on_read(index, sheet);
        read[index] = std::move(sheet);
    };
    std::uint64_t declared_total = 0;
    for (const auto& entry : list) declared_total += package.declared_size(entry.part).value_or(0);
    const unsigned helpers = declared_total < kThreadedBytes
                                 ? 0
                                 : std::min({std::max(std::thread::hardware_concurrency(), 1u), kMaxSheetReaders,
                                             static_cast<unsigned>(list.size())});
    Channel<TakenSheet> taken(helpers);
    {
        std::vector<std::jthread> readers;
        try {
            for (unsigned i = 0; i < helpers; ++i) {
                readers.emplace_back([&] {
                    while (std::optional<TakenSheet> next = taken.receive()) {
                        read_sheet(next->index, std::move(next->part));
                    }
                });
            }
        } catch (const std::system_error&) {
            // Fewer threads than hoped, perhaps none: this thread then reads the sheets itself.
        }
        // On every way out, the helpers finish the sheets they have and stop before they are joined.
        struct CloseOnExit {
            Channel<TakenSheet>& channel;
            ~CloseOnExit() { channel.close(); }
        } close_on_exit{taken};

        for (std::size_t index = 0; index < list.size(); ++index) {
            Result<TakenPart> part = take_sheet(package, list[index]);
            if (!part) {
                read[index] = part.error();
                break;
            }
            if (readers.empty()) {
                read_sheet(index, std::move(part).value());
                if (!read[index]->ok()) break;
            } else {
                taken.send(TakenSheet{index, std::move(part).value()});
            }
        }
    }

    std::vector<LoadedSheet> sheets;
    sheets.reserve(list.size());
    for (std::size_t index = 0; index < list.size() && read[index]; ++index) {
        if (!read[index]->ok()) return read[index]->error();
        sheets.push_back(std::move(*read[index]).value());
    }
    return sheets;
}

}  // namespace kestrel::workbook
