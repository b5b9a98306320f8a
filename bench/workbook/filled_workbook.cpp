#include "filled_workbook.h"

#include <string>
#include <vector>

#include "workbook/cells.h"
#include "workbook/layout.h"
#include "workbook/package.h"
#include "templates/templates.h"

namespace kestrel::bench {

using namespace kestrel::workbook;

namespace {

// The <c> element of the row for this column, inserted in column order when missing.
pugi::xml_node cell_in_row(pugi::xml_node row, std::uint32_t row_number, std::uint32_t col) {
    pugi::xml_node before;
    for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
        const auto ref = parse_cell_ref(attribute_named(c, "r").value());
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

void set_shared_text(pugi::xml_node cell, std::size_t index) {
    cell.remove_children();
    if (!cell.attribute("t")) cell.append_attribute("t");
    cell.attribute("t").set_value("s");
    cell.append_child("v").text().set(static_cast<unsigned long long>(index));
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
    if (!strings_part || !strings_part.value()) return kestrel::Error{"the template has no shared strings"};
    pugi::xml_document strings;
    if (auto parsed = p.parse_xml_part(*strings_part.value(), strings); !parsed) return parsed.error();
    pugi::xml_node sst = strings.document_element();
    std::size_t count = 0;
    for (pugi::xml_node si = sst.first_child(); si; si = si.next_sibling()) ++count;
    const auto add_text = [&](const std::string& text) {
        sst.append_child("si").append_child("t").text().set(text.c_str());
        return count++;
    };

    for (const auto& sheet : sheets.value()) {
        const SheetClass kind = classify_sheet(sheet.name);
        if (kind == SheetClass::Ignored) continue;
        pugi::xml_document doc;
        if (auto parsed = p.parse_xml_part(sheet.part, doc); !parsed) return parsed.error();
        pugi::xml_node data = child_element(doc.document_element(), "sheetData");
        for (pugi::xml_node row = data.first_child(); row; row = row.next_sibling()) {
            const std::uint32_t r = row.attribute("r").as_uint();
            if (r < 3) continue;
            const std::string tag = sheet.name.substr(0, 6) + " " + std::to_string(r);
            if (kind == SheetClass::Io) {
                for (std::uint32_t col : {6u, 7u, 13u, 14u}) {
                    const std::string text = (col == 6 || col == 13) ? "Signal name " + tag + "-" + std::to_string(col)
                                                                     : "Description of " + tag + " column " + std::to_string(col);
                    set_shared_text(cell_in_row(row, r, col), add_text(text));
                }
            } else {
                for (const auto& block : kVariableBlocks) {
                    pugi::xml_node number = cell_in_row(row, r, block.number_col);
                    if (!child_element(number, "v")) continue;
                    set_shared_text(cell_in_row(row, r, block.label_col), add_text("Var " + tag + "-" + std::to_string(block.label_col)));
                    set_shared_text(cell_in_row(row, r, block.desc_col), add_text("Remark " + tag));
                }
            }
        }
        if (auto replaced = p.replace_part(sheet.part, xml_bytes(doc)); !replaced) return replaced.error();
    }
    sst.attribute("count").set_value(static_cast<unsigned long long>(count));
    sst.attribute("uniqueCount").set_value(static_cast<unsigned long long>(count));
    if (auto replaced = p.replace_part(*strings_part.value(), xml_bytes(strings)); !replaced) return replaced.error();
    return p.serialize();
}

}  // namespace kestrel::bench
