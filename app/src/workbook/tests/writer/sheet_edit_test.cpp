// Editing worksheet and styles parts in place: cells created in order, values, merged ranges in
// their schema place, and format records cloned and shared.

#include <gtest/gtest.h>

#include <string>

#include <pugixml.hpp>

#include "workbook/detail/package/xml_part.h"
#include "workbook/detail/writer/styles_edit.h"
#include "workbook/detail/writer/sheet_edit.h"
#include "workbook/detail/writer/sheet_split.h"

namespace kestrel::workbook::writer {
namespace {

// Binds the SpreadsheetML namespace as the default one. Both fixtures paste it into their root
// tag, so test inputs and expected strings can leave it out.
constexpr const char* kNs = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";

// A worksheet part split into its skeleton and row pieces, edited row by row and joined again.
struct Sheet {
    // Holds the state shared between calls: edits made through worksheet() change the skeleton
    // here, and the next xml() call shows them.
    SplitSheet split;

    // The root name is a parameter so that a prefixed root such as x:worksheet can be tried.
    explicit Sheet(const std::string& inner, const std::string& root = "worksheet") {
        const std::string xml = "<" + root + " " + kNs + ">" + inner + "</" + root + ">";
        Result<SplitSheet> made = split_sheet(xml, "sheet.xml");
        // EXPECT records a failure but does not stop the constructor. The message therefore reads
        // error() only on failure, and the move below is guarded as well.
        EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().text);
        if (made) split = std::move(made).value();
    }
    // Returns a handle into the skeleton, not a copy, so it is valid only while this Sheet keeps
    // that document.
    pugi::xml_node worksheet() { return split.skeleton.document_element(); }
    std::string xml(const std::string& rows) {
        std::string out = join_sheet(split, rows);
        // Cuts away the root element: the text kept starts after the first '>' and stops before
        // the last "</". This relies on the root tag being the first tag in the output and on its
        // attributes holding no '>'.
        return out.substr(out.find('>') + 1, out.rfind("</") - out.find('>') - 1);
    }
};

// Results are compared as exact text, so the order of attributes and children matters in the
// expected strings.
std::string node_xml(pugi::xml_node node) { return package::xml_text(node); }

// A row element parsed on its own, as the writer edits it.
struct Row {
    // Owns the nodes. The edit below refers to elements of this document, so the document is
    // declared first and is destroyed last.
    pugi::xml_document doc;
    RowEdit edit;

    // The number is passed separately because a row element may have no r attribute of its own.
    Row(const std::string& xml, std::uint32_t number) {
        EXPECT_TRUE(doc.load_string(xml.c_str()));
        Result<RowEdit> opened = open_row_edit(doc.document_element(), number, "");
        EXPECT_TRUE(opened.ok());
        if (opened) edit = std::move(opened).value();
    }
    std::string xml() const { return node_xml(doc.document_element()); }
};

TEST(SheetSplit, RowsBecomePiecesAndTheRestASkeleton) {
    Sheet sheet(
        R"(<dimension ref="A1:F5"/><sheetData><row r="1" spans="1:2"><c r="A1"><v>1</v></c></row>)"
        R"(<!-- note --><row r="3"/>  <row r="4"><c r="A4" t="inlineStr"><is><t>a &lt;row&gt; "x"</t></is></c></row></sheetData>)"
        R"(<mergeCells count="1"><mergeCell ref="A1:B1"/></mergeCells>)");
    // Everything directly inside sheetData becomes a piece, not just rows: row 1, the comment, row
    // 3, the two spaces and row 4 make five. The escaped row tag inside the text of A4 must not
    // start another.
    ASSERT_EQ(sheet.split.pieces.size(), 5u);
    EXPECT_EQ(sheet.split.pieces[0], R"(<row r="1" spans="1:2"><c r="A1"><v>1</v></c></row>)");
    EXPECT_EQ(sheet.split.pieces[1], "<!-- note -->");
    EXPECT_EQ(sheet.split.pieces[2], R"(<row r="3"/>)");
    EXPECT_EQ(sheet.split.pieces[3], "  ");
    // The merged ranges sit outside sheetData, so they are read from the skeleton without any row
    // pieces.
    EXPECT_EQ(merged_ranges(sheet.worksheet()), (std::vector<std::string>{"A1:B1"}));
    // Joining writes the rows it is given and does not put the old pieces back, so a caller has to
    // pass on each row it wants to keep.
    EXPECT_EQ(
        sheet.xml("<row/>"),
        R"(<dimension ref="A1:F5"/><sheetData><row/></sheetData><mergeCells count="1"><mergeCell ref="A1:B1"/></mergeCells>)");
}

TEST(SheetSplit, PrefixedAndEmptySheetData) {
    Sheet prefixed(R"(<x:sheetData><x:row r="2"/></x:sheetData>)", "x:worksheet");
    // The prefix is stored with its colon, ready to be put in front of an element name.
    EXPECT_EQ(prefixed.split.prefix, "x:");
    ASSERT_EQ(prefixed.split.pieces.size(), 1u);
    Sheet empty(R"(<sheetPr/><sheetData/><pageMargins/>)");
    EXPECT_TRUE(empty.split.pieces.empty());
    // A self-closing sheetData comes back as an opening and closing pair even when there are no
    // rows to insert.
    EXPECT_EQ(empty.xml(""), R"(<sheetPr/><sheetData></sheetData><pageMargins/>)");
}

TEST(SheetSplit, RefusesWhatIsNoWorksheet) {
    // The inputs fail for different reasons: a root that is not a worksheet, a row left open, a
    // sheetData left open, and a byte that is not UTF-8 placed after sheetData.
    EXPECT_FALSE(split_sheet("<chartsheet/>", "c.xml").ok());
    EXPECT_FALSE(split_sheet("<worksheet><sheetData><row r=\"1\"></sheetData></worksheet>", "s.xml").ok());
    EXPECT_FALSE(split_sheet("<worksheet><sheetData></worksheet>", "s.xml").ok());
    Result<SplitSheet> broken = split_sheet("<worksheet><sheetData/>\xff</worksheet>", "s.xml");
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().text.rfind("Uft8Error: ", 0), 0u);
}

