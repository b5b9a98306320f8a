#include "row_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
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

// An error cell's code when a workbook may store it; otherwise the failure that names it.
Status check_error_code(std::string_view part, const std::string& code) {
    if (is_known_error_code(code)) return {};
    if (Status checked = check_text(part, code); !checked) return checked;
    return Error{"Unsupported cell error value '" + code + "'"};
}

bool cell_before(const Cell& a, const Cell& b) {
    return a.ref.row != b.ref.row ? a.ref.row < b.ref.row : a.ref.col < b.ref.col;
}

Result<CellValue> read_cell_value(const pugi::xml_node& cell, std::string_view type, const SharedStrings& strings,
                                  std::string_view part, CellRef ref) {
    const auto where = [ref] { return cell_ref_text(ref); };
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
    const std::string_view raw_view = element_text(v, storage);
    const auto raw_text = [raw_view] { return std::string(raw_view); };

    if (type == "s") {
        std::size_t index = 0;
        const std::string_view digits = trim_ascii(raw_view);
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
        if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size()) {
            return package::xml_failure_in(part, "cell " + where() + " names the shared string '" + raw_text() + "', which is no index");
        }
        if (index >= strings.items.size()) {
            return package::xml_failure_in(part, "cell " + where() + " names the shared string " + std::to_string(index) +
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
            return package::xml_failure_in(part, "cell " + where() + " holds the boolean '" + raw_text() + "', which is neither 0 nor 1");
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
        if (!number) return package::xml_failure_in(part, "cell " + where() + " holds the number '" + raw_text() + "', which is no number");
        value.kind = CellValueKind::Number;
        value.number = *number;
    } else {
        return package::xml_failure_in(part, "cell " + where() + " has the unknown type '" + std::string(type) + "'");
    }
    return value;
}
}  // namespace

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
                return package::xml_failure_in(part_name_, "the cell reference '" + std::string(cell_r.value()) +
                                                               "' is not a cell of the sheet");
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
        Cell entry{ref, std::move(value).value()};
        if (!out_.cells.empty() && !cell_before(out_.cells.back(), entry)) sorted_ = false;
        out_.cells.push_back(std::move(entry));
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
    RowReader reader(strings, part_name, columns);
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
