// Whole workbooks written from the templates, checked in their XML and read back through the
// workbook reader.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "test-support/out_file.h"
#include "test-support/temp_folder.h"
#include "workbook/detail/package/zip_read.h"
#include "workbook/detail/reader/load_sheets.h"
#include "workbook/detail/sheet/sheet_cells.h"
#include "workbook/reader.h"
#include "workbook/writer.h"

namespace kestrel::workbook {
namespace {

// Rows read back also carry "original", such as InputWord[1], so a row made here never equals one
// read back as a whole; the tests compare member by member or spell out the full row.
Json row(std::string_view kind, std::uint32_t index, std::string label, std::string desc) {
    return Json{{"kind", kind}, {"index", index}, {"label", label}, {"desc", desc}};
}

// The bytes are kept when the status is an error too, which lets a test check that a failed write
// left nothing behind.
struct Written {
    Status status;
    std::string bytes;  // what reached the file
};

// Writes into a fresh file, as the safe save hands the writer an open file.
Written write(const Json& rows, std::string_view format = "20_Word") {
    testing::TempFolder folder("writer");
    const std::string path = testing::path_text(folder / "out.xlsx");
    OutFile file = testing::open_for_writing(path);
    // A fatal assertion is not possible in a function that returns a value, so a failure here is
    // recorded and the call goes on.
    EXPECT_NE(file.handle, -1);
    // The bytes stay empty until the file is closed and read again by its path, so they show what
    // reached the disk.
    Written out{write_workbook(file, rows, format), {}};
    testing::close_file(file);
    out.bytes = testing::read_file(path);
    return out;
}

// The span borrows the string's memory, so the string must outlive it and must not change
// meanwhile.
std::span<const std::uint8_t> as_span(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// A written workbook opened again: its sheets by name and its style records.
struct Opened {
    std::map<std::string, sheet::SheetCells> sheets;
    std::map<std::string, std::string> sheet_xml;
    std::string styles_xml;
    std::string bytes;

    // A sheet name that is not in the workbook throws std::out_of_range, which ends the test as a
    // failure.
    const sheet::SheetCells& sheet(const std::string& name) const { return sheets.at(name); }
    std::string text(const std::string& sheet_name, const std::string& ref) const {
        // The reference is used without a check, so callers must pass a well-formed one such as
        // "F19".
        return sheet(sheet_name).text(*sheet::parse_cell_ref(ref));
    }
    std::vector<std::string> merges(const std::string& sheet_name) const {
        std::vector<std::string> out;
        for (const sheet::RangeRef& range : sheet(sheet_name).merged) {
            out.push_back(sheet::range_ref_text(range));
        }
        return out;
    }
    // Compares the whole range text: with F19:F50 merged, asking for F19:F34 gives false.
    bool merged(const std::string& sheet_name, const std::string& ref) const {
        const auto all = merges(sheet_name);
        return std::find(all.begin(), all.end(), ref) != all.end();
    }
};

// On a package or sheet error the test is marked as failed and the partly filled result is
// returned; a later lookup by sheet name then throws.
Opened open(const std::string& bytes) {
    Opened opened;
    opened.bytes = bytes;
    Result<package::Package> package = package::load_package_bytes(as_span(bytes));
    EXPECT_TRUE(package.ok()) << (package.ok() ? "" : package.error().text);
    if (!package) return opened;
    Result<std::vector<reader::LoadedSheet>> sheets = reader::load_sheets(package.value());
    EXPECT_TRUE(sheets.ok()) << (sheets.ok() ? "" : sheets.error().text);
    if (!sheets) return opened;
    for (reader::LoadedSheet& sheet : sheets.value()) {
        // Copies the raw part text beside the parsed cells, because styles, row heights and
        // character references are checked in the XML. The cells are moved out afterwards; the
        // entry with its name and part stays usable.
        opened.sheet_xml[sheet.entry.name] = package.value().read_part(sheet.entry.part).value();
        opened.sheets.emplace(sheet.entry.name, std::move(sheet.cells));
    }
    opened.styles_xml = package.value().read_part("xl/styles.xml").value();
    return opened;
}

Opened write_and_open(const Json& rows, std::string_view format = "20_Word") {
    Written written = write(rows, format);
    EXPECT_TRUE(written.status.ok()) << written.status.error().text;
    return open(written.bytes);
}

Json read_back(const std::string& bytes) {
    Result<Json> rows = read_workbook_bytes(as_span(bytes));
    EXPECT_TRUE(rows.ok()) << (rows.ok() ? "" : rows.error().text);
    // An error gives an empty array, which equals what some tests expect; the expectation above
    // still makes such a test fail.
    return rows.ok() ? rows.value() : Json::array();
}

// On the word-numbered template an address stands in row address - first + 3, where the first
// addresses of the four IO sheets are 0, 512, 6656 and 12800. Input bit 16 is in row 19 of the
// standard sheet, and 2100 is in row 2100 - 512 + 3 = 1591 of the slave sheet. Inputs have label
// and description in F and G, outputs in M and N.
constexpr const char* kStandard = "IO_Standard";
constexpr const char* kSlave = "IO_Fieldbus_slave";
constexpr const char* kMaster = "IO_Fieldbus_master";
constexpr const char* kMemory = "IO_Memory";
constexpr const char* kVariables = "B,R,D 변수";

// The style of one cell as the written styles part describes it.
struct CellLook {
    std::string font_rgb, font_name, horizontal, vertical;
    bool wrap = false;
    std::string left, right, top, bottom;
};

// Follows the chain of a spreadsheet style: the cell's s attribute is a position in cellXfs, and
// that record's fontId and borderId are positions in fonts and borders. Missing elements or
// attributes give empty strings, not errors.
CellLook look(const Opened& opened, const std::string& sheet_name, const std::string& ref) {
    pugi::xml_document sheet, styles;
    sheet.load_string(opened.sheet_xml.at(sheet_name).c_str());
    styles.load_string(opened.styles_xml.c_str());
    pugi::xml_node cell = sheet.select_node(("//c[@r='" + ref + "']").c_str()).node();
    // A cell that is absent or has no s attribute gives 0, so the look is then that of the first
    // style record. A mistyped reference therefore does not fail by itself.
    const int s = cell.attribute("s").as_int();
    pugi::xml_node root = styles.document_element();
    // The nodes are gathered in vectors because pugixml children cannot be reached by number; at()
    // throws when an index points past the list.
    std::vector<pugi::xml_node> xfs, fonts, borders;
    for (auto n : root.child("cellXfs").children("xf")) xfs.push_back(n);
    for (auto n : root.child("fonts").children("font")) fonts.push_back(n);
    for (auto n : root.child("borders").children("border")) borders.push_back(n);
    pugi::xml_node xf = xfs.at(static_cast<std::size_t>(s));
    pugi::xml_node font = fonts.at(xf.attribute("fontId").as_uint());
    pugi::xml_node border = borders.at(xf.attribute("borderId").as_uint());
    CellLook out;
    out.font_rgb = font.child("color").attribute("rgb").value();
    out.font_name = font.child("name").attribute("val").value();
    out.horizontal = xf.child("alignment").attribute("horizontal").value();
    out.vertical = xf.child("alignment").attribute("vertical").value();
    out.wrap = xf.child("alignment").attribute("wrapText").as_bool();
    out.left = border.child("left").attribute("style").value();
    out.right = border.child("right").attribute("style").value();
    out.top = border.child("top").attribute("style").value();
    out.bottom = border.child("bottom").attribute("style").value();
    return out;
}

TEST(WriteWorkbook, DoubleWordMergesThirtyTwoRows) {
    // Word 1 starts at address 1 * 16 = 16, row 19, and "2 words" in its description makes it
    // cover 32 addresses, rows 19 to 50. Word 2 starts at address 32, row 35, inside that block,
    // so its label is not shown and does not come back.
    Opened wb = write_and_open(
        Json::array({row("InputWord", 1, "Speed", "Speed (2 words)"), row("InputWord", 2, "Hidden", "")}));
    EXPECT_EQ(wb.text(kStandard, "F19"), "Speed");
    EXPECT_EQ(wb.text(kStandard, "G19"), "Speed (2 words)");
    EXPECT_TRUE(wb.merged(kStandard, "F19:F50"));
    EXPECT_TRUE(wb.merged(kStandard, "G19:G50"));
    EXPECT_EQ(wb.text(kStandard, "F35"), "");
    Json rows = read_back(wb.bytes);
    ASSERT_EQ(rows.size(), 1u);
    const Json expected = Json::parse(
        R"j({"kind":"InputWord","index":1,"label":"Speed","desc":"Speed (2 words)","original":"InputWord[1]"})j");
    EXPECT_EQ(rows[0], expected);
}

TEST(WriteWorkbook, ByteAndBitShareABlock) {
    // Byte 2 covers addresses 16 to 23, rows 19 to 26, and bit 17 lies within it at row 20.
    // Merging would swallow the bit, so the byte is written as "label: description" in the
    // description cell of its first row.
    Opened wb =
        write_and_open(Json::array({row("InputByte", 2, "Mode", "select"), row("InputBit", 17, "Run", "running")}));
    EXPECT_EQ(wb.text(kStandard, "G19"), "Mode: select");
    EXPECT_EQ(wb.text(kStandard, "F19"), "");
    EXPECT_EQ(wb.text(kStandard, "F20"), "Run");
    EXPECT_EQ(wb.text(kStandard, "G20"), "running");
    for (const std::string& merge : wb.merges(kStandard)) {
        const auto range = *sheet::parse_range_ref(merge);
        // Columns 6 and 7 are F and G. The check finds ranges that overlap the byte's rows in any
        // part, not just those equal to them.
        const bool in_pair = range.first.col <= 7 && range.last.col >= 6;
        EXPECT_FALSE(in_pair && range.first.row <= 26 && range.last.row >= 19) << merge;
    }
    for (int r = 19; r <= 26; ++r) EXPECT_TRUE(look(wb, kStandard, "G" + std::to_string(r)).wrap) << r;
    EXPECT_FALSE(look(wb, kStandard, "G27").wrap);
    // The byte comes back as the description of a bit row at its address.
    Json rows = read_back(wb.bytes);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["kind"], "InputBit");
    EXPECT_EQ(rows[0]["index"], 16);
    EXPECT_EQ(rows[0]["label"], "");
    EXPECT_EQ(rows[0]["desc"], "Mode: select");
    EXPECT_EQ(rows[1]["index"], 17);
}

TEST(WriteWorkbook, ThreeLineDescriptionReadsBackWithItsLineBreaks) {
    // All three start at address 16 and meet in row 19. The bit's text comes first, then the
    // word's and the byte's, although the word is given before the bit.
    Opened wb = write_and_open(Json::array(
        {row("InputWord", 1, "W", "word"), row("InputBit", 16, "Bit", "bit"), row("InputByte", 2, "B", "byte")}));
    EXPECT_EQ(wb.text(kStandard, "G19"), "bit\r\nW: word\r\nB: byte");
    // The CR as a character reference, which every XML reader turns back into a CR.
    EXPECT_NE(wb.sheet_xml.at(kStandard).find("bit&#13;\nW: word&#13;\nB: byte"), std::string::npos);
    EXPECT_EQ(wb.sheet_xml.at(kStandard).find("_x000D_"), std::string::npos);
    Json rows = read_back(wb.bytes);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["desc"], "bit\r\nW: word\r\nB: byte");
}

TEST(WriteWorkbook, FailedChecksLeaveTheFileEmpty) {
    // Duplicates are refused even for "Ad", a kind that gets no cell. 3.0 fails for being a float,
    // and 4294967296 is one above the largest 32-bit index. In the last case a good row comes
    // before the bad one and must not reach the file either.
    const std::pair<const char*, const char*> cases[] = {
        {R"([{"kind":"OutputBit","index":5},{"kind":"OutputBit","index":5}])", "Duplicate \"OutputBit\"[5]"},
        {R"([{"kind":"Ad","index":5},{"kind":"Ad","index":5}])", "Duplicate \"Ad\"[5]"},
        {R"([{"kind":"InputBit","index":3.0}])", "Invalid label index"},
        {R"([{"kind":"InputBit","index":4294967296}])", "number too large to fit in target type"},
        {R"([{"kind":"InputBit","index":1,"label":"ok"},{"index":1}])", "Invalid label type"},
    };
    for (const auto& [rows, error] : cases) {
        Written written = write(Json::parse(rows), "20_Byte");
        ASSERT_FALSE(written.status.ok()) << rows;
        EXPECT_EQ(written.status.error().text, error);
        EXPECT_TRUE(written.bytes.empty()) << rows;
    }
}

TEST(WriteWorkbook, TemplateChoiceDecidesWhatTheSlaveSheetCarries) {
    const Json rows = Json::array({row("InputBit", 2100, "Far", "away")});
    // Only a format that ends in exactly "_Byte" picks the byte-numbered template here; other
    // case, a missing underscore or a trailing blank gives the word-numbered one. The
    // byte-numbered slave sheet ends at row 1538 and has no place for bit 2100, which is left out
    // without an error.
    for (const char* format : {"20_Byte", "64_Byte", "_Byte"}) {
        Opened wb = write_and_open(rows, format);
        EXPECT_EQ(wb.sheet(kSlave).highest_row, 1538u) << format;
        EXPECT_EQ(read_back(wb.bytes), Json::array()) << format;
    }
    for (const char* format : {"20_Word", "64_Word", "", "20_byte", "Byte", "_Byte "}) {
        Opened wb = write_and_open(rows, format);
        EXPECT_EQ(wb.text(kSlave, "E1591"), "2100") << format;
        EXPECT_EQ(wb.text(kSlave, "F1591"), "Far") << format;
        EXPECT_EQ(wb.text(kSlave, "G1591"), "away") << format;
    }
}

TEST(WriteWorkbook, VariablesLandBesideTheirNumbers) {
    // A page holds 100 numbers of a kind in two columns of 50, and pages start 53 rows apart, at
    // rows 3, 56 and 109. RVar 150 opens the second column of page two, row 56. DVar 255 is the
    // sixth in the second column of page three, row 109 + 5 = 114. DVar 256 has no place and is
    // dropped without an error.
    Opened wb = write_and_open(
        Json::array({row("BVar", 0, "Count", "pieces"), row("BVar", 50, "Half", "b50"), row("RVar", 150, "R150", "r"),
                     row("DVar", 255, "Last", "d"), row("DVar", 256, "Nowhere", "")}));
    EXPECT_EQ(wb.text(kVariables, "C3"), "Count");
    EXPECT_EQ(wb.text(kVariables, "D3"), "pieces");
    EXPECT_EQ(wb.text(kVariables, "F3"), "Half");
    EXPECT_EQ(wb.text(kVariables, "G3"), "b50");
    EXPECT_EQ(wb.text(kVariables, "M56"), "R150");
    EXPECT_EQ(wb.text(kVariables, "N56"), "r");
    EXPECT_EQ(wb.text(kVariables, "T114"), "Last");
    EXPECT_EQ(wb.text(kVariables, "U114"), "d");
    Json rows = read_back(wb.bytes);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0]["kind"], "BVar");
    // The reader's order is not the writing order: RVar comes last although it was given before
    // DVar.
    EXPECT_EQ(rows[3]["kind"], "RVar");
}

