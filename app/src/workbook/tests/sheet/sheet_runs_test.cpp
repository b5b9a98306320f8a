// A large sheet is read a run of rows at a time. Whatever its text holds, that gives what reading
// it whole gives: the same cells, merges and highest row, or the same failure text.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "test-support/case_name.h"
#include "test_workbooks.h"
#include "workbook/detail/package/relationships.h"
#include "workbook/detail/package/xml_part.h"
#include "workbook/detail/package/zip_read.h"
#include "workbook/detail/sheet/sheet_cells.h"
#include "templates/templates.h"

namespace kestrel::workbook::testing {
using namespace kestrel::workbook::package;
using namespace kestrel::workbook::sheet;
namespace {

// What a read gives, as text that shows any difference.
std::string outcome(const Result<SheetCells>& read) {
    // The first words tell the two outcomes apart: a failed read starts with "failure: ", a good
    // one with "highest row". Tests further down look for these prefixes at position 0, so
    // changing either here means changing it there too.
    if (!read) return "failure: " + read.error().text;
    std::string out = "highest row " + std::to_string(read.value().highest_row) + "\n";
    for (const Cell& cell : read.value().cells) {
        // Cells come out in the order they are held, so a different order counts as a difference
        // as well. The kind stands as a number beside the text because a number 5 and a text "5"
        // could otherwise print the same line.
        out += cell_ref_text(cell.ref) + " " + std::to_string(static_cast<int>(cell.value.kind)) + " " +
               cell_text(cell.value) + "\n";
    }
    for (const RangeRef& range : read.value().merged) out += "merged " + range_ref_text(range) + "\n";
    return out;
}

// The text is taken by value, so each call hands a copy of its own to read_sheet_text and the
// caller's text stays as it was for the next run size. The tests pass 0 as run_bytes for the whole
// read that the other sizes are held against.
std::string read_in_runs(std::string text, std::size_t run_bytes, const SharedStrings& strings = {},
                         const ColumnFilter* columns = nullptr) {
    return outcome(read_sheet_text("xl/worksheets/sheet1.xml", text, strings, columns, run_bytes));
}

// A worksheet part: what comes before the sheet data, its content, what comes after.
std::string sheet(const std::string& rows, const std::string& before = "", const std::string& after = "") {
    // The pieces are pasted in as they are, with no escaping and no check, so a case can pass
    // broken markup, raw control bytes or invalid UTF-8 as easily as proper rows. Merges belong in
    // `after`, since a worksheet has them behind its sheet data.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
           before + "<sheetData>" + rows + "</sheetData>" + after + "</worksheet>";
}

struct RunCase {
    const char* what;
    std::string text;
    // Cases that leave this out expect no result from read_sheet_in_runs. That covers not only
    // layouts that cannot be cut into runs but also well-formed sheets with a bad cell, such as
    // one naming shared string 2 in a table of two.
    bool in_runs = false;  // whether the text can be read in runs, or must be read whole
};

// Each case of the three lists, Texts, PlainRuns and CommonCells, goes through both TEST_P bodies
// of this suite, the one below and ReadBeforeTheStringsAsWhole further down. A case added to any
// list must therefore hold for reading with the table at hand and for reading ahead of it.
class SheetRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(SheetRuns, ReadInRunsAsWhole) {
    const RunCase& c = GetParam();
    // Two strings make indexes 0 and 1 valid and 2 the first one beyond the table, which the cases
    // about a missing shared string count on.
    const SharedStrings strings{{"zero", "one"}};
    const std::string whole = read_in_runs(c.text, 0, strings);
    // Sizes 1 and 5 are shorter than even an empty row element, 40 is about the length of a row
    // with one short cell, and 1000 is more than many of these texts, so the cuts between runs
    // fall in different places.
    for (const std::size_t run_bytes : {1, 5, 40, 1000}) {
        EXPECT_EQ(read_in_runs(c.text, run_bytes, strings), whole) << "runs of " << run_bytes << " bytes";
    }
    std::string_view checked = c.text;
    // The view goes on to the run reader as check_xml_part leaves it. Texts that fail that check
    // are held to the comparison of outcomes only, so in_runs has no say for them.
    if (check_xml_part("sheet1.xml", checked).ok()) {
        // Equal outcomes alone could not show whether runs were used at all, since falling back to
        // the whole read gives the same text. Here the run reader is asked directly, with the
        // smallest run size; no value means that the sheet has to be read whole.
        EXPECT_EQ(read_sheet_in_runs("sheet1.xml", checked, strings, nullptr, 1).has_value(), c.in_runs);
    }
}

// Rows 3, 4 and 9, with a gap before the last. F4 names shared string 1, so it reads "one" with
// the two-string table and finds nothing in an empty one. Z9 has a style and no value, which gives
// no cell to compare but makes 9 the highest row.
const std::string kRows = row(3, {number_cell("E3", "512"), text_cell("F3", "Door open")}) +
                          row(4, {number_cell("E4", "513"), "<c r=\"F4\" t=\"s\"><v>1</v></c>"}) +
                          row(9, {"<c r=\"Z9\" s=\"2\"/>"});
// The merge stands after the sheet data, so it shows that the text behind the last row is read as
// well. F3:F10 also spans rows that kRows does not hold and ends below its highest row, 9.
const std::string kMerges = "<mergeCells count=\"1\"><mergeCell ref=\"F3:F10\"/></mergeCells>";

// What matters is where the odd text stands. A comment, a processing instruction or a declaration
// between rows rules out runs, and so does a row's end tag inside CDATA or an attribute value,
// where a plain search for the tag would cut a row in two. A comment before the sheet data does no
// harm, nor does CDATA without such a tag. Rows without a number count on from the one before:
// after row 2 come 3 and 4, with cells A2, B2 and A3, while the cell marked C9 keeps its own
// reference.
INSTANTIATE_TEST_SUITE_P(
    Texts, SheetRuns,
    ::testing::Values(
        RunCase{"plain rows and merges", sheet(kRows, "<dimension ref=\"A1:Z9\"/>", kMerges), true},
        RunCase{"rows and cells without positions follow the previous ones",
                sheet("<row r=\"2\"><c><v>1</v></c><c><v>2</v></c></row><row><c><v>3</v></c></row>"
                      "<row><c r=\"C9\"><v>4</v></c></row>"),
                true},
        RunCase{"out of order and repeated cells, the last one counting",
                sheet("<row r=\"5\"><c r=\"B5\"><v>2</v></c><c r=\"A5\"><v>1</v></c></row>"
                      "<row r=\"2\"><c r=\"A2\"><v>3</v></c></row><row r=\"5\"><c r=\"B5\"><v>4</v></c></row>"),
                true},
        RunCase{"prefixed elements",
                "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheetData>"
                "<x:row r=\"1\"><x:c r=\"A1\"><x:v>7</x:v></x:c></x:row><x:row r=\"2\"><x:c r=\"A2\" t=\"s\">"
                "<x:v>0</x:v></x:c></x:row></x:sheetData></x:worksheet>",
                true},
        RunCase{"attribute values holding '>' and quotes",
                sheet("<row r=\"1\" a='x>\"y' b=\"p>'q\"><c r=\"A1\" t=\"str\"><v>a&gt;b</v></c></row>"
                      "<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>&lt;tag&gt; &amp; &#x41;</t></is></c></row>"),
                true},
        RunCase{"white space between rows and a blank text",
                sheet("\n  <row r=\"1\">\n    <c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> </t></is></c>"
                      "\n  </row>\n  <row r=\"2\"><c r=\"A2\"><v> 5 </v></c></row>\n"),
                true},
        RunCase{"rich text and phonetic runs",
                sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><t>Door</t></r><r><t>_x0041_</t></r>"
                      "<rPh><t>dor</t></rPh></is></c></row>"),
                true},
        RunCase{"a comment and a processing instruction among the rows",
                sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><!-- <row r=\"2\"> --><?pi x?>"
                      "<row r=\"3\"><c r=\"A3\"><v>3</v></c></row>")},
        RunCase{"a CDATA section in a cell",
                sheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v><![CDATA[x<y&z]]></v></c></row><row r=\"2\"/>"), true},
        RunCase{"a row's end tag inside a comment",
                sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><!-- </row> --><row r=\"2\"><c r=\"A2\"><v>2</v>"
                      "</c></row>")},
        RunCase{"a row's end tag inside a CDATA section",
                sheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v><![CDATA[</row>]]></v></c></row><row r=\"2\"/>")},
        RunCase{"a row's end tag inside an attribute value",
                sheet("<row r=\"1\" x=\"</row>\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"/>")},
        RunCase{"a row inside a row", sheet("<row r=\"1\"><row r=\"2\"></row><c r=\"A1\"><v>1</v></c></row>")},
        RunCase{"rows inside another element", sheet("<x><row r=\"1\"></row><row r=\"2\"></row></x><row r=\"3\"/>")},
        RunCase{"the sheet data's end tag inside a comment among the rows",
                sheet("<row r=\"1\"/><!-- </sheetData> --><row r=\"2\"><c r=\"A2\"><v>2</v></c></row>")},
        RunCase{"a declaration among the rows", sheet("<row r=\"1\"/><?xml version=\"1.0\"?><row r=\"2\"/>")},
        RunCase{"end tags with white space before '>'",
                sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row \n><row r=\"2\"><c r=\"A2\"><v>2</v></c></row\t>"),
                true},
        RunCase{"a comment naming the sheet data before it",
                sheet(kRows, "<!-- <sheetData><row r=\"1\"/></sheetData> --><sheetFormatPr defaultRowHeight=\"15\"/>"),
                true},
        RunCase{"sheet data deeper down before the sheet's own",
                sheet(kRows,
                      "<extLst><ext><sheetData><row r=\"8\"><c r=\"A8\"><v>8</v></c></row></sheetData></ext>"
                      "</extLst>"),
                true},
        RunCase{"two sheet data elements, the first one counting",
                sheet(kRows, "", "<sheetData><row r=\"20\"><c r=\"A20\"><v>1</v></c></row></sheetData>"), true},
        RunCase{"empty sheet data", sheet("", "", kMerges), true},
        RunCase{"sheet data that closes itself",
                "<worksheet><sheetData/><mergeCells><mergeCell ref=\"A1:A2\"/></mergeCells></worksheet>"},
        RunCase{"no sheet data", "<worksheet><dimension ref=\"A1\"/></worksheet>"},
        RunCase{"a chart sheet",
                "<chartsheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"
                "</chartsheet>"},
        RunCase{"a byte order mark", "\xEF\xBB\xBF" + sheet(kRows), true},
        RunCase{"a row that does not end", sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c><row r=\"2\"/>")},
        RunCase{"an end tag that does not match", sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></x></c></row>")},
        RunCase{"a bare '<' in a value", sheet("<row r=\"1\"><c r=\"A1\"><v>1<2</v></c></row><row r=\"2\"/>")},
        RunCase{"a tag that does not end", sheet("<row r=\"1\"><c r=\"A1\" t=\"s></c></row>")},
        RunCase{"an undefined entity", sheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>&nbsp;</v></c></row>")},
        RunCase{"a reference to a control character",
                sheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>&#1;</v></c></row>")},
        RunCase{"bytes that are not UTF-8", sheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>\xC3(</v></c></row>")},
        RunCase{"a document type", "<!DOCTYPE worksheet>" + sheet(kRows)},
        // Each run is checked as the whole text is; a fault in any of them, or after the rows.
        RunCase{"a raw control character in the last row",
                sheet(kRows + "<row r=\"20\"><c r=\"A20\" t=\"str\"><v>a\x01</v></c></row>")},
        RunCase{"bytes that are not UTF-8 after the rows", sheet(kRows, "", "<x a=\"\xFF\"/>")},
        RunCase{"a document type after the rows", sheet(kRows, "", "<!DOCTYPE x>")},
        RunCase{"a reference that does not end in a later run",
                sheet(kRows + "<row r=\"20\"><c r=\"A20\" t=\"str\"><v>&#65</v></c></row>")},
        RunCase{"what looks like a byte order mark after the first run",
                sheet(kRows + "<row r=\"20\"><c r=\"A20\" t=\"str\"><v>\xEF\xBB\xBFx</v></c></row>"), true},
        RunCase{"a second root element, which pugixml lets pass", sheet(kRows) + "<worksheet/>", true},
        RunCase{"text after the root, which pugixml lets pass", sheet(kRows) + "tail", true},
        RunCase{"a shared string beyond the table", sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>2</v></c></row>")},
        RunCase{"an unknown error code", sheet(kRows + "<row r=\"10\"><c r=\"A10\" t=\"e\"><v>#OOPS!</v></c></row>")},
        RunCase{"a cell reference outside the sheet", sheet("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>")},
        RunCase{"a row number outside the sheet", sheet("<row r=\"1048577\"><c><v>1</v></c></row>")},
        RunCase{"rows beyond the last row", sheet("<row r=\"1048576\"/><row/>")}),
    kestrel::testing::NameFromWhat{});

// Runs laid out plainly are read from their text without parsing them; these cases are at the
// edges of that layout, on both sides, and must read as the parsed text does.
INSTANTIATE_TEST_SUITE_P(
    PlainRuns, SheetRuns,
    ::testing::Values(
        RunCase{"named references in a value",
                sheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a &lt;&amp;&gt; &quot;b&apos;</v></c></row>"), true},
        RunCase{"a numeric reference in a value",
                sheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>&#65;&#x42;</v></c></row>"), true},
        RunCase{"a CR and a CR LF in a value", sheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a\rb\r\nc</v></c></row>"),
                true},
        RunCase{"CDATA in a value", sheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v><![CDATA[x<y]]></v></c></row>"), true},
        RunCase{"blanks between rows, cells and values",
                sheet("\n <row r=\"1\">\n  <c r=\"A1\">\t<v> 5 </v>\n</c> <c r=\"B1\"> </c>\r\n</row>\n"), true},
        RunCase{"single quotes, blanks around the tag's end and attributes in any order",
                sheet("<row spans='1:2' r='7' ><c s='3' t='s' r='B7' ><v>1</v></c><c\tr=\"C7\"\n/></row>"), true},
        RunCase{"a row's first r and a cell's last r count",
                sheet("<row r=\"4\" r=\"9\"><c r=\"A4\" r=\"C4\" t=\"s\" t=\"n\"><v>2</v></c></row>"), true},
        RunCase{"a '>' inside an attribute value", sheet("<row r=\"2\" x=\"a>b\"><c r=\"A2\"><v>1</v></c></row>"),
                true},
        RunCase{"a tab inside an attribute value", sheet("<row r=\"2\"><c r=\"A2\" t=\"s\ttr\"><v>1</v></c></row>")},
        RunCase{"an inline string with a value", sheet("<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><v>1</v></c></row>"),
                true},
        RunCase{"a formula with its result",
                sheet("<row r=\"2\"><c r=\"A2\"><f>1+1</f><v>2</v></c><c r=\"B2\"><f>1</f></c></row>"), true},
        RunCase{"an empty value and an empty cell",
                sheet("<row r=\"2\"><c r=\"A2\"><v></v></c><c r=\"B2\"></c><c r=\"C2\" t=\"s\"><v/></c></row>")},
        RunCase{"an empty value naming a shared string", sheet("<row r=\"2\"><c r=\"A2\" t=\"s\"><v></v></c></row>")},
        RunCase{"a boolean, an error and a number",
                sheet("<row r=\"2\"><c r=\"A2\" t=\"b\"><v>1</v></c>"
                      "<c r=\"B2\" t=\"e\"><v>#N/A</v></c><c r=\"C2\"><v>1.5e3</v></c></row>"),
                true},
        RunCase{"a boolean that is neither", sheet("<row r=\"2\"><c r=\"A2\" t=\"b\"><v>2</v></c></row>")},
        RunCase{"a number that is no number", sheet("<row r=\"2\"><c r=\"A2\"><v>1x</v></c></row>")},
        RunCase{"an unknown type", sheet("<row r=\"2\"><c r=\"A2\" t=\"q\"><v>1</v></c></row>")},
        RunCase{"a prefixed row", sheet("<x:row xmlns:x=\"m\" r=\"2\"><x:c r=\"A2\"><x:v>1</x:v></x:c></x:row>"), true},
        RunCase{"an attribute without a value", sheet("<row r=\"2\" hidden><c r=\"A2\"><v>1</v></c></row>")},
        RunCase{"an attribute name that starts with a digit or a dot",
                sheet("<row r=\"2\"><c 1r=\"A2\"><v>1</v></c><c .s=\"1\" r=\"B2\"/></row>")},
        RunCase{"attribute names with digits, dots, dashes and colons after their start",
                sheet("<row r=\"2\" x1.y-z=\"1\" _a:b=\"2\"><c r=\"A2\" x:s=\"1\"><v>1</v></c></row>"), true},
        RunCase{"attributes without a blank between them", sheet("<row r=\"2\"s=\"1\"><c r=\"A2\"><v>1</v></c></row>")},
        RunCase{"a cell that is not closed", sheet("<row r=\"2\"><c r=\"A2\"><v>1</v></row>")},
        RunCase{"a row that is not closed", sheet("<row r=\"2\"><c r=\"A2\"><v>1</v></c>")},
        RunCase{"an element among the rows", sheet(kRows + "<extra/>" + kRows), true},
        RunCase{"a comment among the cells", sheet("<row r=\"2\"><!-- x --><c r=\"A2\"><v>1</v></c></row>"), true},
        RunCase{"formatting-only cells in their usual and less usual forms",
                sheet("<row r=\"2\"><c r=\"B2\" s=\"3\"/><c r=\"C2\"/><c r=\"d2\" s=\"1\"/><c r=\"E2\" s=\"\"/>"
                      "<c r=\"F2\"  s=\"4\"/><c r=\"$G$2\"/><c r=\"H2\" s=\"5\" /><c/></row>"
                      "<row r=\"3\"><c r=\"A9\" s=\"1\"/></row>"),
                true},
        RunCase{"a formatting-only cell whose reference is no cell",
                sheet("<row r=\"2\"><c r=\"XFE2\" s=\"1\"/></row>")},
        RunCase{"cells past the last column", sheet("<row r=\"2\"><c r=\"XFD2\"><v>1</v></c><c><v>2</v></c></row>")}),
    kestrel::testing::NameFromWhat{});

// Read before the shared strings are there, as a reader that reads the table meanwhile does, and
// given their texts after: the same cells, or a sheet that must be read whole once the table is.
TEST_P(SheetRuns, ReadBeforeTheStringsAsWhole) {
    const RunCase& c = GetParam();
    const SharedStrings strings{{"zero", "one"}};
    const std::string whole = read_in_runs(c.text, 0, strings);
    for (const std::size_t run_bytes : {1, 40, 1000}) {
        std::optional<SheetCells> early =
            read_sheet_text_before_strings("xl/worksheets/sheet1.xml", c.text, nullptr, run_bytes);
        // Having no cells this early is a permitted answer, not a failure: such a text is left for
        // the whole read, which reports what is wrong with it, if anything is. Whether runs are
        // used is settled by in_runs in the other test.
        if (!early) continue;
        // The texts go into the cells in place, and the result tells whether that worked. With the
        // two strings above, index 1 becomes "one", while index 2 or 99999999999 has no entry, so
        // such a sheet cannot be completed.
        if (put_shared_strings(*early, strings)) {
            EXPECT_EQ(outcome(std::move(*early)), whole) << "runs of " << run_bytes << " bytes";
        } else {
            // Searching back from position 0 finds the prefix only at the very start, so 0 means
            // that the whole read failed. Which failure it was is not compared: with a bad string
            // index and another fault after it, the text comes from the whole read and not from
            // the early cells.
            EXPECT_EQ(whole.rfind("failure: ", 0), 0u) << whole;
        }
    }
}

// The cells that are read without the general attribute walk, and those just outside that form.
INSTANTIATE_TEST_SUITE_P(
    CommonCells, SheetRuns,
    ::testing::Values(
        RunCase{"whole numbers at the edge of what a double holds exactly",
                sheet("<row r=\"2\"><c r=\"A2\"><v>007</v></c><c r=\"B2\"><v>999999999999999</v></c>"
                      "<c r=\"C2\"><v>9999999999999999</v></c><c r=\"D2\" t=\"n\"><v>0</v></c></row>"),
                true},
        RunCase{"negative numbers and numbers with blanks",
                sheet("<row r=\"2\"><c r=\"A2\"><v>-5</v></c><c r=\"C2\"><v> 5</v></c><c r=\"D2\"><v>5 </v></c>"
                      "</row>"),
                true},
        RunCase{"a number with a plus sign, which is no number", sheet("<row r=\"2\"><c r=\"B2\"><v>+5</v></c></row>")},
        RunCase{"a shared string named with a leading zero and with blanks",
                sheet("<row r=\"2\"><c r=\"A2\" t=\"s\"><v>01</v></c><c r=\"B2\" t=\"s\"><v> 1 </v></c></row>"), true},
        RunCase{"a shared string beyond the table after other rows",
                sheet(kRows + "<row r=\"12\"><c r=\"A12\" t=\"s\"><v>99999999999</v></c></row>")},
        RunCase{"a shared string beyond the table and a failure after it in the same sheet",
                sheet(kRows + "<row r=\"12\"><c r=\"A12\" t=\"s\"><v>2</v></c></row>"
                              "<row r=\"13\"><c r=\"A13\"><v>x</v></c></row>")},
        RunCase{"cells in a row of another number, and a row number with a leading zero",
                sheet("<row r=\"5\"><c r=\"A4\"><v>1</v></c><c r=\"B50\"><v>2</v></c><c r=\"C5\"><v>3</v></c></row>"
                      "<row r=\"06\"><c r=\"A6\"><v>4</v></c><c r=\"B06\"><v>5</v></c></row>"),
                true},
        RunCase{"the style after the type, and the last column",
                sheet("<row r=\"2\"><c r=\"B2\" t=\"s\" s=\"1\"><v>1</v></c><c r=\"XFD2\" s=\"2\"><v>6</v></c>"
                      "</row>"),
                true},
        RunCase{"a reference of four letters", sheet("<row r=\"2\"><c r=\"AAAA2\"><v>1</v></c></row>")},
        RunCase{"the last row of the sheet and one past it",
                sheet("<row r=\"1048576\"><c r=\"A1048576\"><v>1</v></c><c r=\"B1048577\"><v>2</v></c></row>")}),
    kestrel::testing::NameFromWhat{});

// A plain TEST beside the parameterized ones, so it has no case and runs once. The filter must
// leave the same cells whether the rows are read in the smallest runs or in one piece.
TEST(SheetRuns, ColumnFilterAppliesAsInAWholeRead) {
    ColumnFilter columns;
    // One column is marked, while kRows has cells in E, F and Z, so the filter has something to
    // leave out.
    columns.set(5);
    const std::string text = sheet(kRows);
    EXPECT_EQ(read_in_runs(text, 1, {{"zero", "one"}}, &columns), read_in_runs(text, 0, {{"zero", "one"}}, &columns));
    // With an empty table, index 1 in F4 has no entry. Whether that fails the read or is passed
    // over because of the filter, both ways of reading must decide it alike.
    EXPECT_EQ(read_in_runs(text, 1, {}, &columns), read_in_runs(text, 0, {}, &columns));
}

// Every sheet of the templates and of a workbook a spreadsheet application saved.
TEST(SheetRuns, RealWorkbooksReadTheSameInRuns) {
    std::vector<std::string> workbooks;
    for (const TemplateKind kind : {TemplateKind::WordNumbered, TemplateKind::ByteNumbered}) {
        const auto bytes = template_workbook(kind);
        workbooks.emplace_back(bytes.begin(), bytes.end());
    }
    workbooks.push_back(read_file(std::string(KESTREL_WORKBOOK_FIXTURES) + "/libreoffice-filled.xlsx"));
    std::size_t sheets = 0;
    for (const std::string& workbook : workbooks) {
        auto package = load_package_bytes(as_bytes(workbook));
        ASSERT_TRUE(package.ok()) << package.error().text;
        const std::string workbook_name = workbook_part(package.value()).value();
        // One table serves all sheets of a workbook, so it is loaded once, before the loop over
        // the sheets; an index in any of them points into it.
        auto strings = load_shared_strings(package.value(), workbook_name);
        ASSERT_TRUE(strings.ok()) << strings.error().text;
        auto entries = list_sheets(package.value(), workbook_name);
        ASSERT_TRUE(entries.ok()) << entries.error().text;
        for (const SheetEntry& entry : entries.value()) {
            const std::string text = package.value().read_part(entry.part).value();
            const std::string whole = read_in_runs(text, 0, strings.value());
            // Two failures with the same text would compare as equal, so the whole read must first
            // be shown to have given cells.
            ASSERT_EQ(whole.rfind("highest row", 0), 0u) << whole;
            // The small size cuts often, 4096 less so, and kSheetRunBytes comes from the code
            // under test. A braced list in a range-for needs a single type for all its elements,
            // hence the explicit std::size_t.
            for (const std::size_t run_bytes : {std::size_t{64}, std::size_t{4096}, kSheetRunBytes}) {
                EXPECT_EQ(read_in_runs(text, run_bytes, strings.value()), whole) << entry.part << " " << run_bytes;
            }
            ++sheets;
        }
    }
    // The total over both templates and the LibreOffice workbook. A sheet added to or taken from
    // any of them changes it, and a lower number would mean that sheets were left out of the
    // comparison.
    EXPECT_EQ(sheets, 14u);
}

}  // namespace
}  // namespace kestrel::workbook::testing
