// The cells of a parsed worksheet part.

#include <gtest/gtest.h>

#include <string>

#include "workbook/detail/package/xml_part.h"
#include "workbook/detail/sheet/sheet_cells.h"

namespace kestrel::workbook::testing {
using namespace kestrel::workbook::package;
using namespace kestrel::workbook::sheet;

namespace {

// Parses a small sheet in which row 5 comes before row 2 and is then given a second time, reads
// its cells without shared strings and looks them up by position.
TEST(SheetCells, RepeatedAndUnorderedCellsKeepTheLastValue) {
    pugi::xml_document doc;
    const std::string xml =
        "<worksheet><sheetData><row r=\"5\"><c r=\"B5\"><v>2</v></c><c r=\"A5\"><v>1</v></c>"
        "</row><row r=\"2\"><c r=\"A2\"><v>3</v></c></row><row r=\"5\"><c r=\"B5\"><v>4</v></c>"
        "</row></sheetData></worksheet>";
    ASSERT_TRUE(parse_xml("sheet.xml", xml, doc).ok());
    auto cells = read_sheet_cells(doc, {}, "sheet.xml");
    ASSERT_TRUE(cells.ok()) << cells.error().text;
    // Four cells are written and three remain, because the second B5 replaces the first: 4 counts,
    // not 2.
    EXPECT_EQ(cells.value().cells.size(), 3u);
    // Column first, then row: this is B5.
    EXPECT_EQ(cells.value().text({2, 5}), "4");
    EXPECT_EQ(cells.value().text({1, 5}), "1");
    EXPECT_EQ(cells.value().text({1, 2}), "3");
    EXPECT_EQ(cells.value().highest_row, 5u);
}

}  // namespace
}  // namespace kestrel::workbook::testing