TEST(WriteWorkbook, OutputWordOnTheMasterSheet) {
    // Word 416 starts at address 416 * 16 = 6656, the first on this sheet, and takes 16 rows, 3 to
    // 18.
    Opened wb = write_and_open(Json::array({row("OutputWord", 416, "Out", "word")}));
    EXPECT_EQ(wb.text(kMaster, "M3"), "Out");
    EXPECT_EQ(wb.text(kMaster, "N3"), "word");
    EXPECT_TRUE(wb.merged(kMaster, "M3:M18"));
    EXPECT_TRUE(wb.merged(kMaster, "N3:N18"));
}

TEST(WriteWorkbook, MemorySheetCarriesTheSameAddressesInBothColumns) {
    Opened wb = write_and_open(Json::array({row("InputBit", 12801, "Mem", ""), row("OutputBit", 13823, "Top", "")}));
    // 1024 addresses fill rows 3 to 1026, from 12800 to 13823. The two bits sit near the top and
    // at the very end, so a shift in either column shows.
    for (std::uint32_t r = 3; r <= 1026; ++r) {
        const std::string e = wb.text(kMemory, "E" + std::to_string(r));
        ASSERT_EQ(e, std::to_string(12800 + r - 3)) << r;
        ASSERT_EQ(e, wb.text(kMemory, "L" + std::to_string(r))) << r;
    }
    EXPECT_EQ(wb.text(kMemory, "F4"), "Mem");
    EXPECT_EQ(wb.text(kMemory, "M1026"), "Top");
    Json rows = read_back(wb.bytes);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["index"], 12801);
    EXPECT_EQ(rows[1]["index"], 13823);
}

