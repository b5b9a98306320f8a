// Stored values as label texts: shared strings, rich text, inline strings, escapes, numbers,
// booleans, error values and formula results; and how sheets and parts are found.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "test-support/case_name.h"
#include "test_workbooks.h"
#include "workbook/reader.h"

namespace kestrel::workbook::testing {
namespace {

// The label that an F3 cell gives next to E3 = 0 on an I/O sheet ("<none>" when no row).
std::string label_of(const std::string& f3, const std::vector<std::string>& shared = {}) {
    // The F3 argument is raw cell XML and goes in unescaped, so a case controls the type attribute
    // and the markup. E3 = 0 gives the row an address, which is why there is a row to take a label
    // from even when F3 turns out empty.
    const std::string bytes =
        workbook_bytes({{"IO_Standard", row(3, {number_cell("E3", "0"), f3, text_cell("G3", "d")})}}, shared);
    auto rows = read_workbook_bytes(as_bytes(bytes));
    // A failed read comes back as a string too, so one equality check covers labels and failures;
    // expected failures in the table therefore start with "error: ".
    if (!rows.ok()) return "error: " + rows.error().text;
    return rows.value()[0]["label"].get<std::string>();
}

struct ValueCase {
    const char* what;
    std::string cell;
    std::string label;
};

class ReaderValues : public ::testing::TestWithParam<ValueCase> {};

// Cases pick an entry by its zero-based position, written in the cell's v element, so new entries
// belong at the end. In the fourth entry _x0009_ becomes a tab and _x005F_ an underscore, which
// leaves _x0041_ standing as text; a second decoding pass would turn that into A. In the sixth,
// the halves D83D and DE00 join into U+1F600, while D800 has no partner and stays as written.
const std::vector<std::string> kShared = {
    "<t>Door open</t>",
    "<r><rPr><b/></rPr><t>Lamp</t></r><r><t xml:space=\"preserve\"> red</t></r>",
    "<r><t>\xE6\xBC\xA2\xE5\xAD\x97</t></r><rPh sb=\"0\" eb=\"2\"><t>\xE3\x81\x8B\xE3\x82\x93\xE3\x81\x98</t></rPh>"
    "<phoneticPr fontId=\"1\"/>",
    "<t>Tab_x0009_and_x005F_x0041_literal</t>",
    "<t><![CDATA[a<b]]></t>",
    "<t>Smile_xD83D__xDE00_ lone_xD800_</t>",
    "<t> </t>",
};

TEST_P(ReaderValues, CellTextOfTheStoredValue) {
    const auto& c = GetParam();
    EXPECT_EQ(label_of(c.cell, kShared), c.label) << c.what;
}

// White space is normalised after decoding: a tab or space between words becomes an underscore,
// and a text of white space only becomes empty. Numbers lose their exponent, so 1E-7 is written
// out as 0.0000001. A formula counts by its stored result: 1+1 with a stored 2 gives 2, and with
// nothing stored gives an empty label. Error codes match case-sensitively, so #N/A is a label but
// #n/a fails the read.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderValues,
    ::testing::Values(
        ValueCase{"shared string", "<c r=\"F3\" t=\"s\"><v>0</v></c>", "Door_open"},
        ValueCase{"rich text runs joined", "<c r=\"F3\" t=\"s\"><v>1</v></c>", "Lamp_red"},
        ValueCase{"phonetic runs left out", "<c r=\"F3\" t=\"s\"><v>2</v></c>", "\xE6\xBC\xA2\xE5\xAD\x97"},
        ValueCase{"escapes decoded once", "<c r=\"F3\" t=\"s\"><v>3</v></c>", "Tab_and_x0041_literal"},
        ValueCase{"CDATA text", "<c r=\"F3\" t=\"s\"><v>4</v></c>", "a<b"},
        ValueCase{"surrogate pair escape; a lone one stays", "<c r=\"F3\" t=\"s\"><v>5</v></c>",
                  "Smile\xF0\x9F\x98\x80_lone_xD800_"},
        ValueCase{"white space only", "<c r=\"F3\" t=\"s\"><v>6</v></c>", ""},
        ValueCase{"inline rich text", "<c r=\"F3\" t=\"inlineStr\"><is><r><t>In</t></r><r><t>line</t></r></is></c>",
                  "Inline"},
        ValueCase{"number", "<c r=\"F3\"><v>12800</v></c>", "12800"},
        ValueCase{"number without exponent", "<c r=\"F3\" t=\"n\"><v>1E-7</v></c>", "0.0000001"},
        ValueCase{"fraction", "<c r=\"F3\"><v>0.1</v></c>", "0.1"},
        ValueCase{"negative", "<c r=\"F3\"><v>-3</v></c>", "-3"},
        ValueCase{"boolean", "<c r=\"F3\" t=\"b\"><v>1</v></c>", "TRUE"},
        ValueCase{"boolean false", "<c r=\"F3\" t=\"b\"><v>0</v></c>", "FALSE"},
        ValueCase{"error value", "<c r=\"F3\" t=\"e\"><v>#N/A</v></c>", "#N/A"},
        ValueCase{"newer error value", "<c r=\"F3\" t=\"e\"><v>#SPILL!</v></c>", "#SPILL!"},
        ValueCase{"error codes are exact", "<c r=\"F3\" t=\"e\"><v>#n/a</v></c>",
                  "error: Unsupported cell error value '#n/a'"},
        ValueCase{"formula text result", "<c r=\"F3\" t=\"str\"><f>A1&amp;\"x\"</f><v>Motor on</v></c>", "Motor_on"},
        ValueCase{"formula number result", "<c r=\"F3\"><f>1+1</f><v>2</v></c>", "2"},
        ValueCase{"formula error result", "<c r=\"F3\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>", "#DIV/0!"},
        ValueCase{"formula without result", "<c r=\"F3\"><f>1+1</f></c>", ""},
        ValueCase{"formatting only", "<c r=\"F3\" s=\"3\"/>", ""},
        ValueCase{"character references", "<c r=\"F3\" t=\"inlineStr\"><is><t>A&#x42;&#67;&amp;</t></is></c>", "ABC&"},
        ValueCase{"unsupported error value", "<c r=\"F3\" t=\"e\"><v>#BOGUS!</v></c>",
                  "error: Unsupported cell error value '#BOGUS!'"}),
    kestrel::testing::NameFromWhat{});

TEST(ReaderValues, UnknownErrorValueAnywhereFailsTheRead) {
    // The whole package is loaded, ignored sheets included.
    const std::string bytes = workbook_bytes({{"IO_Standard", row(3, {number_cell("E3", "0"), text_cell("F3", "x")})},
                                              {"Notes", row(1, {"<c r=\"A1\" t=\"e\"><v>#WHAT</v></c>"})}});
    auto rows = read_workbook_bytes(as_bytes(bytes));
    ASSERT_FALSE(rows.ok());
    // No "error: " in front here, because the test reads the bytes directly and that prefix comes
    // from label_of.
    EXPECT_EQ(rows.error().text, "Unsupported cell error value '#WHAT'");
}

TEST(ReaderParts, PrefixedElementsAndImplicitPositions) {
    // A writer that prefixes the main namespace and leaves out row and cell positions.
    std::vector<ZipEntry> entries = workbook_entries({{"IO_Standard", ""}});
    // Entry 4 is the first sheet's part, so this index depends on the order in which
    // workbook_entries builds its list. The cell without a position follows E3 and so is F3; the
    // row without a number follows row 3 and so is row 4. The merge F4:F11 spans eight rows, which
    // makes the second label an InputByte where the unmerged first one is an InputBit.
    entries[4].bytes =
        "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheetData>"
        "<x:row r=\"3\"><x:c r=\"E3\"><x:v>5</x:v></x:c><x:c t=\"inlineStr\"><x:is><x:t>Next</x:t></x:is></x:c></x:row>"
        "<x:row><x:c r=\"E4\"><x:v>6</x:v></x:c><x:c r=\"F4\" "
        "t=\"inlineStr\"><x:is><x:t>Four</x:t></x:is></x:c></x:row>"
        "</x:sheetData><x:mergeCells><x:mergeCell ref=\"F4:F11\"/></x:mergeCells></x:worksheet>";
    auto rows = read_workbook_bytes(as_bytes(zip_bytes(entries)));
    ASSERT_TRUE(rows.ok()) << rows.error().text;
    EXPECT_EQ(rows.value().dump(),
              R"([{"kind":"InputBit","index":5,"label":"Next","desc":"","original":"InputBit[5]"},)"
              R"({"kind":"InputByte","index":0,"label":"Four","desc":"","original":"InputByte[0]"}])");
}

TEST(ReaderParts, SheetsFollowTheWorkbookOrderNotThePartNames) {
    // sheet9.xml is listed first, with a relative target; the later sheet's label wins.
    std::vector<ZipEntry> entries = workbook_entries(
        {{"IO_Standard", row(3, {number_cell("E3", "0"), text_cell("F3", "First")}), {}, "xl/worksheets/sheet9.xml"},
         {"IO_Memory", row(3, {number_cell("E3", "0"), text_cell("F3", "Second")}), {}, "xl/worksheets/sheet1.xml"}});
    std::string& rels = entries[3].bytes;
    // The replaced text is exactly 34 characters long, quotes included. The new target is relative
    // to the workbook part's folder, xl, and its "./" step has to drop out for it to lead to
    // xl/worksheets/sheet9.xml.
    rels.replace(rels.find("Target=\"/xl/worksheets/sheet9.xml\""), 34, "Target=\"worksheets/./sheet9.xml\"");
    auto rows = read_workbook_bytes(as_bytes(zip_bytes(entries)));
    ASSERT_TRUE(rows.ok()) << rows.error().text;
    // Both sheets describe input bit 0. Going by part name would read sheet1.xml first and leave
    // "First" as the winner.
    EXPECT_EQ(rows.value()[0]["label"], "Second");
}

// A sheet part whose root is not a worksheet still gives a successful read: the list is empty and
// there is no error.
TEST(ReaderParts, ChartSheetsAndPartsWithoutCellsAddNothing) {
    std::vector<ZipEntry> entries = workbook_entries({{"IO_Standard", ""}});
    entries[4].bytes = "<chartsheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>";
    auto rows = read_workbook_bytes(as_bytes(zip_bytes(entries)));
    ASSERT_TRUE(rows.ok()) << rows.error().text;
    EXPECT_TRUE(rows.value().empty());
}

// What pugixml alone would take but XML forbids: a reference to U+0000 (it cut "ca&#0;fe" to
// "ca"), an undefined entity (kept as literal text), a bare '&' and raw control characters. In a
// sheet and in the shared strings alike they fail with the reader's "XmlError:" text; everything
// well formed around them still reads.
struct MarkupCase {
    const char* what;
    std::string text;     // the inner XML of a <t>
    std::string outcome;  // the label, or the start of the error
};

// The NUL case passes a length of 5, since the literal alone would end at the NUL and test only
// "ca". CR and tab together give one underscore, so a run of white space collapses. An ampersand
// inside CDATA or a comment is legal XML, and the comment's own text stays out of the label.
TEST(ReaderMarkup, IllFormedTextFailsAndWellFormedTextReads) {
    const std::string ill = "error: XmlError: ";
    const std::vector<MarkupCase> cases = {
        {"reference to U+0000", "ca&#0;fe", ill},
        {"hexadecimal reference to U+0001", "ca&#x1;fe", ill},
        {"undefined entity", "a&nbsp;b", ill},
        {"bare ampersand", "Tom & Jerry", ill},
        {"ampersand at the end", "x&", ill},
        {"reference without digits", "a&#;b", ill},
        {"raw control character", "bell\x07", ill},
        {"raw NUL", std::string("ca\0fe", 5), ill},
        {"predefined entities", "&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
        {"character references", "&#72;&#x69;", "Hi"},
        {"CR and tab as references, white space in a label", "a&#13;&#9;b", "a_b"},
        {"ampersand in CDATA", "<![CDATA[Tom & Jerry]]>", "Tom_&_Jerry"},
        {"ampersand in a comment", "<!-- a & b -->x", "x"},
    };
    // The same text takes both routes, as an inline string and as shared string 0, so neither may
    // accept what the other refuses.
    for (const MarkupCase& c : cases) {
        const std::string inline_cell = "<c r=\"F3\" t=\"inlineStr\"><is><t>" + c.text + "</t></is></c>";
        const std::string shared_cell = "<c r=\"F3\" t=\"s\"><v>0</v></c>";
        for (const auto& [where, label] : {std::pair{"inline", label_of(inline_cell)},
                                           std::pair{"shared", label_of(shared_cell, {"<t>" + c.text + "</t>"})}}) {
            // Failing cases are recognised by their outcome being the bare prefix; only that
            // prefix and one fixed phrase are checked, so the rest of the message may vary.
            if (c.outcome == ill) {
                EXPECT_TRUE(label.starts_with(ill)) << c.what << " (" << where << "): " << label;
                EXPECT_NE(label.find("is not well-formed XML"), std::string::npos) << label;
            } else {
                EXPECT_EQ(label, c.outcome) << c.what << " (" << where << ")";
            }
        }
    }
}

}  // namespace
}  // namespace kestrel::workbook::testing
