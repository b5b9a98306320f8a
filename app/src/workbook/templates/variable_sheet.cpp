/*
 * Lays out the variable sheet: column widths and print setup first, then each page of numbers. A
 * page is a title row, a heading row and a fixed number of data rows, repeated side by side for
 * the B, R and D kinds, each with two blocks of number, name and remark. Positions come from the
 * page index and the kind's first column. Cells go through one SheetCells object, whose first
 * error is the result of the whole write.
 */
#include "variable_sheet.h"

#include "sheet_cells.h"

#include <array>
#include <string>

namespace kestrel::templates {
namespace {

struct KindColumns {
    std::uint32_t first;  // number column of the first block
    std::string_view number_heading;
};

// B variables in B..G, R in I..N, D in P..U; A, H and O stay empty between them.
constexpr std::array<KindColumns, 3> kKinds = {{{2, "B[No]"}, {9, "R[No]"}, {16, "D[No]"}}};
constexpr std::uint32_t kColumnsPerKind = 6;
constexpr std::uint32_t kColumnsPerBlock = 3;
// The merged title leaves the sixth column of the kind for the page note.
constexpr std::uint32_t kTitleColumns = 5;

constexpr std::array<double, kColumnsPerKind> kKindWidths = {8.125, 22.875, 9.125, 8.125, 22.875, 9.875};
constexpr double kGapWidth = 2;
constexpr double kTitleHeight = 23.25;
constexpr double kDefaultRowHeight = 18;
constexpr std::uint8_t kPaperA4 = 9;

void set_widths(SheetCells& cells) {
    cells.column_width(1, kGapWidth);
    for (const KindColumns& kind : kKinds) {
        for (std::uint32_t i = 0; i < kColumnsPerKind; ++i) cells.column_width(kind.first + i, kKindWidths[i]);
        // The column after a kind is its gap: 2 + 6 = 8 is H, 9 + 6 = 15 is O, and the last kind
        // sets V in the same way.
        cells.column_width(kind.first + kColumnsPerKind, kGapWidth);
    }
}

void write_page(SheetCells& cells, const VariableSheetLayout& layout, std::uint32_t page,
                const VariableFormats& formats) {
    // Rows count from 1. With a stride of 53 the titles land in rows 1, 54 and 107.
    const std::uint32_t title_row = 1 + page * kVariablePageStride;
    const std::uint32_t heading_row = title_row + 1;
    const std::uint32_t first_data_row = title_row + 2;
    const std::string note = std::to_string(page + 1) + " / " + std::to_string(kVariablePages) + " p";

    cells.row_height(title_row, kTitleHeight);
    for (std::uint32_t k = 0; k < kKinds.size(); ++k) {
        const std::uint32_t first = kKinds[k].first;
        cells.merged_text(title_row, first, title_row, first + kTitleColumns - 1, layout.titles[page][k],
                          formats.title);
        cells.text(title_row, first + kTitleColumns, note, formats.page_note);

        for (std::uint32_t i = 0; i < kColumnsPerKind; ++i) {
            // The first entry is a placeholder that is not read, because position 0 of a block
            // takes the kind's own number heading.
            static constexpr std::array<std::string_view, 3> kBlockTail = {"", "명칭", "비고"};
            const std::uint32_t in_block = i % kColumnsPerBlock;
            const std::string_view text = in_block == 0 ? kKinds[k].number_heading : kBlockTail[in_block];
            cells.text(heading_row, first + i, text, formats.heading[i]);
        }

        for (std::uint32_t offset = 0; offset < kVariableRowsPerPage; ++offset) {
            const std::uint32_t row = first_data_row + offset;
            for (std::uint32_t block = 0; block < 2; ++block) {
                const std::uint32_t column = first + block * kColumnsPerBlock;
                // Index of the block's first format, 0 or 3, so the second block gets the formats
                // that carry the right outer line.
                const std::uint32_t i = block * kColumnsPerBlock;
                // Blocks are numbered through across pages. On the third page (page 2), block 1 at
                // offset 5 gives (2 * 2 + 1) * 50 + 5 = 255.
                const std::uint32_t number = (page * 2 + block) * kVariableRowsPerPage + offset;
                // The last page's second block runs out at 255 and leaves its cells empty.
                if (number < kVariableCount)
                    cells.number(row, column, number, formats.data[i]);
                else
                    cells.blank(row, column, formats.data[i]);
                // Empty cells are written as formatted blanks, since their borders would be
                // missing otherwise.
                cells.blank(row, column + 1, formats.data[i + 1]);
                cells.blank(row, column + 2, formats.data[i + 2]);
            }
        }
    }
}

}  // namespace

lxw_error write_variable_sheet(lxw_worksheet* sheet, const VariableSheetLayout& layout,
                               const VariableFormats& formats) {
    SheetCells cells(sheet);
    // Sets the height for rows without one of their own; write_page raises the title rows
    // afterwards.
    worksheet_set_default_row(sheet, kDefaultRowHeight, LXW_FALSE);
    set_widths(cells);
    // One printed page per page of numbers, as the page notes say.
    worksheet_set_paper(sheet, kPaperA4);
    worksheet_set_landscape(sheet);
    // One page wide; a height of 0 means as many pages as the rows need.
    worksheet_fit_to_pages(sheet, 1, 0);
    // The library reads this array up to a zero. There is one break fewer than there are pages, so
    // the last element keeps its initial zero as the end mark. Rows count from 0 here, so 53 is
    // the second page's title row.
    lxw_row_t breaks[kVariablePages] = {};
    for (std::uint32_t page = 1; page < kVariablePages; ++page)
        breaks[page - 1] = static_cast<lxw_row_t>(page * kVariablePageStride);
    worksheet_set_h_pagebreaks(sheet, breaks);
    for (std::uint32_t page = 0; page < kVariablePages; ++page) write_page(cells, layout, page, formats);
    return cells.first_error();
}

}  // namespace kestrel::templates
