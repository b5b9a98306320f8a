/*
 * Turns a workbook package into a JSON array of label rows, ordered by kind and then by index.
 * Each sheet's name decides whether it is read as an I/O sheet, read as a variable sheet or
 * skipped. Both sheet readers add to one map shared by the whole workbook, so sheets and rows
 * visited later replace the non-empty texts of earlier ones. A package or sheet that fails to load
 * ends the read with that error and no rows.
 */
#include "workbook/reader.h"

#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "workbook/cells.h"
#include "workbook/layout.h"
#include "workbook/utf8.h"

namespace kestrel {

using workbook::CellRef;
using workbook::SheetCells;

namespace {

// Keys compare by the identifier's bytes, then by the index: std::string compares like memcmp.
using LabelKey = std::pair<std::string, std::uint32_t>;
using CollectedLabels = std::map<LabelKey, Json>;

void add_label(CollectedLabels& labels, std::string_view kind, std::uint32_t index, std::string_view label_text,
               std::string_view desc_text) {
    // An address or number without any text makes no row.
    if (label_text.empty() && desc_text.empty()) return;
    // An existing row is kept, so its texts can be filled in from several places: a label from one
    // sheet and a description from a later one end up in the same row.
    auto [it, created] = labels.try_emplace(LabelKey{std::string(kind), index});
    if (created) {
        it->second = make_row(kind, index, "", "", std::string(kind) + "[" + std::to_string(index) + "]");
    }
    if (!label_text.empty()) it->second["label"] = workbook::utf8::join_words(label_text);
    if (!desc_text.empty()) it->second["desc"] = std::string(desc_text);
}

// Rows covered by a merged range from its top-left corner; the last listed range starting at a
// cell wins.
using MergeSpans = std::unordered_map<std::uint64_t, std::uint32_t>;

// The cast must come before the shift, since shifting a 32-bit value by 32 is undefined. Row 3,
// column 5 gives 3 * 2^32 + 5, so no two cells share a key.
std::uint64_t cell_key(CellRef ref) { return (static_cast<std::uint64_t>(ref.row) << 32) | ref.col; }

MergeSpans merge_spans(const SheetCells& sheet) {
    MergeSpans spans;
    // Both end rows count: a range from row 4 to row 19 spans 16.
    for (const auto& range : sheet.merged) spans[cell_key(range.first)] = range.last.row - range.first.row + 1;
    return spans;
}

// Cells that start no merged range count as one row, including those inside a range below its
// corner.
std::uint32_t merge_span(const MergeSpans& spans, CellRef ref) {
    const auto it = spans.find(cell_key(ref));
    return it == spans.end() ? 1 : it->second;
}

std::string trimmed_text(const SheetCells& sheet, std::uint32_t col, std::uint32_t row) {
    return std::string(workbook::utf8::trim(sheet.text(CellRef{col, row})));
}

void read_io_sheet(const SheetCells& sheet, bool memory_sheet, CollectedLabels& labels) {
    const MergeSpans spans = merge_spans(sheet);
    for (std::uint32_t row = 1; row <= sheet.highest_row; ++row) {
        for (const auto& pair : workbook::kIoColumnPairs) {
            const auto address = pair.direction == "Input" ? workbook::input_address(sheet, row, memory_sheet)
                                                           : workbook::output_address(sheet, row);
            // Tests for presence, not value: address 0 is a valid address.
            if (!address) continue;
            const std::uint32_t span = merge_span(spans, CellRef{pair.label_col, row});
            std::string_view unit = "Bit";
            std::uint32_t index = *address;
            // The height of the label cell picks the unit, and the bit address is divided to
            // match: address 32 over 16 rows is Word 2, address 40 over 8 rows is Byte 5, and over
            // one row it stays Bit 40. Division rounds down, so address 35 over 16 rows is also
            // Word 2.
            if (span > 8) {
                unit = "Word";
                index = *address / 16;
            } else if (span >= 2) {
                unit = "Byte";
                index = *address / 8;
            }
            const std::string kind = std::string(pair.direction) + std::string(unit);
            add_label(labels, kind, index, trimmed_text(sheet, pair.label_col, row),
                      trimmed_text(sheet, pair.desc_col, row));
        }
    }
}

void read_variable_sheet(const SheetCells& sheet, CollectedLabels& labels) {
    for (std::uint32_t row = workbook::kFirstVariableRow; row <= sheet.highest_row; ++row) {
        for (const auto& block : workbook::kVariableBlocks) {
            const workbook::CellValue* number_cell = sheet.find(CellRef{block.number_col, row});
            if (!number_cell) continue;
            const auto number = workbook::cell_number(workbook::cell_text(*number_cell));
            // Cells that don't read as a number, such as a text, are passed over without failing
            // the sheet.
            if (!number) continue;
            add_label(labels, kind_id(block.kind), *number, trimmed_text(sheet, block.label_col, row),
                      trimmed_text(sheet, block.desc_col, row));
        }
    }
}

}  // namespace

Result<Json> read_labels(const workbook::Package& package) {
    auto sheets = workbook::load_sheets(package);
    if (!sheets) return sheets.error();
    CollectedLabels labels;
    for (const auto& sheet : sheets.value()) {
        switch (workbook::classify_sheet(sheet.entry.name)) {
            case workbook::SheetClass::Io:
                read_io_sheet(sheet.cells, workbook::is_memory_sheet(sheet.entry.name), labels);
                break;
            case workbook::SheetClass::Variable: read_variable_sheet(sheet.cells, labels); break;
            case workbook::SheetClass::Ignored: break;
        }
    }
    Json rows = Json::array();
    // The map's order is the output order, with indexes compared as numbers: 2 comes before 10.
    for (auto& [key, row] : labels) rows.push_back(std::move(row));
    return rows;
}

Result<Json> read_workbook_bytes(std::span<const std::uint8_t> bytes, const workbook::PackageLimits& limits) {
    auto package = workbook::load_package_bytes(bytes, limits);
    if (!package) return package.error();
    return read_labels(package.value());
}

Result<Json> read_workbook(const std::string& path) {
    auto package = workbook::load_package_file(path);
    if (!package) return package.error();
    return read_labels(package.value());
}

}  // namespace kestrel