TEST(RowEdit, CellsAreCreatedInColumnOrder) {
    Row row(R"(<row r="2" spans="2:4"><c r="B2"/><c r="D2"/><extLst/></row>)", 2);
    // Columns count from 1 and are requested out of order. New cells must still land by column and
    // before extLst, and spans grows from 2:4 to 1:7 to cover A and G.
    cell_element(row.edit, 3);
    cell_element(row.edit, 1);
    cell_element(row.edit, 7);
    // D2 already exists, so both calls must find the same element rather than add a second one.
    EXPECT_EQ(cell_element(row.edit, 4), cell_element(row.edit, 4));
    EXPECT_EQ(row.xml(),
              R"(<row r="2" spans="1:7"><c r="A2"/><c r="B2"/><c r="C2"/><c r="D2"/><c r="G2"/><extLst/></row>)");
    // Still 7 after the lookups of column 4, since finding an existing cell does not count as
    // creating one.
    EXPECT_EQ(row.edit.last_column_created, 7u);
    Row empty("<row r=\"9\"/>", 9);
    cell_element(empty.edit, 6);
    // A row that had no spans attribute is not given one.
    EXPECT_EQ(empty.xml(), R"(<row r="9"><c r="F9"/></row>)");
}

TEST(RowEdit, CellsWithoutReferencesFollowTheOneBefore) {
    Row row(R"(<row><c/><c r="C1"/><c/></row>)", 1);
    ASSERT_EQ(row.edit.cells.size(), 3u);
    // A cell without a reference takes the column after its predecessor, starting at 1. Here the
    // columns are 1, then 3 from C1, then 4.
    EXPECT_EQ(row.edit.cells[0].first, 1u);
    EXPECT_EQ(row.edit.cells[2].first, 4u);
    // The implied column is enough to find a cell, so no duplicate is created for column 4.
    EXPECT_EQ(cell_element(row.edit, 4), row.edit.cells[2].second);
    pugi::xml_document doc;
    // With the digit before the letter this is not a cell reference, and opening the row fails
    // instead of guessing a column.
    doc.load_string(R"(<row><c r="1A"/></row>)");
    EXPECT_FALSE(open_row_edit(doc.document_element(), 1, "").ok());
}

