/*
 * Fills a workbook template with labels taken from the given rows and writes the finished package
 * to an open file. The template is picked by format and the rows are checked into label groups
 * before any sheet is edited. In each sheet that gets filled, address numbers are read first, then
 * texts and merged ranges are written, and styling comes last because it depends on both. One
 * style edit is shared by these sheets, so the styles part is put back after the last of them.
 * Failures travel up as Result or Status values.
 */
#include "workbook/writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "workbook/cells.h"
#include "workbook/layout.h"
#include "workbook/package.h"
#include "workbook/styles_edit.h"
#include "workbook/templates/templates.h"
#include "workbook/writer_plan.h"
#include "workbook/writer_rows.h"
#include "workbook/writer_sheet_edit.h"

namespace kestrel {

namespace {

using writer::CellWrite;
using writer::ColumnNumbers;

// In points, and kept as text because it goes into the row's ht attribute as it is.
constexpr std::string_view kRowHeight = "18";
// Rows 1 and 2 keep the height and styles of the template.
constexpr std::uint32_t kFirstStyledRow = 3;

// The cell numbers of the given columns, read from the sheet as the template has it. Plain
// numbers and shared strings, all that the templates hold there, are read straight from the
// index; a cell of any other type sends the whole sheet through the reader's cell reading, so
// both sides always agree on what a cell's number is.
Result<std::vector<ColumnNumbers>> column_numbers(const pugi::xml_document& doc,
                                                  const writer::SheetEdit& edit,
                                                  const workbook::SharedStrings& strings,
                                                  std::string_view part_name,
                                                  const std::vector<std::uint32_t>& columns) {
    // One slot more than there are rows, so that a row number is the index and slot 0 stays
    // unused: a highest row of 5 gives 6 slots.
    const std::size_t rows = static_cast<std::size_t>(edit.highest_row) + 1;
    std::vector<ColumnNumbers> numbers(columns.size(), ColumnNumbers(rows));
    bool other_types = false;
    // A break below leaves just the inner loop; the flag in this condition ends the outer one.
    for (std::size_t row = 1; row < edit.rows.size() && !other_types; ++row) {
        for (const auto& [column, cell] : edit.rows[row].cells) {
            // The position within columns, not the column number, selects the result vector, so
            // callers get their numbers in the order they asked for.
            const auto wanted = std::find(columns.begin(), columns.end(), column);
            if (wanted == columns.end()) continue;
            const std::string_view type = cell.attribute("t").value();
            pugi::xml_node v = workbook::child_element(cell, "v");
            // A cell without a value has no number and its slot stays empty. An inline string
            // keeps its text outside v, so it must go on to the last branch, which hands the sheet
            // to the reader.
            if (!v && type != "inlineStr") continue;
            const std::string_view raw = v.text().get();
            std::optional<std::uint32_t> number;
            if (type.empty() || type == "n") {
                // "12801" passes, while "-5", "1.5", "1E3" and an empty value are left to the
                // reader.
                const bool digits = !raw.empty() && raw.find_first_not_of("0123456789") == std::string_view::npos;
                if (!digits) {
                    other_types = true;  // a fraction, a sign or an exponent
                    break;
                }
                number = workbook::cell_number(raw);
            } else if (type == "s") {
                std::size_t index = 0;
                auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), index);
                // The whole value must be an index into the shared strings; trailing characters,
                // as in "12x", or an index past the end also go to the reader.
                if (ec != std::errc() || end != raw.data() + raw.size() || index >= strings.items.size()) {
                    other_types = true;
                    break;
                }
                number = workbook::cell_number(strings.items[index]);
            } else {
                other_types = true;
                break;
            }
            numbers[static_cast<std::size_t>(wanted - columns.begin())][row] = number;
        }
    }
    if (!other_types) return numbers;

