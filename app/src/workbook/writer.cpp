#include "workbook/writer.h"

#include <array>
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

constexpr std::string_view kRowHeight = "18";
constexpr std::uint32_t kFirstStyledRow = 3;

// The cell numbers of the given columns, read once from the sheet as the template has it.
std::vector<ColumnNumbers> column_numbers(const workbook::SheetCells& cells,
                                          const std::vector<std::uint32_t>& columns) {
    std::vector<ColumnNumbers> numbers(columns.size(),
                                       ColumnNumbers(static_cast<std::size_t>(cells.highest_row) + 1));
    for (const workbook::Cell& cell : cells.cells) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (cell.ref.col != columns[i]) continue;
            numbers[i][cell.ref.row] = workbook::cell_number(workbook::cell_text(cell.value));
        }
    }
    return numbers;
}

// Cells whose description got several lines; wrap text goes on with their new style.
struct WrapMarks {
    std::vector<std::vector<bool>> by_column;

    void mark(std::uint32_t row, std::uint32_t column) {
        if (by_column.size() <= column) by_column.resize(column + 1);
        std::vector<bool>& rows = by_column[column];
        if (rows.size() <= row) rows.resize(row + 1, false);
        rows[row] = true;
    }
    bool marked(std::uint32_t row, std::uint32_t column) const {
        return column < by_column.size() && row < by_column[column].size() && by_column[column][row];
    }
};

void apply_writes(writer::SheetEdit& edit, const std::vector<CellWrite>& writes, WrapMarks& wraps) {
    for (const CellWrite& write : writes) {
        writer::set_cell_text(writer::cell_element(edit, write.row, write.column), write.text);
        if (write.wrap) wraps.mark(write.row, write.column);
    }
}

void write_pair(writer::SheetEdit& edit, const ColumnNumbers& addresses,
                const workbook::IoColumnPair& pair, const writer::LabelGroups& groups,
                WrapMarks& wraps) {
    writer::PairPlan plan = writer::plan_pair_walk(addresses, pair.address_col, pair.direction, groups);
    apply_writes(edit, plan.writes, wraps);
    writer::apply_merge_changes(
        edit, writer::plan_merge_changes(writer::merged_ranges(edit), plan.records, pair.address_col));
}

template <std::size_t N>
void style_sheet(writer::SheetEdit& edit, writer::StyleEdit& styles, std::uint32_t highest,
                 const std::array<std::uint32_t, N>& columns, const WrapMarks& wraps) {
    if (highest < kFirstStyledRow) return;
    std::vector<workbook::RangeRef> ranges;
    for (const std::string& text : writer::merged_ranges(edit)) {
        if (auto range = workbook::parse_range_ref(text)) ranges.push_back(*range);
    }
    std::array<std::vector<bool>, N> covered;
    for (std::size_t i = 0; i < N; ++i) covered[i] = writer::covered_rows(ranges, columns[i], highest);

    for (std::uint32_t row = kFirstStyledRow; row <= highest; ++row) {
        writer::set_row_height(writer::row_element(edit, row), kRowHeight);
        for (std::size_t i = 0; i < N; ++i) {
            pugi::xml_node cell = writer::cell_element(edit, row, columns[i]);
            const std::uint32_t style = writer::label_cell_style(
                styles, writer::cell_style(cell), wraps.marked(row, columns[i]), !covered[i][row]);
            writer::set_cell_style(cell, style);
        }
    }
}