TEST(RowEdit, ValuesReplaceWhatTheCellHeld) {
    Row row(
        R"(<row r="1"><c r="A1" s="3" t="s"><f>1+1</f><v>0</v><extLst/></c><c r="B1" t="inlineStr"><is><t>x</t></is></c></row>)",
        1);
    // Covers several escapes at once. A raw carriage return would be read back as a line feed, so
    // it becomes a character reference. The literal _x0041_ would be read back as "A", so its
    // first underscore is escaped. The control character 1 is not allowed in XML and is written as
    // _x0001_.
    set_cell_text(cell_element(row.edit, 1), "a\r\nb _x0041_ <&>\x01");
    // Empty text leaves a cell with no value and no type, rather than an empty inline string.
    set_cell_text(cell_element(row.edit, 2), "");
    set_cell_number(cell_element(row.edit, 3), 12801);
    // Formula, old value and old type are gone from A1, while its style 3 and extLst stay, with
    // the new text placed before extLst. The number in C1 needs no t attribute.
    EXPECT_EQ(
        row.xml(),
        R"(<row r="1"><c r="A1" s="3" t="inlineStr"><is><t xml:space="preserve">a&#13;)"
        "\n"
        R"(b _x005F_x0041_ &lt;&amp;&gt;_x0001_</t></is><extLst/></c><c r="B1"/><c r="C1"><v>12801</v></c></row>)");
}