    Result<workbook::SheetCells> cells = workbook::read_sheet_cells(doc, strings, part_name);
    if (!cells) return cells.error();
    // The first pass may have filled some slots before it stopped. They are cleared so that the
    // result comes from one way of reading.
    numbers.assign(columns.size(), ColumnNumbers(rows));
    for (const workbook::Cell& cell : cells.value().cells) {
        const auto wanted = std::find(columns.begin(), columns.end(), cell.ref.col);
        // The slots were sized from the highest row of the edit, so a cell beyond it is skipped
        // rather than written out of bounds.
        if (wanted == columns.end() || cell.ref.row >= rows) continue;
        numbers[static_cast<std::size_t>(wanted - columns.begin())][cell.ref.row] =
            workbook::cell_number(workbook::cell_text(cell.value));
    }
    return numbers;
}

// Cells whose description got several lines; wrap text goes on with their new style.
struct WrapMarks {
    // Indexed by column number, then by row number, and grown as marks arrive: mark(5, 3) leaves
    // four columns, the last with six rows.
    std::vector<std::vector<bool>> by_column;

    void mark(std::uint32_t row, std::uint32_t column) {
        if (by_column.size() <= column) by_column.resize(column + 1);
        std::vector<bool>& rows = by_column[column];
        if (rows.size() <= row) rows.resize(row + 1, false);
        rows[row] = true;
    }
    // The vectors reach no further than the marks made so far, so anything outside them counts as
    // unmarked.
    bool marked(std::uint32_t row, std::uint32_t column) const {
        return column < by_column.size() && row < by_column[column].size() && by_column[column][row];
    }
};

// Wrapping is just noted here, because a cell gets its style later, in style_sheet, where the mark
// is read. Cells that the template lacks are created by cell_element.
void apply_writes(writer::SheetEdit& edit, const std::vector<CellWrite>& writes, WrapMarks& wraps) {
    for (const CellWrite& write : writes) {
        writer::set_cell_text(writer::cell_element(edit, write.row, write.column), write.text);
        if (write.wrap) wraps.mark(write.row, write.column);
    }
}

void write_pair(writer::SheetEdit& edit, const ColumnNumbers& addresses,
                const workbook::IoColumnPair& pair, const writer::LabelGroups& groups,
                WrapMarks& wraps) {
    // Works from the address numbers alone, so the plan does not depend on what has been written
    // to the sheet so far.
    writer::PairPlan plan = writer::plan_pair_walk(addresses, pair.address_col, pair.direction, groups);
    apply_writes(edit, plan.writes, wraps);
    // The planned changes name existing ranges by their position in the list, so the list must be
    // read right before they are applied. For the second column pair this means after the first
    // pair's changes.
    writer::apply_merge_changes(
        edit, writer::plan_merge_changes(writer::merged_ranges(edit), plan.records, pair.address_col));
}

// Sets height and label style for the given columns from the first styled row to highest. It must
// run after merges and texts are written, since it reads the merged ranges from the sheet and the
// marks from wraps.
template <std::size_t N>
void style_sheet(writer::SheetEdit& edit, writer::StyleEdit& styles, std::uint32_t highest,
                 const std::array<std::uint32_t, N>& columns, const WrapMarks& wraps) {
    if (highest < kFirstStyledRow) return;
    std::vector<workbook::RangeRef> ranges;
    for (const std::string& text : writer::merged_ranges(edit)) {
        // A reference that does not parse is left out and so covers no rows.
        if (auto range = workbook::parse_range_ref(text)) ranges.push_back(*range);
    }
    std::array<std::vector<bool>, N> covered;
    // The result is indexed by row number and asked for up to highest, which is the last row the
    // loop below looks up.
    for (std::size_t i = 0; i < N; ++i) covered[i] = writer::covered_rows(ranges, columns[i], highest);

    for (std::uint32_t row = kFirstStyledRow; row <= highest; ++row) {
        // Missing rows, and the cells below, are created, so gaps in the template get the same
        // look as filled rows.
        writer::set_row_height(writer::row_element(edit, row), kRowHeight);
        for (std::size_t i = 0; i < N; ++i) {
            pugi::xml_node cell = writer::cell_element(edit, row, columns[i]);
            // Starts from the style the cell has now, so its other formatting carries over. A row
            // covered by a merged range passes false for borders and keeps its own. Equal
            // arguments give the same index, so styling many cells does not add a record for each.
            const std::uint32_t style = writer::label_cell_style(
                styles, writer::cell_style(cell), wraps.marked(row, columns[i]), !covered[i][row]);
            writer::set_cell_style(cell, style);
        }
    }
}

