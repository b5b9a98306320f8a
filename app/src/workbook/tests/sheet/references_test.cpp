// Cell and range references, and a cell's own reference read the same way in a sheet.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "workbook/detail/package/xml_part.h"
#include "workbook/detail/sheet/references.h"
#include "workbook/detail/sheet/sheet_cells.h"

namespace kestrel::workbook::testing {
using namespace kestrel::workbook::package;
using namespace kestrel::workbook::sheet;

namespace {

// Checks references in both directions: texts parsed to column and row numbers, and numbers
// written back as letters. Every single-cell text is also put into a small worksheet and read with
// read_sheet_cells, so that the two readers of references cannot drift apart.
TEST(CellReferences, CellAndRangeReferences) {
    struct Case {
        const char* text;
        std::optional<CellRef> cell;
    };
    // Positions are column first, then row. XFD is 24*676 + 6*26 + 4 = 16384, the last column, and
    // 1048576 is the last row; one step past either gives nothing. The accented letter is split
    // from its "1" because a hex escape would otherwise swallow the digit.
    for (const Case& c : std::vector<Case>{{"A1", CellRef{1, 1}},
                                           {"F19", CellRef{6, 19}},
                                           {"$F$19", CellRef{6, 19}},
                                           {"f19", CellRef{6, 19}},
                                           {"XFD1048576", CellRef{16384, 1048576}},
                                           {"XFE1", std::nullopt},
                                           {"A1048577", std::nullopt},
                                           {"A0", std::nullopt},
                                           {"A", std::nullopt},
                                           {"19", std::nullopt},
                                           {"", std::nullopt},
                                           {"A1B", std::nullopt},
                                           {"AAAA1", std::nullopt},
                                           {"A99999999999999999999", std::nullopt},
                                           {"A-1", std::nullopt},
                                           {"A$1", CellRef{1, 1}},
                                           {"$1", std::nullopt},
                                           {"$$A1", std::nullopt},
                                           {"A1 ", std::nullopt},
                                           {"\xC3\x81"
                                            "1",
                                            std::nullopt}}) {
        EXPECT_EQ(parse_cell_ref(c.text), c.cell) << c.text;
        // A cell's own reference in a sheet reads the same way.
        pugi::xml_document doc;
        // The row says 1 in every case, even for F19: the cell's own reference decides where it
        // is.
        const std::string xml = std::string("<worksheet><sheetData><row r=\"1\"><c r=\"") + c.text +
                                "\"><v>1</v></c></row></sheetData></worksheet>";
        ASSERT_TRUE(parse_xml("sheet.xml", xml, doc).ok()) << c.text;
        auto cells = read_sheet_cells(doc, {}, "sheet.xml");
        // A bad reference fails the whole read instead of dropping the cell, and an empty one
        // counts as bad, not as absent.
        EXPECT_EQ(cells.ok(), c.cell.has_value()) << c.text;
        if (cells.ok() && c.cell) {
            EXPECT_EQ(cells.value().cells.at(0).ref, *c.cell) << c.text;
        }
    }
    EXPECT_EQ(parse_range_ref("F19:F34"), (RangeRef{{6, 19}, {6, 34}}));
    // The corners are put in order, column and row each for itself: G10:F3 becomes columns 6 to 7
    // and rows 3 to 10.
    EXPECT_EQ(parse_range_ref("G10:F3"), (RangeRef{{6, 3}, {7, 10}}));
    EXPECT_EQ(parse_range_ref("F3"), (RangeRef{{6, 3}, {6, 3}}));
    for (const char* whole : {"A:A", "3:5", "F3:F", "F:F18", ":", "F3:", "F3:F18:F20"}) {
        EXPECT_EQ(parse_range_ref(whole), std::nullopt) << whole;
    }
    // Letters count from 1 without a zero, so the width changes after Z and ZZ: 702 = 26*26 + 26
    // is ZZ and 703 is AAA.
    for (const auto& [col, letters] : std::vector<std::pair<std::uint32_t, std::string>>{
             {1, "A"}, {6, "F"}, {26, "Z"}, {27, "AA"}, {28, "AB"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}}) {
        EXPECT_EQ(column_letters(col), letters);
        EXPECT_EQ(parse_cell_ref(letters + "7"), (CellRef{col, 7}));
    }
    EXPECT_EQ(range_ref_text({{6, 19}, {7, 50}}), "F19:G50");
}

}  // namespace
}  // namespace kestrel::workbook::testing