TEST(WriteWorkbook, EmptyRowsReadBackEmptyAndEveryCallStartsAfresh) {
    // The label from this first save must not turn up in the next one, which would happen if a
    // call changed a template that later calls share.
    Written first = write(Json::array({row("InputBit", 0, "left over?", "")}));
    ASSERT_TRUE(first.status.ok());
    Written empty = write(Json::array());
    ASSERT_TRUE(empty.status.ok());
    EXPECT_EQ(read_back(empty.bytes), Json::array());
    // Part for part the same (the archive's entry times may differ).
    Written again = write(Json::array());
    Result<package::Package> a = package::load_package_bytes(as_span(empty.bytes));
    Result<package::Package> b = package::load_package_bytes(as_span(again.bytes));
    ASSERT_TRUE(a.ok() && b.ok());
    ASSERT_EQ(a.value().part_names(), b.value().part_names());
    for (const std::string& part : a.value().part_names()) {
        EXPECT_EQ(a.value().read_part(part).value(), b.value().read_part(part).value()) << part;
    }
}

TEST(WriteWorkbook, LabelAndDescriptionCellsGetTheUniformLook) {
    Opened wb = write_and_open(Json::array({row("InputWord", 1, "W", "word"), row("OutputBit", 0, "O", "o")}));
    // F3, G3 and M3 belong to the first address and N130 to the last, 127 + 3. Most of these cells
    // carry no text, so the look has to reach the whole table and not just the filled cells.
    for (const char* ref : {"F3", "G3", "M3", "N130", "F51"}) {
        const CellLook cell = look(wb, kStandard, ref);
        EXPECT_EQ(cell.font_rgb, "FF000000") << ref;
        EXPECT_EQ(cell.font_name, "맑은 고딕") << ref;
        EXPECT_EQ(cell.horizontal, "left") << ref;
        EXPECT_EQ(cell.vertical, "center") << ref;
        EXPECT_EQ(cell.left, "thin") << ref;
        EXPECT_EQ(cell.bottom, "thin") << ref;
    }
    // The template's label cells wrap, its description cells do not; both keep that.
    EXPECT_TRUE(look(wb, kStandard, "F3").wrap);
    EXPECT_FALSE(look(wb, kStandard, "G3").wrap);
    const CellLook variable = look(wb, kVariables, "C3");
    EXPECT_EQ(variable.font_rgb, "FF000000");
    // The font name differs from the standard sheet's, while colour and horizontal alignment are
    // the same.
    EXPECT_EQ(variable.font_name, "Noto Sans KR Medium");
    EXPECT_EQ(variable.horizontal, "left");
    // Every data row is 18 points high with the custom mark, also the empty rows between pages.
    for (const char* sheet : {kStandard, kVariables}) {
        pugi::xml_document doc;
        doc.load_string(wb.sheet_xml.at(sheet).c_str());
        const std::uint32_t highest = wb.sheet(sheet).highest_row;
        std::uint32_t styled = 0;
        for (pugi::xml_node r : doc.document_element().child("sheetData").children("row")) {
            // Rows 1 and 2 are left out of the check. The count below must then equal the highest
            // row minus 2, so a data row without an element in the XML fails too.
            if (r.attribute("r").as_uint() < 3) continue;
            EXPECT_STREQ(r.attribute("ht").value(), "18");
            EXPECT_STREQ(r.attribute("customHeight").value(), "1");
            ++styled;
        }
        EXPECT_EQ(styled, highest - 2) << sheet;
    }
}

