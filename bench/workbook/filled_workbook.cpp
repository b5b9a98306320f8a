/*
 * Fills the word-numbered template in memory by editing its XML parts and returns the package as
 * bytes. Each sheet that is not ignored is parsed, its cells are pointed at newly appended shared
 * strings, and the sheet is put back into the package. The shared string table stays open through
 * all sheets, because every text added takes the next index in it, and is written back last. A
 * template that does not match the layout tables ends in an error, not in a partly filled
 * workbook.
 */
#include "filled_workbook.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "templates/template_layout.h"
#include "templates/templates.h"
#include "workbook/detail/package/relationships.h"
#include "workbook/detail/package/xml_part.h"
#include "workbook/detail/package/zip_read.h"
#include "workbook/detail/sheet/references.h"
#include "workbook/detail/sheet/shared_strings.h"
#include "workbook/layout.h"

namespace kestrel::bench {

using namespace kestrel::workbook;
using namespace kestrel::workbook::package;
using namespace kestrel::workbook::sheet;

namespace {

// Used for the I/O sheets; the variable sheets work out the first data row of each page
// themselves.
constexpr std::uint32_t kFirstSlotRow = 3;  // rows 1 and 2 hold the sheet's title and headings

// The <row> element with this number, inserted in row order when missing.
pugi::xml_node row_in_data(pugi::xml_node data, std::uint32_t row_number) {
    // Stays empty when no later row exists, and the new row is then appended. With rows 1, 2 and 5
    // present, asking for 3 stops at 5 and inserts before it. The search relies on the rows being
    // in ascending order, and inserting this way keeps them so.
    pugi::xml_node before;
    for (pugi::xml_node row = data.first_child(); row; row = row.next_sibling()) {
        const std::uint32_t r = row.attribute("r").as_uint();
        if (r == row_number) return row;
        if (r > row_number) {
            before = row;
            break;
        }
    }
    pugi::xml_node row = before ? data.insert_child_before("row", before) : data.append_child("row");
    row.append_attribute("r").set_value(static_cast<unsigned long long>(row_number));
    return row;
}

// The <c> element of the row for this column, inserted in column order when missing.
pugi::xml_node cell_in_row(pugi::xml_node row, std::uint32_t row_number, std::uint32_t col) {
    pugi::xml_node before;
    for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
        const auto ref = parse_cell_ref(attribute_named(c, "r").value());
        // A cell whose reference cannot be parsed has no known column, so it neither matches nor
        // marks the place to insert.
        if (!ref) continue;
        if (ref->col == col) return c;
        if (ref->col > col) {
            before = c;
            break;
        }
    }
    pugi::xml_node c = before ? row.insert_child_before("c", before) : row.append_child("c");
    c.append_attribute("r").set_value(cell_ref_text(CellRef{col, row_number}).c_str());
    return c;
}

// Turns the cell into a reference to a shared string: type "s" makes the number in <v> an index
// into the string table. Old content goes first, so no earlier value or inline text remains beside
// it. The cell's other attributes, such as its style, are kept.
void set_shared_text(pugi::xml_node cell, std::size_t index) {
    cell.remove_children();
    if (!cell.attribute("t")) cell.append_attribute("t");
    cell.attribute("t").set_value("s");
    cell.append_child("v").text().set(static_cast<unsigned long long>(index));
}

// The result points into the constant layout table, so it stays valid; null means no I/O sheet has
// exactly this name.
const templates::IoSheetLayout* io_layout(std::string_view sheet_name) {
    for (const auto& layout : templates::kWordNumbered.io_sheets)
        if (layout.name == sheet_name) return &layout;
    return nullptr;
}

using AddText = std::function<std::size_t(const std::string&)>;

// One row per bit from row 3, label and description on both halves.
kestrel::Status fill_io_sheet(pugi::xml_node data, const std::string& name, const AddText& add_text) {
    const templates::IoSheetLayout* layout = io_layout(name);
    if (!layout) return kestrel::Error{"the template has an I/O sheet that its layout does not know: " + name};
    // The layout sets how many rows are filled: with 16 bit rows, r runs from 3 to 18.
    for (std::uint32_t r = kFirstSlotRow; r < kFirstSlotRow + layout->bit_rows; ++r) {
        pugi::xml_node row = row_in_data(data, r);
        // The start of the sheet name and the row number go into each text, so a value read back
        // can be traced to its place. For row 3 of a sheet named "ABCDEFGH" the tag is "ABCDEF 3".
        const std::string tag = name.substr(0, 6) + " " + std::to_string(r);
        for (const IoColumnPair& pair : kIoColumnPairs) {
            set_shared_text(cell_in_row(row, r, pair.label_col),
                            add_text("Signal name " + tag + "-" + std::to_string(pair.label_col)));
            set_shared_text(cell_in_row(row, r, pair.desc_col),
                            add_text("Description of " + tag + " column " + std::to_string(pair.desc_col)));
        }
    }
    return {};
}

// Name and remark beside every variable number: each page's data rows, two blocks per kind,
// numbers 0..255 of each kind. Title and heading rows, and the cells the titles' merges cover,
// stay as the template has them.
kestrel::Status fill_variable_sheet(pugi::xml_node data, const std::string& name, const AddText& add_text) {
    for (std::uint32_t page = 0; page < templates::kVariablePages; ++page) {
        // Each page begins with two rows that are not data, so page 0 has its first data row at 3
        // and page 1 at 3 plus the stride.
        const std::uint32_t first_data_row = 1 + page * templates::kVariablePageStride + 2;
        for (std::uint32_t offset = 0; offset < templates::kVariableRowsPerPage; ++offset) {
            const std::uint32_t r = first_data_row + offset;
            pugi::xml_node row = row_in_data(data, r);
            const std::string tag = name.substr(0, 6) + " " + std::to_string(r);
            for (std::size_t b = 0; b < kVariableBlocks.size(); ++b) {
                const VariableBlock& block = kVariableBlocks[b];
                // A page holds two runs of numbers per kind, the even-numbered block first and the
                // odd one continuing it. If a page had 50 rows, offset 4 of an odd block on page 1
                // would be (2 + 1) * 50 + 4 = 154.
                const std::uint32_t number =
                    (page * 2 + static_cast<std::uint32_t>(b % 2)) * templates::kVariableRowsPerPage + offset;
                // The pages can have more slots than there are variables; the slots beyond the
                // last number are left alone.
                if (number >= templates::kVariableCount) continue;
                // The slot is only one if the template numbers it as the layout says.
                pugi::xml_node value = child_element(cell_in_row(row, r, block.number_col), "v");
                // An empty value reads as the largest unsigned number instead of 0, so it cannot
                // pass for variable 0. A number cell that cell_in_row had to add has no <v> and
                // fails here too.
                if (!value || value.text().as_uint(~0u) != number)
                    return kestrel::Error{"the template's variable numbers differ from its layout at " +
                                          cell_ref_text(CellRef{block.number_col, r})};
                set_shared_text(cell_in_row(row, r, block.label_col),
                                add_text("Var " + tag + "-" + std::to_string(block.label_col)));
                set_shared_text(cell_in_row(row, r, block.desc_col), add_text("Remark " + tag));
            }
        }
    }
    return {};
}

}  // namespace