Status write_io_sheet(writer::SheetEdit& edit, writer::StyleEdit& styles,
                      const workbook::SheetCells& cells, bool memory_sheet,
                      const writer::LabelGroups& groups) {
    const auto& input = workbook::kIoColumnPairs[0];
    const auto& output = workbook::kIoColumnPairs[1];
    std::vector<ColumnNumbers> numbers = column_numbers(cells, {input.address_col, output.address_col});
    ColumnNumbers& column_e = numbers[0];
    const ColumnNumbers& column_l = numbers[1];
    WrapMarks wraps;

    if (memory_sheet && cells.highest_row >= 3) {
        for (const writer::NumberWrite& repair : writer::plan_input_column_repair(column_e, column_l)) {
            writer::set_cell_number(writer::cell_element(edit, repair.row, repair.column), repair.value);
            column_e[repair.row] = repair.value;
        }
    }
    write_pair(edit, column_e, input, groups, wraps);
    write_pair(edit, column_l, output, groups, wraps);
    style_sheet(edit, styles, cells.highest_row, writer::kIoStyleColumns, wraps);
    return {};
}

void write_variable_sheet(writer::SheetEdit& edit, writer::StyleEdit& styles,
                          const workbook::SheetCells& cells, const writer::LabelGroups& groups) {
    if (cells.highest_row < 3) return;
    std::vector<std::uint32_t> number_columns;
    for (const workbook::VariableBlock& block : workbook::kVariableBlocks) {
        number_columns.push_back(block.number_col);
    }
    std::vector<ColumnNumbers> numbers = column_numbers(cells, number_columns);
    std::array<ColumnNumbers, 6> by_block;
    for (std::size_t i = 0; i < by_block.size(); ++i) by_block[i] = std::move(numbers[i]);
    WrapMarks wraps;
    apply_writes(edit, writer::plan_variable_blocks(by_block, groups), wraps);
    style_sheet(edit, styles, cells.highest_row, writer::kVariableStyleColumns, wraps);
}

Result<std::string> filled_package(const Json& rows, std::string_view format) {
    const TemplateKind kind =
        is_byte_format(format) ? TemplateKind::ByteNumbered : TemplateKind::WordNumbered;
    Result<workbook::Package> loaded = workbook::load_package_bytes(template_workbook(kind));
    if (!loaded) return loaded.error();
    workbook::Package& package = loaded.value();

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
    if (!styles_part.value() || !package.has_part(*styles_part.value())) {
        return Error{"XmlError: the workbook has no styles part"};
    }
    pugi::xml_document styles_doc;
    if (Status parsed = package.parse_xml_part(*styles_part.value(), styles_doc); !parsed) {
        return parsed.error();
    }
    Result<writer::StyleEdit> styles = writer::open_style_edit(styles_doc, *styles_part.value());
    if (!styles) return styles.error();

    for (const workbook::SheetEntry& sheet : sheets.value()) {
        const workbook::SheetClass sheet_class = workbook::classify_sheet(sheet.name);
        if (sheet_class == workbook::SheetClass::Ignored || !package.has_part(sheet.part)) continue;
        pugi::xml_document doc;
        if (Status parsed = package.parse_xml_part(sheet.part, doc); !parsed) return parsed.error();
        // A chart sheet with a label sheet's name holds no cells to fill.
        if (workbook::local_name(doc.document_element()) != "worksheet") continue;
        Result<workbook::SheetCells> cells = workbook::read_sheet_cells(doc, strings.value(), sheet.part);
        if (!cells) return cells.error();
        Result<writer::SheetEdit> edit = writer::open_sheet_edit(doc, sheet.part);
        if (!edit) return edit.error();

        if (sheet_class == workbook::SheetClass::Io) {
            Status written = write_io_sheet(edit.value(), styles.value(), cells.value(),
                                            workbook::is_memory_sheet(sheet.name), groups);
            if (!written) return written.error();
        } else {
            write_variable_sheet(edit.value(), styles.value(), cells.value(), groups);
        }
        writer::finish_sheet_edit(edit.value());
        if (Status replaced = package.replace_part(sheet.part, workbook::xml_bytes(doc)); !replaced) {
            return replaced.error();
        }
    }

    writer::finish_style_edit(styles.value());
    if (Status replaced = package.replace_part(*styles_part.value(), workbook::xml_bytes(styles_doc));
        !replaced) {
        return replaced.error();
    }
    return package.serialize();
}

}  // namespace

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