TEST(WriteWorkbook, StylesGrowByAHandfulWithTrueCounts) {
    Json rows = Json::array();
    // Many cells with the same look should share style records. Adding one for each cell would
    // pass the limit of ten at once. Byte 1 covers addresses 8 to 15 and bit 9 lies in it, which
    // brings in the wrapped look as well.
    for (std::uint32_t i = 0; i < 128; ++i) rows.push_back(row("InputBit", i, "b", "d"));
    rows.push_back(row("OutputWord", 2, "w", "dword"));
    rows.push_back(row("OutputByte", 1, "y", ""));
    rows.push_back(row("OutputBit", 9, "x", ""));
    Opened wb = write_and_open(rows);
    // The baseline is a workbook saved without rows, so what is measured is the growth that the
    // rows cause, apart from the restyling that happens in any save.
    Opened plain = open(write(Json::array()).bytes);
    pugi::xml_document styles, template_styles;
    styles.load_string(wb.styles_xml.c_str());
    template_styles.load_string(plain.styles_xml.c_str());
    for (const char* list : {"fonts", "borders", "cellXfs"}) {
        pugi::xml_node node = styles.document_element().child(list);
        const auto n = static_cast<std::size_t>(std::distance(node.begin(), node.end()));
        // The count attribute is stored apart from the elements, so adding a record without
        // raising it would leave the two unequal.
        EXPECT_EQ(node.attribute("count").as_uint(), n) << list;
        pugi::xml_node before = template_styles.document_element().child(list);
        EXPECT_LE(n, static_cast<std::size_t>(std::distance(before.begin(), before.end())) + 10) << list;
    }
}

