/*
 * Edits worksheet XML in place through pugixml nodes. open_row_edit lists a row's cells by column,
 * cell_element finds or creates a cell from that list, and the setters then change the value,
 * style or height of the node they are given. The list and the XML must stay in step, so new cells
 * go through cell_element. Merges, the dimension and ordered insertion work on the worksheet
 * element instead. Element names are built with the prefix the sheet uses, colon included.
 */
#include "workbook/detail/writer/sheet_edit.h"

#include <algorithm>
#include <charconv>

#include "base/utf8.h"
#include "workbook/detail/package/failures.h"
#include "workbook/detail/package/xml_part.h"
#include "workbook/detail/sheet/cell_value.h"
#include "workbook/detail/sheet/references.h"

namespace kestrel::workbook::writer {

namespace {

// The children of a worksheet in the order the schema fixes.
const std::vector<std::string_view> kWorksheetOrder = {
    "sheetPr",
    "dimension",
    "sheetViews",
    "sheetFormatPr",
    "cols",
    "sheetData",
    "sheetCalcPr",
    "sheetProtection",
    "protectedRanges",
    "scenarios",
    "autoFilter",
    "sortState",
    "dataConsolidate",
    "customSheetViews",
    "mergeCells",
    "phoneticPr",
    "conditionalFormatting",
    "dataValidations",
    "hyperlinks",
    "printOptions",
    "pageMargins",
    "pageSetup",
    "headerFooter",
    "rowBreaks",
    "colBreaks",
    "customProperties",
    "cellWatches",
    "ignoredErrors",
    "smartTags",
    "drawing",
    "legacyDrawing",
    "legacyDrawingHF",
    "drawingHF",
    "picture",
    "oleObjects",
    "controls",
    "webPublishItems",
    "tableParts",
    "extLst",
};

std::string element_name(std::string_view prefix, std::string_view local) {
    std::string name(prefix);
    name += local;
    return name;
}

// The whole text must be a number that fits 32 bits: an empty text, "12a" and "4294967296" all
// give nullopt.
std::optional<std::uint32_t> parse_uint(std::string_view text) {
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::string escape_cell_text(std::string_view text) {
    if (utf8::is_valid(text)) return sheet::encode_escapes(text);
    // Broken UTF-8 never comes from the JSON reader; should it come anyway, U+FFFD keeps the part
    // readable.
    return sheet::encode_escapes(utf8::repaired(text));
}

// A cell without r stands one column after the cell before it, so one that follows C3 is in column
// 4. A reference that does not parse becomes column 0 and fails the whole row, as does a column
// past the sheet's limit.
Result<RowEdit> open_row_edit(pugi::xml_node row, std::uint32_t number, std::string_view prefix) {
    RowEdit edit;
    edit.row = row;
    edit.prefix = std::string(prefix);
    edit.number = number;
    std::uint32_t column = 0;
    bool sorted = true;
    for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
        if (cell.type() != pugi::node_element || package::local_name(cell) != "c") continue;
        std::uint32_t at = column + 1;
        if (pugi::xml_attribute r = cell.attribute("r")) {
            const std::optional<sheet::CellRef> ref = sheet::parse_cell_ref(r.value());
            at = ref ? ref->col : 0;
        }
        if (at == 0 || at > sheet::kMaxColumn) {
            return package::xml_failure("row " + std::to_string(number) + " has a cell outside the sheet");
        }
        // Equal columns count as unsorted too, so that repeated cells reach the clean-up below.
        if (!edit.cells.empty() && at <= edit.cells.back().first) sorted = false;
        column = at;
        edit.cells.emplace_back(at, cell);
    }
    if (!sorted) {
        // Out of order or repeated: the last element for a column is the cell.
        std::stable_sort(edit.cells.begin(), edit.cells.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::pair<std::uint32_t, pugi::xml_node>> unique;
        for (const auto& cell : edit.cells) {
            // The stable sort keeps equal columns in document order, so overwriting leaves the
            // last one. Columns 2, 5, 2 become 2, 2, 5 and then 2, 5, with the later cell for 2.
            // The XML itself keeps its elements.
            if (!unique.empty() && unique.back().first == cell.first) {
                unique.back() = cell;
            } else {
                unique.push_back(cell);
            }
        }
        edit.cells = std::move(unique);
    }
    return edit;
}

// Returns the cell of the column, creating it if needed. The search gives the first cell at or
// after the column, and a new element goes right before that one, which keeps a sorted row sorted.
pugi::xml_node cell_element(RowEdit& row, std::uint32_t column) {
    auto& cells = row.cells;
    auto at = std::lower_bound(cells.begin(), cells.end(), column,
                               [](const auto& cell, std::uint32_t c) { return cell.first < c; });
    if (at != cells.end() && at->first == column) return at->second;

    const std::string name = element_name(row.prefix, "c");
    pugi::xml_node created;
    if (at != cells.end()) {
        created = row.row.insert_child_before(name.c_str(), at->second);
    } else if (!cells.empty()) {
        // After the last cell; an element that is not a cell (extLst) stays last.
        created = row.row.insert_child_after(name.c_str(), cells.back().second);
    } else {
        // With no cells yet, the new one goes to the front, so that other children of the row
        // follow it.
        created = row.row.prepend_child(name.c_str());
    }
    created.append_attribute("r").set_value(sheet::cell_ref_text({column, row.number}).c_str());
    // The new cell goes into the list at the place just searched. This keeps the list sorted for
    // the next search, and a second call for the same column finds this cell rather than adding
    // another.
    cells.emplace(at, column, created);
    row.last_column_created = std::max(row.last_column_created, column);
    // The row's spans are only a hint, but one that leaves out a cell is better widened.
    if (pugi::xml_attribute spans = row.row.attribute("spans")) {
        std::string_view text = spans.value();
        const std::size_t colon = text.find(':');
        if (colon != std::string_view::npos) {
            auto first = parse_uint(text.substr(0, colon));
            auto last = parse_uint(text.substr(colon + 1));
            // Spans of "2:7" become "2:9" for column 9 and "1:7" for column 1. A list of several
            // spans does not parse as two numbers and stays as it is.
            if (first && last && (column > *last || column < *first)) {
                spans.set_value(
                    (std::to_string(std::min(*first, column)) + ":" + std::to_string(std::max(*last, column))).c_str());
            }
        }
    }
    return created;
}

namespace {

// Takes away formula, value, inline text and type, while the reference, the style and any extLst
// stay. The type has to go with the value: a number written under a leftover t="s" would be read
// as an index into the shared strings.
void clear_value(pugi::xml_node cell) {
    for (pugi::xml_node child = cell.first_child(); child;) {
        // The next sibling is fetched first, because a removed node can no longer lead to it.
        pugi::xml_node next = child.next_sibling();
        const std::string_view local = package::local_name(child);
        if (local == "f" || local == "v" || local == "is") cell.remove_child(child);
        child = next;
    }
    cell.remove_attribute("t");
}

std::string cell_prefix(pugi::xml_node cell) {
    const std::string_view name = cell.name();
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon + 1));
}

}  // namespace

// The text is stored in the cell itself, so the shared string table needs no change. Empty text
// leaves a cell without a value that still has its style.
void set_cell_text(pugi::xml_node cell, std::string_view text) {
    clear_value(cell);
    if (text.empty()) return;
    cell.append_attribute("t").set_value("inlineStr");
    const std::string prefix = cell_prefix(cell);
    // The value comes before any extLst of the cell.
    pugi::xml_node is = cell.prepend_child(element_name(prefix, "is").c_str());
    pugi::xml_node t = is.append_child(element_name(prefix, "t").c_str());
    // Without this, leading and trailing spaces of the text may be lost when the file is read.
    t.append_attribute("xml:space").set_value("preserve");
    t.append_child(pugi::node_pcdata).set_value(escape_cell_text(text).c_str());
}

// Needs no type attribute, since a cell without one is numeric and clear_value has removed the old
// one.
void set_cell_number(pugi::xml_node cell, std::uint32_t value) {
    clear_value(cell);
    pugi::xml_node v = cell.prepend_child(element_name(cell_prefix(cell), "v").c_str());
    v.append_child(pugi::node_pcdata).set_value(std::to_string(value).c_str());
}

std::optional<std::uint32_t> cell_style(pugi::xml_node cell) {
    pugi::xml_attribute s = cell.attribute("s");
    if (!s) return std::nullopt;
    return parse_uint(s.value());
}

void set_cell_style(pugi::xml_node cell, std::uint32_t style) {
    pugi::xml_attribute s = cell.attribute("s");
    if (!s) s = cell.append_attribute("s");
    s.set_value(style);
}

void set_row_height(pugi::xml_node row, std::string_view points) {
    pugi::xml_attribute ht = row.attribute("ht");
    if (!ht) ht = row.append_attribute("ht");
    ht.set_value(std::string(points).c_str());
    // The flag marks the height as set by hand; without it an application may fit the row to its
    // content again.
    pugi::xml_attribute custom = row.attribute("customHeight");
    if (!custom) custom = row.append_attribute("customHeight");
    custom.set_value("1");
}

// The place of a range in this list is the position that MergeChanges::removed refers to. An
// element without ref is therefore kept as an empty text, so that those after it do not shift.
std::vector<std::string> merged_ranges(pugi::xml_node worksheet) {
    std::vector<std::string> ranges;
    pugi::xml_node list = package::child_element(worksheet, "mergeCells");
    for (pugi::xml_node range : list.children()) {
        if (range.type() != pugi::node_element || package::local_name(range) != "mergeCell") continue;
        ranges.emplace_back(range.attribute("ref").value());
    }
    return ranges;
}

void apply_merge_changes(pugi::xml_node worksheet, std::string_view prefix, const MergeChanges& changes) {
    if (changes.removed.empty() && changes.added.empty()) return;
    pugi::xml_node list = package::child_element(worksheet, "mergeCells");
    if (!changes.removed.empty() && list) {
        std::size_t position = 0;
        std::size_t next_removed = 0;
        for (pugi::xml_node range = list.first_child(); range && next_removed < changes.removed.size();) {
            pugi::xml_node next = range.next_sibling();
            if (range.type() == pugi::node_element && package::local_name(range) == "mergeCell") {
                // Positions count the elements as they stood before the edit, so position moves on
                // after a removal too. The removed list must rise without repeats: 1 and 3 take
                // out the second and fourth ranges, but 3 and 1 would take out just the fourth.
                if (position == changes.removed[next_removed]) {
                    list.remove_child(range);
                    ++next_removed;
                }
                ++position;
            }
            range = next;
        }
    }
    if (!changes.added.empty()) {
        if (!list) list = insert_child_in_order(worksheet, "mergeCells", prefix, kWorksheetOrder);
        const std::string name = element_name(prefix, "mergeCell");
        for (const std::string& ref : changes.added) {
            list.append_child(name.c_str()).append_attribute("ref").set_value(ref.c_str());
        }
    }
    if (!list) return;
    // The ranges are counted afresh, so a count that was wrong before is put right as well.
    std::size_t count = 0;
    for (pugi::xml_node range : list.children()) {
        if (range.type() == pugi::node_element && package::local_name(range) == "mergeCell") ++count;
    }
    // An empty list is not allowed by the schema: applications ask to repair the file.
    if (count == 0) {
        worksheet.remove_child(list);
        return;
    }
    pugi::xml_attribute count_attribute = list.attribute("count");
    if (!count_attribute) count_attribute = list.append_attribute("count");
    count_attribute.set_value(count);
}

// Moves just the bottom right corner, and never inwards: "A1:K10" with row 12 and column 7 becomes
// "A1:K12". A missing dimension or one that does not parse is left alone, and 0 for both numbers
// means there is nothing to widen.
void widen_dimension(pugi::xml_node worksheet, std::uint32_t last_row, std::uint32_t last_column) {
    if (last_row == 0 && last_column == 0) return;
    pugi::xml_node dimension = package::child_element(worksheet, "dimension");
    if (!dimension) return;
    const std::string_view ref = dimension.attribute("ref").value();
    std::optional<sheet::RangeRef> range = sheet::parse_range_ref(ref);
    if (!range) return;
    sheet::RangeRef widened = *range;
    widened.last.row = std::max(widened.last.row, last_row);
    widened.last.col = std::max(widened.last.col, last_column);
    if (widened == *range) return;
    dimension.attribute("ref").set_value(sheet::range_ref_text(widened).c_str());
}

// The new element goes before the first child that comes later in the order, or at the end if
// there is none. With sheetData and pageMargins present, mergeCells lands between them. A child
// whose name is not in the order gets -1 and is passed over.
pugi::xml_node insert_child_in_order(pugi::xml_node parent, std::string_view local, std::string_view prefix,
                                     const std::vector<std::string_view>& order) {
    const auto position = [&](std::string_view name) -> std::ptrdiff_t {
        auto it = std::find(order.begin(), order.end(), name);
        return it == order.end() ? -1 : it - order.begin();
    };
    const std::ptrdiff_t wanted = position(local);
    const std::string name = element_name(prefix, local);
    for (pugi::xml_node child : parent.children()) {
        if (child.type() != pugi::node_element) continue;
        if (position(package::local_name(child)) > wanted) {
            return parent.insert_child_before(name.c_str(), child);
        }
    }
    return parent.append_child(name.c_str());
}

}  // namespace kestrel::workbook::writer
