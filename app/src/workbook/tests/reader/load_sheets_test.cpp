// Every sheet of a workbook with its cells, found through the package's relationships.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "test_workbooks.h"
#include "workbook/detail/package/relationships.h"
#include "workbook/detail/package/zip_read.h"
#include "workbook/detail/reader/load_sheets.h"
#include "workbook/layout.h"

namespace kestrel::workbook::testing {
using namespace kestrel::workbook::package;
using namespace kestrel::workbook::reader;
using namespace kestrel::workbook::sheet;

namespace {

// Column F is 6, so F3:F10 loads as {6, 3} to {6, 10}, while A:A names no rows and is absent from
// the merged ranges the test expects. Z9 carries a style but no value; it puts the highest row at
// 9, past the last row with text.
const std::vector<TestSheet> kSheets = {
    {"IO_Standard",
     row(3, {number_cell("E3", "0"), text_cell("F3", "Door")}) + row(9, {"<c r=\"Z9\" s=\"1\"/>"}),
     {"F3:F10", "A:A"}},
    {"B,R,D 변수", row(3, {number_cell("B3", "0")})},
};

TEST(LoadSheets, SheetsInOrderWithCellsMergesAndHighestRow) {
    auto package = load_package_bytes(as_bytes(workbook_bytes(kSheets, {"<t>unused</t>"})));
    ASSERT_TRUE(package.ok()) << package.error().text;
    auto workbook = workbook_part(package.value());
    ASSERT_TRUE(workbook.ok()) << workbook.error().text;
    EXPECT_EQ(workbook.value(), "xl/workbook.xml");
    // The generated package has no styles part. An absent relationship comes back as a successful
    // empty optional, which callers can tell apart from a failed read.
    auto styles = related_part(package.value(), workbook.value(), "styles");
    ASSERT_TRUE(styles.ok());
    EXPECT_EQ(styles.value(), std::nullopt);

    auto sheets = load_sheets(package.value());
    ASSERT_TRUE(sheets.ok()) << sheets.error().text;
    ASSERT_EQ(sheets.value().size(), 2u);
    const LoadedSheet& io = sheets.value()[0];
    EXPECT_EQ(io.entry.name, "IO_Standard");
    EXPECT_EQ(io.entry.part, "xl/worksheets/sheet1.xml");
    EXPECT_EQ(io.entry.relation_id, "rId1");
    EXPECT_EQ(io.cells.highest_row, 9u);  // the formatting-only Z9
    EXPECT_EQ(io.cells.merged, (std::vector<RangeRef>{{{6, 3}, {6, 10}}}));
    EXPECT_EQ(io.cells.text({6, 3}), "Door");
    // E3 holds 0, so row 3 has input address 0. Nothing on the row gives an output address, and
    // that must read as nullopt, not as 0.
    EXPECT_EQ(input_address(io.cells, 3, false), 0u);
    EXPECT_EQ(output_address(io.cells, 3), std::nullopt);
    EXPECT_EQ(sheets.value()[1].entry.name, "B,R,D 변수");
}

}  // namespace
}  // namespace kestrel::workbook::testing