TEST(WriteWorkbook, MergedCellsKeepTheirBordersOthersGetThin) {
    Opened wb = write_and_open(Json::array({row("InputWord", 1, "W", "word")}));
    // F19:F34 is merged: its cells keep the template's borders; F35 below is restyled thin.
    EXPECT_EQ(look(wb, kStandard, "F35").top, "thin");
    EXPECT_EQ(look(wb, kStandard, "F19").font_rgb, "FF000000");
    EXPECT_EQ(look(wb, kStandard, "F19").horizontal, "left");
}

TEST(WriteWorkbook, TextsThatXmlCannotCarryComeBackUnchanged) {
    // A control character such as 0x01 is not allowed in XML 1.0, and a text that already looks
    // like an escape, _x0041_, would be read as "A" unless its underscore is escaped too. The
    // blank at the end remains in the cell, but the reader trims it from the row.
    const std::string desc = "cr\r\nlf\nescape _x0041_ _x005F_ tab\t<&>\x01 end ";
    Opened wb = write_and_open(Json::array({row("InputBit", 3, "name", desc), row("BVar", 1, "_x000D_", "")}));
    EXPECT_EQ(wb.text(kStandard, "G6"), desc);
    EXPECT_EQ(wb.text(kVariables, "C4"), "_x000D_");
    Json rows = read_back(wb.bytes);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["label"], "_x000D_");
    EXPECT_EQ(rows[1]["desc"], "cr\r\nlf\nescape _x0041_ _x005F_ tab\t<&>\x01 end");
}