// Takes the numbers by value because the repair below changes them. They must come in the order of
// kIoColumnPairs, input first.
void write_io_sheet(writer::SheetEdit& edit, writer::StyleEdit& styles,
                    std::vector<ColumnNumbers> numbers, bool memory_sheet,
                    const writer::LabelGroups& groups) {
    const auto& input = workbook::kIoColumnPairs[0];
    const auto& output = workbook::kIoColumnPairs[1];
    // Taken before any write, so styling ends at the last row the sheet had on arrival.
    const std::uint32_t highest = edit.highest_row;
    ColumnNumbers& column_e = numbers[0];
    const ColumnNumbers& column_l = numbers[1];
    WrapMarks wraps;

    if (memory_sheet && highest >= 3) {
        for (const writer::NumberWrite& repair : writer::plan_input_column_repair(column_e, column_l)) {
            writer::set_cell_number(writer::cell_element(edit, repair.row, repair.column), repair.value);
            // The pair is planned from column_e, not from the sheet, so a repaired number has to
            // be stored here too or its label would be planned from the old one.
            column_e[repair.row] = repair.value;
        }
    }
    // Both pairs add to the same wrap marks and change the merged ranges, so styling has to wait
    // until the two are done.
    write_pair(edit, column_e, input, groups, wraps);
    write_pair(edit, column_l, output, groups, wraps);
    style_sheet(edit, styles, highest, writer::kIoStyleColumns, wraps);
}

// The order of kVariableBlocks carries through column_numbers to by_block in write_variable_sheet,
// where position i stands for block i.
std::vector<std::uint32_t> variable_number_columns() {
    std::vector<std::uint32_t> columns;
    for (const workbook::VariableBlock& block : workbook::kVariableBlocks) {
        columns.push_back(block.number_col);
    }
    return columns;
}

void write_variable_sheet(writer::SheetEdit& edit, writer::StyleEdit& styles,
                          std::vector<ColumnNumbers> numbers, const writer::LabelGroups& groups) {
    if (edit.highest_row < 3) return;
    std::array<ColumnNumbers, 6> by_block;
    // The planner takes exactly six columns, so numbers must hold at least six entries, which ties
    // this size to kVariableBlocks. They can be moved out because nothing reads them afterwards.
    for (std::size_t i = 0; i < by_block.size(); ++i) by_block[i] = std::move(numbers[i]);
    WrapMarks wraps;
    // The blocks are planned in one go, and unlike on the I/O sheets no merged ranges are changed.
    apply_writes(edit, writer::plan_variable_blocks(by_block, groups), wraps);
    style_sheet(edit, styles, edit.highest_row, writer::kVariableStyleColumns, wraps);
}

