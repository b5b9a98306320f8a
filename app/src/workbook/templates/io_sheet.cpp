/*
 * Lays out one I/O worksheet through SheetCells: page setup first, then the title and heading
 * rows, then one row per bit. The input and output halves share the same code; a column number of
 * the input half plus the half's shift gives its twin in the output half. Word, byte and PLC
 * numbers are merged cells spanning blocks of rows, written when the loop reaches the first row of
 * a block. Cell failures do not stop the writing; the first one is returned at the end.
 */
#include "io_sheet.h"

#include "sheet_cells.h"

#include <algorithm>
#include <array>
#include <string>

namespace kestrel::templates {
namespace {

constexpr std::uint32_t kTitleRow = 1;
constexpr std::uint32_t kHeadingRow = 2;
constexpr std::uint32_t kFirstBitRow = 3;

// Columns of the table; the output half mirrors the input half seven columns to the right.
constexpr std::uint32_t kWordColumn = 1;         // A / H
constexpr std::uint32_t kByteColumn = 2;         // B / I
constexpr std::uint32_t kPlcColumn = 3;          // C / J
constexpr std::uint32_t kPositionColumn = 4;     // D / K
constexpr std::uint32_t kAddressColumn = 5;      // E / L
constexpr std::uint32_t kLabelColumn = 6;        // F / M
constexpr std::uint32_t kDescriptionColumn = 7;  // G / N
constexpr std::uint32_t kOutputShift = 7;
constexpr std::uint32_t kLastTableColumn = 14;   // N
constexpr std::uint32_t kFirstSpareColumn = 15;  // O
constexpr std::uint32_t kLastSpareColumn = 18;   // R

// Entry 0 is column A and entry 13 is column N. The halves have their own widths, so a change to
// one side is not mirrored on the other.
constexpr std::array<double, 14> kColumnWidths = {10.5, 11.875, 4.875, 5.5, 8.25, 20.75, 17.5,
                                                  10,   9.5,    4.875, 5.5, 10.5, 30,    17.5};
constexpr double kTitleHeight = 26.25;
constexpr double kDefaultRowHeight = 16.5;
constexpr std::uint8_t kPaperA4 = 9;

// What differs between the two halves. The shift is added to the input half's column numbers: PLC
// is column 3 (C) with shift 0 and column 10 (J) with shift 7. The prefixes end in a space because
// the number is appended directly.
struct Half {
    std::uint32_t shift;
    const char* word_prefix;
    const char* byte_prefix;
    std::string_view address_heading;
};

constexpr std::array<Half, 2> kHalves = {{
    {0, "InW ", "InB ", "Rob In"},
    {kOutputShift, "OutW ", "OutB ", "Rob Out"},
}};

void write_headings(SheetCells& cells, const IoSheetLayout& layout, const IoFormats& formats) {
    cells.row_height(kTitleRow, kTitleHeight);
    cells.merged_text(kTitleRow, 1, kTitleRow, kLastTableColumn, kIoTitle, formats.title);

    for (const Half& half : kHalves) {
        const std::uint32_t s = half.shift;
        cells.merged_text(kHeadingRow, kWordColumn + s, kHeadingRow, kByteColumn + s, "Robot Word", formats.heading);
        cells.text(kHeadingRow, kPlcColumn + s, "PLC", formats.heading);
        cells.text(kHeadingRow, kPositionColumn + s, "No", formats.heading);
        cells.text(kHeadingRow, kAddressColumn + s, half.address_heading, formats.heading);
        cells.text(kHeadingRow, kLabelColumn + s, s == 0 ? layout.input_heading : layout.output_heading,
                   formats.heading);
        cells.text(kHeadingRow, kDescriptionColumn + s, "설명", formats.heading);
    }
}

// Column E of the memory sheet: the first row keeps its address, the others carry the
// controller's input numbers.
std::uint32_t input_column_value(const IoSheetLayout& layout, std::uint32_t position, std::uint32_t address) {
    // Positions count from 1, so only row 3 is exempt. With a first address of 12800, row 3 shows
    // 12800 and row 4 shows 12801 + 5200 = 18001, while the output half of row 4 shows 12801.
    if (layout.memory && position > 1) return address + kMemoryInputOffset;
    return address;
}

void write_bit_rows(SheetCells& cells, const IoSheetLayout& layout, Numbering numbering, const IoFormats& formats) {
    // Inclusive: 128 bit rows fill rows 3 to 130.
    const std::uint32_t last_row = kFirstBitRow + layout.bit_rows - 1;
    const std::uint32_t plc_rows = numbering == Numbering::Word ? kRowsPerWord : kRowsPerByte;

    for (std::uint32_t offset = 0; offset < layout.bit_rows; ++offset) {
        const std::uint32_t row = kFirstBitRow + offset;
        const std::uint32_t address = layout.first_address + offset;
        const std::uint32_t position = offset + 1;

        for (const Half& half : kHalves) {
            const std::uint32_t s = half.shift;
            // Blocks start by offset but are numbered by address, so the two agree only while
            // first_address is a multiple of 16. A sheet starting at 512 opens with "InW 32" and
            // "InB 64".
            if (offset % kRowsPerWord == 0) {
                // The clamp keeps a block that is cut short inside the table. A final block of a
                // single row would still fail, as the library refuses to merge one cell; row
                // counts that are multiples of 16 avoid both cases.
                const std::uint32_t end = std::min(row + kRowsPerWord - 1, last_row);
                cells.merged_text(row, kWordColumn + s, end, kWordColumn + s,
                                  half.word_prefix + std::to_string(address / kRowsPerWord), formats.plain);
            }
            if (offset % kRowsPerByte == 0) {
                const std::uint32_t end = std::min(row + kRowsPerByte - 1, last_row);
                cells.merged_text(row, kByteColumn + s, end, kByteColumn + s,
                                  half.byte_prefix + std::to_string(address / kRowsPerByte), formats.plain);
            }
            if (offset % plc_rows == 0) {
                const std::uint32_t end = std::min(row + plc_rows - 1, last_row);
                // PLC numbers restart at 0 on every sheet because they come from the offset, not
                // the address. At offset 16 the number is 1 when counting words and 2 when
                // counting bytes.
                cells.merged_number(row, kPlcColumn + s, end, kPlcColumn + s, offset / plc_rows, formats.plain);
            }
            cells.number(row, kPositionColumn + s, position, formats.position);
            const std::uint32_t shown = s == 0 ? input_column_value(layout, position, address) : address;
            cells.number(row, kAddressColumn + s, shown, formats.address);
            // Label and description cells hold no value but are written so that they carry their
            // format.
            cells.blank(row, kLabelColumn + s, formats.label);
            cells.blank(row, kDescriptionColumn + s, formats.description);
        }
        // Outside the loop over the halves, since the spare columns belong to neither and are
        // needed once per row.
        if (layout.spare_columns) {
            for (std::uint32_t column = kFirstSpareColumn; column <= kLastSpareColumn; ++column)
                cells.blank(row, column, formats.spare);
        }
    }
}

}  // namespace

lxw_error write_io_sheet(lxw_worksheet* sheet, const IoSheetLayout& layout, Numbering numbering,
                         const IoFormats& formats) {
    SheetCells cells(sheet);
    worksheet_set_default_row(sheet, kDefaultRowHeight, LXW_FALSE);
    for (std::uint32_t column = 1; column <= kColumnWidths.size(); ++column)
        cells.column_width(column, kColumnWidths[column - 1]);
    // Headings stay in view while scrolling through two thousand bit rows.
    worksheet_freeze_panes(sheet, kFirstBitRow - 1, 0);
    // Printed, the table keeps its full width and repeats its headings on every page.
    worksheet_set_paper(sheet, kPaperA4);
    // One page wide; a height of 0 lets the sheet run to as many pages as its rows need.
    worksheet_fit_to_pages(sheet, 1, 0);
    // Calls made directly on the worksheet take zero-based rows, hence the subtraction that
    // SheetCells otherwise does.
    worksheet_repeat_rows(sheet, kTitleRow - 1, kHeadingRow - 1);

    write_headings(cells, layout, formats);
    write_bit_rows(cells, layout, numbering, formats);
    return cells.first_error();
}

}  // namespace kestrel::templates