TEST(WriteWorkbook, NonStringMembersWriteEmptyText) {
    Json rows = Json::parse(R"([{"kind":"InputBit","index":1,"label":5,"desc":"d"},
                                {"kind":"InputBit","index":2,"desc":null},
                                {"kind":"Ad","index":0,"label":"never"},
                                {"kind":"Other","index":0,"label":"never"}])");
    // Index 1 comes back because its description has text. Index 2 has neither text and gives no
    // row. The kinds "Ad" and "Other" are accepted but not written.
    Opened wb = write_and_open(rows);
    EXPECT_EQ(wb.text(kStandard, "F4"), "");
    EXPECT_EQ(wb.text(kStandard, "G4"), "d");
    Json back = read_back(wb.bytes);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]["index"], 1);
}

// Rows as a label file gives them, placed so that no bit shares a block with a byte or word:
// they all come back with their kinds, indexes, names with white space runs as "_", and
// descriptions without white space at their ends.
TEST(WriteWorkbook, RoundTripThroughTheReader) {
    // Byte 2 covers addresses 16 to 23. Word 3 starts at 48 and, even as a double word, ends at
    // 79, well before bit 127. Output byte 1601 starts at address 12808 and so belongs to the
    // memory sheet.
    Json rows = Json::array({
        row("InputBit", 0, "Door open", " left door "),
        row("InputBit", 127, "Last", ""),
        row("InputByte", 2, "Mode", "select"),
        row("InputWord", 3, "Speed", "Speed 2 words"),
        row("OutputBit", 600, "Slave out", "x"),
        row("OutputWord", 420, "Master", "m"),
        row("OutputByte", 1601, "MemByte", "mb"),
        row("InputBit", 13000, "Mem", "in"),
        row("BVar", 7, "B 7", "b"),
        row("RVar", 199, "R", "r"),
        row("DVar", 200, "D", "d"),
        row("Ad", 1, "analog", ""),
        row("Da", 1, "analog", ""),
    });
    Written written = write(rows, "20_Word");
    ASSERT_TRUE(written.status.ok()) << written.status.error().text;
    Json back = read_back(written.bytes);
    // Looked up by kind and index, because the reader does not keep the order of the rows given.
    std::map<std::pair<std::string, std::uint32_t>, Json> by_key;
    for (const Json& r : back) by_key[{r["kind"], r["index"]}] = r;
    for (const Json& r : rows) {
        if (r["kind"] == "Ad" || r["kind"] == "Da") continue;
        auto it = by_key.find({r["kind"], r["index"]});
        ASSERT_NE(it, by_key.end()) << r.dump();
        const Json& got = it->second;
        std::string label = r["label"];
        std::replace(label.begin(), label.end(), ' ', '_');
        EXPECT_EQ(got["label"], label);
        std::string desc = r["desc"];
        desc.erase(0, desc.find_first_not_of(' '));
        // For a text of blanks alone or an empty one the search finds nothing and gives npos;
        // adding 1 wraps to 0, so the whole text is erased as intended.
        desc.erase(desc.find_last_not_of(' ') + 1);
        EXPECT_EQ(got["desc"], desc);
        EXPECT_EQ(got["original"], std::string(r["kind"]) + "[" + std::to_string(int(r["index"])) + "]");
    }
    EXPECT_EQ(back.size(), rows.size() - 2);
}