// Builds the finished package in memory and returns its bytes; the first step that fails ends the
// work with its error.
Result<std::string> filled_package(const Json& rows, std::string_view format) {
    const TemplateKind kind =
        is_byte_format(format) ? TemplateKind::ByteNumbered : TemplateKind::WordNumbered;
    Result<workbook::Package> loaded = workbook::load_package_bytes(template_workbook(kind));
    if (!loaded) return loaded.error();
    workbook::Package& package = loaded.value();

    // Rows that fail the check end the save before any part of the package is parsed for editing.
    Result<writer::LabelGroups> checked = writer::check_rows(rows);
    if (!checked) return checked.error();
    const writer::LabelGroups& groups = checked.value();

    Result<std::string> workbook_part = workbook::workbook_part(package);
    if (!workbook_part) return workbook_part.error();
    Result<std::vector<workbook::SheetEntry>> sheets =
        workbook::list_sheets(package, workbook_part.value());
    if (!sheets) return sheets.error();
    Result<workbook::SharedStrings> strings =
        workbook::load_shared_strings(package, workbook_part.value());
    if (!strings) return strings.error();

    Result<std::optional<std::string>> styles_part =
        workbook::related_part(package, workbook_part.value(), "styles");
    if (!styles_part) return styles_part.error();
    // A relation that is absent arrives as an empty optional, not as an error, so it is tested
    // here, along with a relation whose part is not in the package.
    if (!styles_part.value() || !package.has_part(*styles_part.value())) {
        return Error{"XmlError: the workbook has no styles part"};
    }
    pugi::xml_document styles_doc;
    if (Status parsed = package.parse_xml_part(*styles_part.value(), styles_doc); !parsed) {
        return parsed.error();
    }
    // Opened once for the whole workbook, so that equal styles are shared between sheets. It works
    // on styles_doc, which therefore has to outlive the loop.
    Result<writer::StyleEdit> styles = writer::open_style_edit(styles_doc, *styles_part.value());
    if (!styles) return styles.error();

    for (const workbook::SheetEntry& sheet : sheets.value()) {
        const workbook::SheetClass sheet_class = workbook::classify_sheet(sheet.name);
        // Sheets passed over here keep the content the template gave them.
        if (sheet_class == workbook::SheetClass::Ignored || !package.has_part(sheet.part)) continue;
        pugi::xml_document doc;
        if (Status parsed = package.parse_xml_part(sheet.part, doc); !parsed) return parsed.error();
        // A chart sheet with a label sheet's name holds no cells to fill.
        if (workbook::local_name(doc.document_element()) != "worksheet") continue;
        Result<writer::SheetEdit> edit = writer::open_sheet_edit(doc, sheet.part);
        if (!edit) return edit.error();
        // A sheet that is neither ignored nor I/O is filled as a variable sheet.
        const bool io = sheet_class == workbook::SheetClass::Io;
        // Addresses and numbers are taken before anything is written to the sheet.
        const std::vector<std::uint32_t> columns =
            io ? std::vector<std::uint32_t>{workbook::kIoColumnPairs[0].address_col,
                                            workbook::kIoColumnPairs[1].address_col}
               : variable_number_columns();
        Result<std::vector<ColumnNumbers>> numbers =
            column_numbers(doc, edit.value(), strings.value(), sheet.part, columns);
        if (!numbers) return numbers.error();

        if (io) {
            write_io_sheet(edit.value(), styles.value(), std::move(numbers).value(),
                           workbook::is_memory_sheet(sheet.name), groups);
        } else {
            write_variable_sheet(edit.value(), styles.value(), std::move(numbers).value(), groups);
        }
        // Has to come before the document is turned into bytes, as it completes the edit in that
        // same document.
        writer::finish_sheet_edit(edit.value());
        if (Status replaced = package.replace_part(sheet.part, workbook::xml_bytes(doc)); !replaced) {
            return replaced.error();
        }
    }

    // The sheets now refer to format records added during the loop, so the styles part must be
    // finished and replaced after the last sheet and before the package is serialized.
    writer::finish_style_edit(styles.value());
    if (Status replaced = package.replace_part(*styles_part.value(), workbook::xml_bytes(styles_doc));
        !replaced) {
        return replaced.error();
    }
    return package.serialize();
}

}  // namespace

// Reports failed checks, failed writes and exceptions alike through the returned Status, so
// callers have one thing to test.
Status write_workbook(OutFile& file, const Json& rows, std::string_view format) {
    // Nothing reaches the file until the whole package stands, so a failed check leaves it empty.
    try {
        Result<std::string> bytes = filled_package(rows, format);
        if (!bytes) return bytes.error();
        return write_all(file, bytes.value());
    } catch (const std::exception& failure) {
        // Only allocation failures can get here; they end the save like any other failure.
        return Error{std::string("cannot write the workbook: ") + failure.what()};
    }
}

}  // namespace kestrel