TEST(RowEdit, BrokenUtf8BecomesReplacementCharacters) {
    // Covers a byte that can never occur in UTF-8 and a lead byte cut off by the end of the text;
    // each gives one U+FFFD. The literals are split because the b that follows would otherwise be
    // read as part of the hex escape.
    EXPECT_EQ(escape_cell_text("a\xff"
                               "b\xc3"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    // These bytes are well-formed UTF-8 for U+FFFE, but XML forbids that character, so it is
    // escaped rather than replaced.
    EXPECT_EQ(escape_cell_text("\xEF\xBF\xBE"), "_xFFFE_");
    EXPECT_EQ(escape_cell_text("탭\t줄\n"), "탭\t줄\n");
}

TEST(RowEdit, HeightsAreCustom) {
    Row row(R"(<row r="3" ht="16.5"/>)", 3);
    // The height is passed as text and replaces the old ht. The row is also marked customHeight,
    // which tells the application that the height was set explicitly.
    set_row_height(row.edit.row, "18");
    EXPECT_EQ(row.xml(), R"(<row r="3" ht="18" customHeight="1"/>)");
}

TEST(MergedRanges, KeepTheirCountAndGoWhenEmpty) {
    Sheet sheet(
        R"(<sheetData/><mergeCells count="3"><mergeCell ref="A1:B1"/><mergeCell ref="F3:F10"/><mergeCell ref="G3:G10"/></mergeCells><pageMargins/>)");
    EXPECT_EQ(merged_ranges(sheet.worksheet()), (std::vector<std::string>{"A1:B1", "F3:F10", "G3:G10"}));
    // The first list holds zero-based positions to remove, the second the ranges to add. Positions
    // 1 and 2 drop F3:F10 and G3:G10, the new range goes after the one kept, and the count becomes
    // 3 - 2 + 1 = 2.
    apply_merge_changes(sheet.worksheet(), "", {{1, 2}, {"F3:F18"}});
    EXPECT_EQ(
        sheet.xml(""),
        R"(<sheetData></sheetData><mergeCells count="2"><mergeCell ref="A1:B1"/><mergeCell ref="F3:F18"/></mergeCells><pageMargins/>)");
    // Positions refer to the list as the previous call left it. Removing both entries takes the
    // whole mergeCells element away, because the schema does not allow an empty one.
    apply_merge_changes(sheet.worksheet(), "", {{0, 1}, {}});
    EXPECT_EQ(sheet.xml(""), R"(<sheetData></sheetData><pageMargins/>)");
}

TEST(MergedRanges, AddedListGoesToItsSchemaPlace) {
    Sheet sheet(R"(<sheetPr/><sheetData/><phoneticPr/><pageMargins/><extLst/>)");
    // With no list present, one is created after sheetData and before phoneticPr. The schema fixes
    // the order of worksheet children, so appending it at the end would make the part invalid.
    apply_merge_changes(sheet.worksheet(), "", {{}, {"F3:F18", "G3:G18"}});
    EXPECT_EQ(
        sheet.xml(""),
        R"(<sheetPr/><sheetData></sheetData><mergeCells count="2"><mergeCell ref="F3:F18"/><mergeCell ref="G3:G18"/></mergeCells><phoneticPr/><pageMargins/><extLst/>)");
    Sheet bare(R"(<sheetData/>)");
    apply_merge_changes(bare.worksheet(), "", {{}, {"A1:A2"}});
    EXPECT_EQ(bare.xml(""), R"(<sheetData></sheetData><mergeCells count="1"><mergeCell ref="A1:A2"/></mergeCells>)");
}

TEST(Dimension, WidensToReachCreatedCells) {
    Sheet sheet(R"(<dimension ref="A1:N130"/><sheetData/>)");
    // The arguments are row and column. Row 130 and column 7 (G) already lie within A1:N130, so
    // nothing changes; the second call passes both limits, and column 21 gives U.
    widen_dimension(sheet.worksheet(), 130, 7);
    EXPECT_EQ(sheet.xml(""), R"(<dimension ref="A1:N130"/><sheetData></sheetData>)");
    widen_dimension(sheet.worksheet(), 158, 21);
    EXPECT_EQ(sheet.xml(""), R"(<dimension ref="A1:U158"/><sheetData></sheetData>)");
}

// ---- styles ----

struct Styles {
    pugi::xml_document doc;
    // Works on the document above, so records added through it can be read back with list() and
    // nth().
    StyleEdit edit;

    explicit Styles(const std::string& inner) {
        const std::string xml = std::string("<styleSheet ") + kNs + ">" + inner + "</styleSheet>";
        EXPECT_TRUE(doc.load_string(xml.c_str()));
        Result<StyleEdit> opened = open_style_edit(doc, "styles.xml");
        EXPECT_TRUE(opened.ok());
        if (opened) edit = std::move(opened).value();
    }
    pugi::xml_node list(const char* name) { return doc.document_element().child(name); }
    // Counts from zero, as fontId, borderId and the style indexes do. Running past the end yields
    // a null node rather than a crash, since pugixml allows next_sibling() on one.
    pugi::xml_node nth(const char* list_name, std::uint32_t n) {
        pugi::xml_node node = list(list_name).first_child();
        while (n-- > 0) node = node.next_sibling();
        return node;
    }
};

// Record 0 is plain. Record 1 uses font 1 (bold, theme colour) and border 1 (double left, medium
// top, diagonal, no right or bottom), and already wraps and rotates its text. It therefore shows
// what a clone overwrites and what it keeps.
const char* kStyles =
    R"(<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="11"/><color theme="1"/><name val="맑은 고딕"/><family val="3"/></font></fonts>)"
    R"(<fills count="1"><fill/></fills>)"
    R"(<borders count="2"><border><left/><right/><top/><bottom/><diagonal/></border>)"
    R"(<border diagonalUp="1"><left style="double"><color rgb="FF112233"/></left><top style="medium"/><diagonal style="thin"/></border></borders>)"
    R"(<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
    R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="1" xfId="0" applyAlignment="1"><alignment horizontal="center" wrapText="1" textRotation="90"/><protection locked="0"/></xf></cellXfs>)";

TEST(StyleEdit, ClonesFontAlignmentAndBorderKeepingTheRest) {
    Styles styles(kStyles);
    // The last two arguments ask for wrapping and for thin borders. Passing false for wrapping
    // does not switch it off: the clone below still has wrapText from record 1.
    const std::uint32_t xf = label_cell_style(styles.edit, 1, false, true);
    // Called before the count attributes are read, here and in the tests below.
    finish_style_edit(styles.edit);
    EXPECT_EQ(xf, 2u);
    pugi::xml_node record = styles.nth("cellXfs", xf);
    EXPECT_EQ(node_xml(styles.nth("fonts", record.attribute("fontId").as_uint())),
              R"(<font><b/><sz val="11"/><color rgb="FF000000"/><name val="맑은 고딕"/><family val="3"/></font>)");
    EXPECT_EQ(node_xml(record.child("alignment")),
              R"(<alignment horizontal="left" wrapText="1" textRotation="90" vertical="center"/>)");
    // The four sides become thin, and the missing right and bottom are inserted at their places in
    // the order. The colour of the left side and the diagonal are kept.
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
    const std::uint32_t a = label_cell_style(styles.edit, 1, false, true);
    EXPECT_EQ(label_cell_style(styles.edit, 1, false, true), a);
    // Record 1 wraps already, so turning wrap on changes nothing and gives the same record.
    EXPECT_EQ(label_cell_style(styles.edit, 1, true, true), a);
    // Without the border request the clone keeps border 1, which is what sets it apart from the
    // first record.
    const std::uint32_t merged = label_cell_style(styles.edit, 1, false, false);
    const std::uint32_t plain = label_cell_style(styles.edit, 0, false, true);
    const std::uint32_t wrapped = label_cell_style(styles.edit, 0, true, true);
    EXPECT_NE(merged, a);
    EXPECT_NE(wrapped, plain);
    EXPECT_STREQ(styles.nth("cellXfs", merged).attribute("borderId").value(), "1");
    EXPECT_STREQ(styles.nth("cellXfs", wrapped).child("alignment").attribute("wrapText").value(), "1");
    // Both records from 0 share the black copy of font 0 and the thin copy of border 0.
    EXPECT_EQ(styles.nth("cellXfs", wrapped).attribute("fontId").as_uint(),
              styles.nth("cellXfs", plain).attribute("fontId").as_uint());
    EXPECT_EQ(styles.nth("cellXfs", wrapped).attribute("borderId").as_uint(),
              styles.nth("cellXfs", plain).attribute("borderId").as_uint());
    finish_style_edit(styles.edit);
    // Two originals plus black copies of fonts 0 and 1 make 4, and the borders add up the same
    // way. The cell formats are two originals plus a, merged, plain and wrapped, making 6.
    EXPECT_STREQ(styles.list("fonts").attribute("count").value(), "4");
    EXPECT_STREQ(styles.list("borders").attribute("count").value(), "4");
    EXPECT_STREQ(styles.list("cellXfs").attribute("count").value(), "6");
}

TEST(StyleEdit, ACopyEqualToAnExistingRecordIsNotAdded) {
    // Record 1 is already what a label cell needs.
    Styles styles(
        R"(<fonts count="1"><font><sz val="11"/><color rgb="FF000000"/></font></fonts>)"
        R"(<borders count="1"><border><left style="thin"/><right style="thin"/><top style="thin"/><bottom style="thin"/></border></borders>)"
        R"(<cellXfs count="2"><xf numFmtId="0" fontId="0" borderId="0"/>)"
        R"(<xf numFmtId="0" fontId="0" borderId="0" applyFont="1" applyAlignment="1" applyBorder="1"><alignment horizontal="left" vertical="center"/></xf></cellXfs>)");
    // Font 0 is already black and border 0 already thin, so their copies fall back to index 0. The
    // finished clone of record 0 then equals record 1, whose index is returned.
    EXPECT_EQ(label_cell_style(styles.edit, 0, false, true), 1u);
    EXPECT_EQ(label_cell_style(styles.edit, 1, false, true), 1u);
    finish_style_edit(styles.edit);
    EXPECT_STREQ(styles.list("fonts").attribute("count").value(), "1");
    EXPECT_STREQ(styles.list("borders").attribute("count").value(), "1");
    EXPECT_STREQ(styles.list("cellXfs").attribute("count").value(), "2");
}

TEST(StyleEdit, CellWithoutFormatGetsTheDefaultFont) {
    Styles styles(kStyles);
    // With no base record there is no font to copy, so a complete default font is written, in
    // black like the others.
    const std::uint32_t xf = label_cell_style(styles.edit, std::nullopt, false, true);
    pugi::xml_node record = styles.nth("cellXfs", xf);
    EXPECT_EQ(
        node_xml(styles.nth("fonts", record.attribute("fontId").as_uint())),
        R"(<font><sz val="11"/><color rgb="FF000000"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font>)");
    EXPECT_EQ(node_xml(record.child("alignment")), R"(<alignment horizontal="left" vertical="center"/>)");
    // Records out of range are read as the first one.
    EXPECT_EQ(styles.nth("cellXfs", label_cell_style(styles.edit, 99, false, false)).attribute("fontId").as_uint(), 3u);
}

TEST(StyleEdit, MissingListsAreCreatedInSchemaOrder) {
    Styles styles(R"(<fills count="1"><fill/></fills><cellStyles/>)");
    // Needs a font, a border and a cell format, none of which has a list yet.
    label_cell_style(styles.edit, std::nullopt, true, true);
    finish_style_edit(styles.edit);
    std::string order;
    for (pugi::xml_node child : styles.doc.document_element().children()) order += std::string(child.name()) + " ";
    // The new lists are slotted around the existing ones: fonts before fills, then borders and
    // cellXfs ahead of cellStyles.
    EXPECT_EQ(order, "fonts fills borders cellXfs cellStyles ");
    EXPECT_STREQ(styles.list("cellXfs").attribute("count").value(), "1");
}

}  // namespace
}  // namespace kestrel::workbook::writer