kestrel::Result<std::string> filled_word_workbook() {
    auto package = load_package_bytes(template_workbook(TemplateKind::WordNumbered));
    if (!package) return package.error();
    Package& p = package.value();
    auto book = workbook_part(p);
    if (!book) return book.error();
    auto sheets = list_sheets(p, book.value());
    if (!sheets) return sheets.error();
    auto strings_part = related_part(p, book.value(), "sharedStrings");
    // Covers both a failed lookup and a lookup that finds no such part.
    if (!strings_part || !strings_part.value()) return kestrel::Error{"the template has no shared strings"};
    pugi::xml_document strings;
    if (auto parsed = p.parse_xml_part(*strings_part.value(), strings); !parsed) return parsed.error();
    pugi::xml_node sst = strings.document_element();
    std::size_t count = 0;
    // New strings go after the template's own, so the indexes its cells already use stay valid.
    // With 40 entries present, the first added text gets index 40.
    for (pugi::xml_node si = sst.first_child(); si; si = si.next_sibling()) ++count;
    // Holds sst and count by reference, so all sheets share one running index. Equal texts are not
    // merged: each call adds an entry.
    const AddText add_text = [&](const std::string& text) {
        sst.append_child("si").append_child("t").text().set(text.c_str());
        return count++;
    };

    for (const auto& sheet : sheets.value()) {
        const SheetClass kind = classify_sheet(sheet.name);
        // Ignored sheets are never parsed or replaced, so their parts stay as loaded.
        if (kind == SheetClass::Ignored) continue;
        pugi::xml_document doc;
        if (auto parsed = p.parse_xml_part(sheet.part, doc); !parsed) return parsed.error();
        pugi::xml_node data = child_element(doc.document_element(), "sheetData");
        // Any class other than Io is handled as a variable sheet here, so a new sheet class would
        // need its own branch.
        const kestrel::Status filled = kind == SheetClass::Io ? fill_io_sheet(data, sheet.name, add_text)
                                                              : fill_variable_sheet(data, sheet.name, add_text);
        if (!filled) return filled.error();
        if (auto replaced = p.replace_part(sheet.part, xml_bytes(doc)); !replaced) return replaced.error();
    }
    sst.attribute("count").set_value(static_cast<unsigned long long>(count));
    sst.attribute("uniqueCount").set_value(static_cast<unsigned long long>(count));
    // This has to follow the loop: the sheets already put back refer to indexes that the package's
    // string table holds only after this step.
    if (auto replaced = p.replace_part(*strings_part.value(), xml_bytes(strings)); !replaced) return replaced.error();
    return p.serialize();
}

}  // namespace kestrel::bench
