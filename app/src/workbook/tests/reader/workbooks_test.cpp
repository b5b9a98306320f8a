// Whole workbooks that our own code did not write by hand: one saved by LibreOffice Calc, and the
// program's two templates.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "test_workbooks.h"
#include "workbook/detail/package/zip_read.h"
#include "workbook/detail/reader/load_sheets.h"
#include "workbook/detail/sheet/sheet_cells.h"
#include "workbook/reader.h"
#include "templates/templates.h"

namespace kestrel::workbook::testing {
using package::load_package_file;
using reader::load_sheets;
using sheet::CellRef;
using sheet::RangeRef;
using sheet::SheetCells;
namespace {

// Reads workbooks from other producers from end to end and, for one of them, also a step lower
// down. The LibreOffice file goes through read_workbook, whose rows are compared as JSON, and then
// through load_package_file and load_sheets, where the cells, merges and highest row behind those
// rows can be seen. The template bytes go straight to read_workbook_bytes and must give an empty
// array rather than an error.
const std::string kLibreOfficeWorkbook = std::string(KESTREL_WORKBOOK_FIXTURES) + "/libreoffice-filled.xlsx";

TEST(ReaderLibreOffice, FilledWorkbookSavedByCalc) {
    // Made by fixtures/make_libreoffice_workbook.py: shared strings, rich text runs, formulas
    // with stored values (an address and two labels), a merged byte label, formatting-only cells
    // and a sheet that is not read.
    auto rows = read_workbook(kLibreOfficeWorkbook);
    ASSERT_TRUE(rows.ok()) << rows.error().text;
    // The order of this array counts: rows stand sorted by kind and, within a kind, by index. In
    // the raw string the \n of Door_open is a JSON escape, so it stands for a real line break in
    // the description. A label stays a string even if it is all digits, like "2".
    const Json expected = Json::parse(R"([
      {"kind":"BVar","index":0,"label":"Count","desc":"pieces","original":"BVar[0]"},
      {"kind":"BVar","index":50,"label":"Two_runs","desc":"","original":"BVar[50]"},
      {"kind":"DVar","index":255,"label":"Last_D","desc":"","original":"DVar[255]"},
      {"kind":"InputBit","index":0,"label":"Door_open","desc":"first line\nsecond line","original":"InputBit[0]"},
      {"kind":"InputBit","index":1,"label":"Lamp_red","desc":"","original":"InputBit[1]"},
      {"kind":"InputBit","index":2,"label":"Motor_on","desc":"","original":"InputBit[2]"},
      {"kind":"InputBit","index":3,"label":"Hidden?_no","desc":"","original":"InputBit[3]"},
      {"kind":"InputBit","index":17,"label":"Formula_address","desc":"","original":"InputBit[17]"},
      {"kind":"InputBit","index":12801,"label":"Memory_bit","desc":"","original":"InputBit[12801]"},
      {"kind":"InputByte","index":1,"label":"Gripper_byte","desc":"","original":"InputByte[1]"},
      {"kind":"OutputBit","index":0,"label":"2","desc":"Output zero","original":"OutputBit[0]"},
      {"kind":"OutputBit","index":3,"label":"Valve","desc":"","original":"OutputBit[3]"},
      {"kind":"OutputBit","index":12801,"label":"Memory_out","desc":"","original":"OutputBit[12801]"},
      {"kind":"RVar","index":0,"label":"Speed","desc":"","original":"RVar[0]"}
    ])");
    EXPECT_EQ(rows.value().dump(1), expected.dump(1));
}

TEST(ReaderLibreOffice, FormattingOnlyCellsCountForTheHighestRow) {
    auto package = load_package_file(kLibreOfficeWorkbook);
    ASSERT_TRUE(package.ok()) << package.error().text;
    auto sheets = load_sheets(package.value());
    ASSERT_TRUE(sheets.ok()) << sheets.error().text;
    // Asserted because the lines below index sheets 0 and 2.
    ASSERT_EQ(sheets.value().size(), 4u);
    const SheetCells& io = sheets.value()[0].cells;
    EXPECT_EQ(sheets.value()[0].entry.name, "IO_Standard");
    EXPECT_EQ(sheets.value()[2].entry.name, "B,R,D 변수");
    EXPECT_EQ(io.highest_row, 40u);  // F30:G40 carry a fill and nothing else
    // A CellRef is column first, then row, so this is F40, the first cell of the last filled row.
    // It raises the highest row and still cannot be found as a cell.
    EXPECT_EQ(io.find(CellRef{6, 40}), nullptr);
    EXPECT_EQ(io.text(CellRef{5, 20}), "17");  // a formula's stored number
    // The title merge is A1:N1; the other is F11:F18, eight rows sharing one byte label.
    EXPECT_EQ(io.merged, (std::vector<RangeRef>{{{1, 1}, {14, 1}}, {{6, 11}, {6, 18}}}));
}

class ReaderTemplates : public ::testing::TestWithParam<TemplateKind> {};

TEST_P(ReaderTemplates, UnchangedTemplateGivesNoRows) {
    auto rows = read_workbook_bytes(template_workbook(GetParam()));
    ASSERT_TRUE(rows.ok()) << rows.error().text;
    EXPECT_EQ(rows.value(), Json::array());
}

INSTANTIATE_TEST_SUITE_P(Both, ReaderTemplates,
                         ::testing::Values(TemplateKind::WordNumbered, TemplateKind::ByteNumbered),
                         [](const ::testing::TestParamInfo<TemplateKind>& test) {
                             // The name becomes part of the test's name, where gtest takes only
                             // letters, digits and underscores.
                             return test.param == TemplateKind::WordNumbered ? "WordNumbered" : "ByteNumbered";
                         });

}  // namespace
}  // namespace kestrel::workbook::testing