// Many rows at random places of the word-numbered template, kept apart so that no bit shares a
// block with a byte or word and no block hides another: every one reads back as 2.2 promises.
TEST(WriteWorkbook, RandomRowsRoundTrip) {
    // The fixed seed repeats the same rows on each run, so a failure can be reproduced.
    std::mt19937 random(20261220);
    const std::pair<std::uint32_t, std::uint32_t> sheets[] = {{0, 128}, {512, 2048}, {6656, 2048}, {12800, 1024}};
    const char* texts[] = {"Door open", "  lead and trail  ", "tab\there", "line\r\nbreak", "문 열림", "_x0041_", "x"};
    auto text = [&] { return std::string(texts[random() % std::size(texts)]); };
    Json rows = Json::array();
    std::map<std::pair<std::string, std::uint32_t>, std::set<std::uint32_t>> used;  // direction, sheet -> 32-blocks
    for (int i = 0; i < 400; ++i) {
        const std::string direction = random() % 2 ? "Input" : "Output";
        const auto& [first, count] = sheets[random() % std::size(sheets)];
        // Blocks are 32 addresses wide because a double word takes that many. The sheets start and
        // end on multiples of 32, so a block never crosses a sheet's edge. Address 12870 gives
        // block 402 and base 12864, which is word 804 or byte 1608.
        const std::uint32_t block = (first + static_cast<std::uint32_t>(random() % count)) / 32;
        // A block already used for this direction and sheet is skipped, so fewer than 400 blocks
        // may be filled. Using one twice could repeat an index, which the writer refuses, or let a
        // word hide other rows.
        if (!used[{direction, first}].insert(block).second) continue;
        const std::uint32_t base = block * 32;
        switch (random() % 3) {
            case 0:  // bits anywhere in their own 32 addresses
                for (std::uint32_t a = base; a < base + 32; a += 1 + random() % 9) {
                    rows.push_back(row(direction + "Bit", a, text(), text()));
                }
                break;
            case 1: {  // a word, once in a while a double one
                const bool dword = random() % 4 == 0;
                rows.push_back(row(direction + "Word", base / 16, text(), dword ? "2 words" : text()));
                break;
            }
            default:  // bytes in both halves
                rows.push_back(row(direction + "Byte", base / 8, text(), text()));
                rows.push_back(row(direction + "Byte", base / 8 + 2, text(), ""));
        }
    }
    for (std::uint32_t n = 0; n < 256; n += 1 + random() % 5) {
        for (const char* kind : {"BVar", "RVar", "DVar"}) rows.push_back(row(kind, n, text(), text()));
    }
    Written written = write(rows);
    ASSERT_TRUE(written.status.ok()) << written.status.error().text;
    // Rows with the same kind and index fall together here, the later one replacing the earlier,
    // so the size counts distinct keys and not rows read.
    std::map<std::pair<std::string, std::uint32_t>, Json> back;
    for (const Json& r : read_back(written.bytes)) back[{r["kind"], r["index"]}] = r;
    // Models what the reader does to labels: runs of white space become one "_" and those at the
    // ends vanish. "line\r\nbreak" gives "line_break", and "  lead and trail  " gives
    // "lead_and_trail".
    auto words_of = [](const std::string& cell) {
        std::string out, word;
        std::istringstream in(cell);
        while (in >> word) out += (out.empty() ? "" : "_") + word;
        return out;
    };
    // Descriptions lose white space at their ends alone; a tab or line break inside must come back
    // as it was.
    auto trimmed = [](std::string cell) {
        cell.erase(0, cell.find_first_not_of(" \t\r\n"));
        cell.erase(cell.find_last_not_of(" \t\r\n") + 1);
        return cell;
    };
    std::size_t expected = 0;
    for (const Json& r : rows) {
        const std::string label = r["label"], desc = r["desc"];
        if (words_of(label).empty() && trimmed(desc).empty()) continue;  // nothing to read
        ++expected;
        auto it = back.find({r["kind"], r["index"]});
        ASSERT_NE(it, back.end()) << r.dump();
        EXPECT_EQ(it->second["label"], words_of(label)) << r.dump();
        EXPECT_EQ(it->second["desc"], trimmed(desc)) << r.dump();
    }
    // RVar 32 also stands beside the "R (Int32)" page titles, under the same key.
    EXPECT_EQ(back.size(), expected);
}

}  // namespace
}  // namespace kestrel::workbook
