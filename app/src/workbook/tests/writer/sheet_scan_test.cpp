// The writer reads addresses the way the reader does, whether a row takes the quick path (the
// templates' plain cells) or is parsed as XML (everything else).

#include <gtest/gtest.h>

#include <string>

#include "workbook/detail/sheet/sheet_cells.h"
#include "workbook/detail/writer/sheet_scan.h"

namespace kestrel::workbook::writer {
namespace {

// Each row tries a different shape. Row 1 points into the shared strings, row 3 has plain numbers,
// one with leading zeros, and the row without a number follows it as row 4. Row 7 holds
// 4294967296, one more than 32 bits can carry. Row 8 has a cell without a reference and a digit
// given as a character reference. Rows 2 and 5 are left out.
const char* kRows =
    R"(<row r="1"><c r="E1" t="s"><v>0</v></c><c r="L1"><v>5</v></c></row>)"
    R"(<row r="3" spans="1:14"><c r="E3" s="5"><v>12800</v></c><c r="F3" s="6"/><c r="L3" s="5"><v>00042</v></c></row>)"
    R"(<row><c r="E4" t="inlineStr"><is><t>InW 12</t></is></c><c r="L4" t="str"><f>A1</f><v>13</v></c></row>)"
    R"(<row r="6"><c r="E6"><v>1.5E3</v></c><c r="L6" t="b"><v>1</v></c></row>)"
    R"(<row r="7"><c r="E7"><v>4294967296</v></c><c r="L7" t="e"><v>#DIV/0!</v></c></row>)"
    R"(<row r="8"><c r="B8"/><c><v>3</v></c><c r="E8"><v>1&#50;</v></c><c r="L8" t="s"><v>1</v></c></row>)"
    R"(<row r="9" ht="20"><c r="E9" s="2"/></row>)"
    R"(<row r="10"/>)";

// With "x:" the tags row and c become x:row and x:c, attributes stay bare, and the root declares
// xmlns:x, the prefix without its colon. An empty prefix leaves the rows alone and declares the
// default namespace.
std::string sheet_xml(const std::string& prefix) {
    std::string rows = kRows;
    if (!prefix.empty()) {
        for (const char* name : {"row", "c", "v", "is", "t", "f"}) {
            for (const std::string& from : {std::string("<") + name, std::string("</") + name}) {
                const std::string to = from.substr(0, from.size() - std::string(name).size()) + prefix + name;
                for (std::size_t at = rows.find(from); at != std::string::npos; at = rows.find(from, at + to.size())) {
                    const char next = rows[at + from.size()];
                    // The next character must end the tag name, or a short name such as c would
                    // also match the start of a longer one such as cols.
                    if (next == ' ' || next == '>' || next == '/') rows.replace(at, from.size(), to);
                }
            }
        }
    }
    const std::string root = prefix + "worksheet";
    return "<" + root + " xmlns" + (prefix.empty() ? "" : ":" + prefix.substr(0, prefix.size() - 1)) +
           "=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><" + prefix + "sheetData>" + rows + "</" +
           prefix + "sheetData></" + root + ">";
}

class SheetScanTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SheetScanTest, AgreesWithTheReader) {
    const sheet::SharedStrings strings{{"Rob In", "L 77"}};
    const std::string xml = sheet_xml(GetParam());
    Result<SplitSheet> split = split_sheet(xml, "sheet.xml");
    ASSERT_TRUE(split.ok()) << split.error().text;
    // The results follow the order asked for, not the sheet's: numbers[0] is E, numbers[1] is L
    // and numbers[2] is C, although C stands before E.
    Result<SheetScan> scan = scan_sheet(split.value(), strings, "sheet.xml", {5, 12, 3});
    ASSERT_TRUE(scan.ok()) << scan.error().text;

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    Result<sheet::SheetCells> cells = sheet::read_sheet_cells(doc, strings, "sheet.xml");
    ASSERT_TRUE(cells.ok()) << cells.error().text;
    EXPECT_EQ(scan.value().highest, cells.value().highest_row);
    // The fixed number catches both sides being wrong in the same way. Row 10 has no cells, so it
    // does not raise the highest row.
    EXPECT_EQ(scan.value().highest, 9u);
    const std::uint32_t columns[] = {5, 12, 3};
    for (std::size_t c = 0; c < 3; ++c) {
        // The lists are indexed by the row number itself, so rows up to 9 need ten slots, slot 0
        // included.
        ASSERT_EQ(scan.value().numbers[c].size(), 10u);
        for (std::uint32_t row = 1; row <= 9; ++row) {
            const std::string text = cells.value().text({columns[c], row});
            EXPECT_EQ(scan.value().numbers[c][row], sheet::cell_number(text))
                << "column " << columns[c] << " row " << row;
        }
    }
    EXPECT_EQ(scan.value().numbers[0][3], 12800u);
    EXPECT_EQ(scan.value().numbers[1][3], 42u);
    EXPECT_EQ(scan.value().numbers[0][4], 12u);
    EXPECT_EQ(scan.value().numbers[1][8], 77u);
    EXPECT_EQ(scan.value().numbers[2][8], 3u);  // the cell after B8, without a reference
    EXPECT_EQ(scan.value().numbers[0][8], 12u);
    // Row 10 is listed here although it has no cells.
    EXPECT_EQ(scan.value().row_numbers, (std::vector<std::uint32_t>{1, 3, 4, 6, 7, 8, 9, 10}));
}

INSTANTIATE_TEST_SUITE_P(Prefixes, SheetScanTest, ::testing::Values("", "x:"),
                         [](const ::testing::TestParamInfo<const char*>& test) {
                             // A test name cannot contain the colon of "x:", so the first
                             // character picks a word instead.
                             return std::string(test.param[0] ? "prefixed" : "plain");
                         });

TEST(SheetScan, RefusesRowsOutsideTheSheet) {
    // The sheet ends at row 1048576 and column XFD. The last case has a valid row but a cell one
    // column too far, and it must fail although that column is not asked for.
    for (const char* rows :
         {R"(<row r="0"/>)", R"(<row r="1048577"/>)", R"(<row r="x"/>)", R"(<row r="2"><c r="XFE2"/></row>)"}) {
        Result<SplitSheet> split =
            split_sheet(std::string("<worksheet><sheetData>") + rows + "</sheetData></worksheet>", "s.xml");
        // Splitting has to succeed, so that the refusal is known to come from the scan.
        ASSERT_TRUE(split.ok());
        EXPECT_FALSE(scan_sheet(split.value(), {}, "s.xml", {5}).ok()) << rows;
    }
}

}  // namespace
}  // namespace kestrel::workbook::writer
