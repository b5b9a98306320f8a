// Editing worksheet and styles parts in place: cells created in order, values, merged ranges in
// their schema place, and format records cloned and shared.

#include <gtest/gtest.h>

#include <string>

#include <pugixml.hpp>

#include "workbook/package.h"
#include "workbook/styles_edit.h"
#include "workbook/writer_sheet_edit.h"

namespace kestrel::writer {
namespace {

// Put on the root element by both fixtures; Sheet::xml() cuts that root tag off again, so expected
// strings leave it out.
constexpr const char* kNs = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";

// The edit holds node handles into doc, so the document has to live as long as the edit. Declaring
// doc first makes it the last of the two to be destroyed.
struct Sheet {
    pugi::xml_document doc;
    SheetEdit edit;

    // Uses EXPECT checks because GoogleTest's ASSERT macros return from the function and so cannot
    // be used in a constructor. After a failed open, edit stays default constructed and the test
    // body still runs.
    explicit Sheet(const std::string& inner) {
        const std::string xml = std::string("<worksheet ") + kNs + ">" + inner + "</worksheet>";
        EXPECT_TRUE(doc.load_string(xml.c_str()));
        Result<SheetEdit> opened = open_sheet_edit(doc, "sheet.xml");
        EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().text);
        if (opened) edit = std::move(opened).value();
    }
    // Runs finish_sheet_edit before serializing, so expected strings show the finished sheet. A
    // test may call it again after further edits, as the merged range test does.
    std::string xml() {
        finish_sheet_edit(edit);
        std::string out = workbook::xml_bytes(doc);
        // Keeps what lies between the first '>', which ends the worksheet start tag, and the
        // closing tag. The extra 1 in the length accounts for that '>'. Output that began with an
        // XML declaration would shift the cut and leave the root tag in.
        return out.substr(out.find('>') + 1, out.rfind("</worksheet>") - out.find('>') - 1);
    }
};

TEST(SheetEdit, CellsAndRowsAreCreatedInSheetOrder) {
    Sheet sheet(R"(<dimension ref="A1:F5"/><sheetData><row r="2" spans="2:4"><c r="B2"/><c r="D2"/></row><row r="5"><c r="A5"/></row></sheetData>)");
    EXPECT_EQ(sheet.edit.highest_row, 5u);
    // The calls are out of order on purpose: column 3 belongs between B2 and D2, column 1 before
    // them, column 7 after them, row 4 between two existing rows and row 7 past the last one.
    cell_element(sheet.edit, 2, 3);
    cell_element(sheet.edit, 2, 1);
    cell_element(sheet.edit, 2, 7);
    cell_element(sheet.edit, 4, 2);
    cell_element(sheet.edit, 7, 1);
    // Asking twice for D2, which the sheet already has, must give the same node and not a second
    // cell.
    EXPECT_EQ(cell_element(sheet.edit, 2, 4), cell_element(sheet.edit, 2, 4));
    // A2 and G2 lie outside spans 2:4, so it widens to 1:7. The dimension grows to G7, taking its
    // column from G2 and its row from A7. Created rows carry no spans.
    EXPECT_EQ(sheet.xml(),
              R"(<dimension ref="A1:G7"/><sheetData><row r="2" spans="1:7"><c r="A2"/><c r="B2"/><c r="C2"/><c r="D2"/><c r="G2"/></row>)"
              R"(<row r="4"><c r="B4"/></row><row r="5"><c r="A5"/></row><row r="7"><c r="A7"/></row></sheetData>)");
}

TEST(SheetEdit, CellsWithoutReferencesFollowTheOneBefore) {
    // Positions have to be counted here: the first cell is A1, the one after C1 is D1, and the
    // second row is row 2.
    Sheet sheet(R"(<sheetData><row><c/><c r="C1"/><c/></row><row><c/></row></sheetData>)");
    EXPECT_EQ(sheet.edit.highest_row, 2u);
    // The rows vector is indexed by row number and holds pairs of column number and node, so the
    // last pair of rows[1] is column 4.
    pugi::xml_node d1 = sheet.edit.rows[1].cells.back().second;
    EXPECT_EQ(sheet.edit.rows[1].cells.back().first, 4u);
    // The lookup has to find D1 by its counted position; going by the r attribute would add a
    // duplicate cell.
    EXPECT_EQ(cell_element(sheet.edit, 1, 4), d1);
}

// Two refusals: a root element other than worksheet, and a row numbered 0, since rows count from
// 1. Loading the second string replaces the first document.
TEST(SheetEdit, RefusesWhatIsNoWorksheet) {
    pugi::xml_document doc;
    doc.load_string("<chartsheet/>");
    EXPECT_FALSE(open_sheet_edit(doc, "c.xml").ok());
    doc.load_string(R"(<worksheet><sheetData><row r="0"/></sheetData></worksheet>)");
    EXPECT_FALSE(open_sheet_edit(doc, "s.xml").ok());
}

TEST(SheetEdit, ValuesReplaceWhatTheCellHeld) {
    // A1 brings a style, a shared string type, a formula and a cached value. The type, formula and
    // value must give way to the new text, while s="3" and extLst stay.
    Sheet sheet(R"(<sheetData><row r="1"><c r="A1" s="3" t="s"><f>1+1</f><v>0</v><extLst/></c><c r="B1" t="inlineStr"><is><t>x</t></is></c></row></sheetData>)");
    // The carriage return and the control character 1 become _xHHHH_ escapes, while the line feed
    // stays. The literal _x0041_ gets its first underscore escaped as _x005F_, or a reader would
    // turn it into the letter A.
    set_cell_text(cell_element(sheet.edit, 1, 1), "a\r\nb _x0041_ <&>\x01");
    // Empty text leaves a bare cell with neither type nor content, not an empty inline string.
    set_cell_text(cell_element(sheet.edit, 1, 2), "");
    // C1 does not exist yet and is created; a number needs no t attribute, as numeric is the
    // default type.
    set_cell_number(cell_element(sheet.edit, 1, 3), 12801);
    EXPECT_EQ(sheet.xml(),
              R"(<sheetData><row r="1"><c r="A1" s="3" t="inlineStr"><is><t xml:space="preserve">a_x000D_)" "\n"
              R"(b _x005F_x0041_ &lt;&amp;&gt;_x0001_</t></is><extLst/></c><c r="B1"/><c r="C1"><v>12801</v></c></row></sheetData>)");
}

TEST(SheetEdit, BrokenUtf8BecomesReplacementCharacters) {
    // The byte FF cannot occur in UTF-8, and C3 starts a two-byte sequence that is cut short; each
    // becomes U+FFFD. The literal is split because "\xffb" would be read as one longer hex escape.
    EXPECT_EQ(escape_cell_text("a\xff" "b\xc3"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    // These bytes are well-formed UTF-8 for U+FFFE, which XML 1.0 does not allow, so it is escaped
    // rather than replaced.
    EXPECT_EQ(escape_cell_text("\xEF\xBF\xBE"), "_xFFFE_");
    EXPECT_EQ(escape_cell_text("탭\t줄\n"), "탭\t줄\n");
}

// Row 3 has its 16.5 overwritten and row 4 is created. Both need customHeight, which tells a
// spreadsheet program to keep the given height.
TEST(SheetEdit, RowHeightsAreCustom) {
    Sheet sheet(R"(<sheetData><row r="3" ht="16.5"/></sheetData>)");
    set_row_height(row_element(sheet.edit, 3), "18");
    set_row_height(row_element(sheet.edit, 4), "18");
    EXPECT_EQ(sheet.xml(), R"(<sheetData><row r="3" ht="18" customHeight="1"/><row r="4" ht="18" customHeight="1"/></sheetData>)");
}

TEST(SheetEdit, MergedRangesKeepTheirCountAndGoWhenEmpty) {
    Sheet sheet(R"(<sheetData/><mergeCells count="3"><mergeCell ref="A1:B1"/><mergeCell ref="F3:F10"/><mergeCell ref="G3:G10"/></mergeCells><pageMargins/>)");
    EXPECT_EQ(merged_ranges(sheet.edit), (std::vector<std::string>{"A1:B1", "F3:F10", "G3:G10"}));
    // The first list holds zero-based positions in what merged_ranges returned, the second the
    // references to add. Positions 1 and 2 are F3:F10 and G3:G10, so the count goes from 3 to 3 -
    // 2 + 1 = 2.
    apply_merge_changes(sheet.edit, {{1, 2}, {"F3:F18"}});
    EXPECT_EQ(sheet.xml(), R"(<sheetData/><mergeCells count="2"><mergeCell ref="A1:B1"/><mergeCell ref="F3:F18"/></mergeCells><pageMargins/>)");
    // Positions refer to the list as the first change left it: 0 is A1:B1 and 1 is F3:F18. With
    // nothing left, the mergeCells element itself has to go.
    apply_merge_changes(sheet.edit, {{0, 1}, {}});
    EXPECT_EQ(sheet.xml(), R"(<sheetData/><pageMargins/>)");
}

TEST(SheetEdit, AddedMergedRangesGoToTheirSchemaPlace) {
    // The schema puts mergeCells after sheetData and before phoneticPr, so appending at the end of
    // the sheet would be wrong here.
    Sheet sheet(R"(<sheetPr/><sheetData/><phoneticPr/><pageMargins/><extLst/>)");
    apply_merge_changes(sheet.edit, {{}, {"F3:F18", "G3:G18"}});
    EXPECT_EQ(sheet.xml(), R"(<sheetPr/><sheetData/><mergeCells count="2"><mergeCell ref="F3:F18"/><mergeCell ref="G3:G18"/></mergeCells><phoneticPr/><pageMargins/><extLst/>)");
    Sheet bare(R"(<sheetData/>)");
    apply_merge_changes(bare.edit, {{}, {"A1:A2"}});
    EXPECT_EQ(bare.xml(), R"(<sheetData/><mergeCells count="1"><mergeCell ref="A1:A2"/></mergeCells>)");
}

// ---- styles ----

struct Styles {
    pugi::xml_document doc;
    StyleEdit edit;

    explicit Styles(const std::string& inner) {
        const std::string xml = std::string("<styleSheet ") + kNs + ">" + inner + "</styleSheet>";
        EXPECT_TRUE(doc.load_string(xml.c_str()));
        Result<StyleEdit> opened = open_style_edit(doc, "styles.xml");
        EXPECT_TRUE(opened.ok());
        if (opened) edit = std::move(opened).value();
    }
    // Gives a null node when the list is missing.
    pugi::xml_node list(const char* name) { return doc.document_element().child(name); }
    // Counts from 0, as fontId, borderId and the style index of a cell do, so an id can be passed
    // straight in. Walking past the end yields a null node.
    pugi::xml_node nth(const char* list_name, std::uint32_t n) {
        pugi::xml_node node = list(list_name).first_child();
        while (n-- > 0) node = node.next_sibling();
        return node;
    }
};

// Record 1 of each list except fills is the interesting one: its font has a theme color, its
// border lacks right and bottom but has a diagonal, and its xf has alignment and protection that
// must survive cloning.
const char* kStyles =
    R"(<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="11"/><color theme="1"/><name val="맑은 고딕"/><family val="3"/></font></fonts>)"
    R"(<fills count="1"><fill/></fills>)"
    R"(<borders count="2"><border><left/><right/><top/><bottom/><diagonal/></border>)"
    R"(<border diagonalUp="1"><left style="double"><color rgb="FF112233"/></left><top style="medium"/><diagonal style="thin"/></border></borders>)"
    R"(<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
    R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="1" xfId="0" applyAlignment="1"><alignment horizontal="center" wrapText="1" textRotation="90"/><protection locked="0"/></xf></cellXfs>)";

std::string node_xml(pugi::xml_node node) {
    struct Out : pugi::xml_writer {
        std::string text;
        // The printer may hand over its output in several pieces, so they are appended.
        void write(const void* data, std::size_t size) override {
            text.append(static_cast<const char*>(data), size);
        }
    } out;
    // Raw format adds no indentation or line breaks, which lets tests compare exact strings.
    node.print(out, "", pugi::format_raw);
    return out.text;
}

TEST(StyleEdit, ClonesFontAlignmentAndBorderKeepingTheRest) {
    Styles styles(kStyles);
    // The arguments are the style to start from, whether to wrap, and whether to draw borders.
    const std::uint32_t xf = label_cell_style(styles.edit, 1, false, true);
    finish_style_edit(styles.edit);
    // Records 0 and 1 exist already, so the first clone gets index 2.
    EXPECT_EQ(xf, 2u);
    pugi::xml_node record = styles.nth("cellXfs", xf);
    EXPECT_EQ(node_xml(styles.nth("fonts", record.attribute("fontId").as_uint())),
              R"(<font><b/><sz val="11"/><color rgb="FF000000"/><name val="맑은 고딕"/><family val="3"/></font>)");
    // Passing false for wrapping does not clear a wrapText that was already there.
    EXPECT_EQ(node_xml(record.child("alignment")),
              R"(<alignment horizontal="left" wrapText="1" textRotation="90" vertical="center"/>)");
    // Sides take the thin style but keep their color, the missing right and bottom go to their
    // schema places, and the diagonal stays untouched.
    EXPECT_EQ(node_xml(styles.nth("borders", record.attribute("borderId").as_uint())),
              R"(<border diagonalUp="1"><left style="thin"><color rgb="FF112233"/></left><right style="thin"/>)"
              R"(<top style="thin"/><bottom style="thin"/><diagonal style="thin"/></border>)");
    EXPECT_STREQ(record.child("protection").attribute("locked").value(), "0");
    EXPECT_STREQ(record.attribute("applyFont").value(), "1");
    EXPECT_STREQ(record.attribute("applyBorder").value(), "1");
    // The original records stay as they were.
    EXPECT_STREQ(styles.nth("cellXfs", 1).attribute("fontId").value(), "1");
    EXPECT_STREQ(styles.list("fonts").attribute("count").value(), "3");
    EXPECT_STREQ(styles.list("borders").attribute("count").value(), "3");
    EXPECT_STREQ(styles.list("cellXfs").attribute("count").value(), "3");
}

TEST(StyleEdit, IdenticalResultsShareOneRecord) {
    Styles styles(kStyles);
    // Repeating the same arguments must return this index again and add no record.
    const std::uint32_t a = label_cell_style(styles.edit, 1, false, true);
    EXPECT_EQ(label_cell_style(styles.edit, 1, false, true), a);
    const std::uint32_t wrapped = label_cell_style(styles.edit, 1, true, true);
    const std::uint32_t merged = label_cell_style(styles.edit, 1, false, false);
    EXPECT_NE(wrapped, a);
    EXPECT_NE(merged, a);
    // Both share the black copy of font 1 and, where bordered, the thin copy of border 1.
    EXPECT_EQ(styles.nth("cellXfs", wrapped).attribute("fontId").as_uint(),
              styles.nth("cellXfs", a).attribute("fontId").as_uint());
    EXPECT_EQ(styles.nth("cellXfs", wrapped).attribute("borderId").as_uint(),
              styles.nth("cellXfs", a).attribute("borderId").as_uint());
    // Without borders the clone goes on using border 1 as it stands.
    EXPECT_STREQ(styles.nth("cellXfs", merged).attribute("borderId").value(), "1");
    EXPECT_STREQ(styles.nth("cellXfs", wrapped).child("alignment").attribute("wrapText").value(), "1");
    finish_style_edit(styles.edit);
    EXPECT_STREQ(styles.list("fonts").attribute("count").value(), "3");
    EXPECT_STREQ(styles.list("borders").attribute("count").value(), "3");
    // Three different argument sets add three records to the two in the fixture, while fonts and
    // borders gain one each.
    EXPECT_STREQ(styles.list("cellXfs").attribute("count").value(), "5");
}

// Family and scheme in the expected font show that it is not a copy of font 0. It takes index 2,
// so the black copy of font 0, made for the out-of-range style 99, gets index 3.
TEST(StyleEdit, CellWithoutFormatGetsTheDefaultFont) {
    Styles styles(kStyles);
    const std::uint32_t xf = label_cell_style(styles.edit, std::nullopt, false, true);
    pugi::xml_node record = styles.nth("cellXfs", xf);
    EXPECT_EQ(node_xml(styles.nth("fonts", record.attribute("fontId").as_uint())),
              R"(<font><sz val="11"/><color rgb="FF000000"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font>)");
    EXPECT_EQ(node_xml(record.child("alignment")), R"(<alignment horizontal="left" vertical="center"/>)");
    // Records out of range are read as the first one.
    EXPECT_EQ(styles.nth("cellXfs", label_cell_style(styles.edit, 99, false, false)).attribute("fontId").as_uint(),
              3u);
}

TEST(StyleEdit, MissingListsAreCreatedInSchemaOrder) {
    // Fonts, borders and cellXfs are missing; fills and cellStyles serve as landmarks for placing
    // them.
    Styles styles(R"(<fills count="1"><fill/></fills><cellStyles/>)");
    label_cell_style(styles.edit, std::nullopt, true, true);
    finish_style_edit(styles.edit);
    std::string order;
    for (pugi::xml_node child : styles.doc.document_element().children()) order += std::string(child.name()) + " ";
    EXPECT_EQ(order, "fonts fills borders cellXfs cellStyles ");
    // The new format is the single record; no default one is put before it.
    EXPECT_STREQ(styles.list("cellXfs").attribute("count").value(), "1");
}

}  // namespace
}  // namespace kestrel::writer
