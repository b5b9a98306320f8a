// How the reader turns cells into label rows: sheet classes, address columns, merge spans, the
// memory sheet's input addresses, variable blocks, white space and the order of the result.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "test-support/case_name.h"
#include "test_workbooks.h"
#include "workbook/reader.h"

namespace kestrel::workbook::testing {
namespace {

// Builds small workbooks in memory from cell helpers, reads them back and compares the label rows
// they give. Tests go through read_rows, which packs the sheets to bytes and reads those, and
// mostly through summary, which turns each row into one line of text. The parameterized suites
// each vary one input, such as merge ranges, address cells or sheet names, around an otherwise
// fixed row. A failed read is recorded as a test failure and gives a null Json, which summary
// turns into an empty list, so a case that expects no rows still fails then.
Json read_rows(const std::vector<TestSheet>& sheets, const std::vector<std::string>& shared = {}) {
    const std::string bytes = workbook_bytes(sheets, shared);
    auto rows = read_workbook_bytes(as_bytes(bytes));
    EXPECT_TRUE(rows.ok()) << rows.error().text;
    return rows.ok() ? rows.value() : Json();
}

// "Kind[index]=label|desc" for each row, in result order.
std::vector<std::string> summary(const Json& rows) {
    // The `original` member is left out, so a test that cares about it has to look at the row
    // itself.
    std::vector<std::string> out;
    for (const auto& r : rows) {
        // The index is taken as 64 bits because addresses up to 4294967295 appear in these tests
        // and a signed 32-bit number would not hold them.
        out.push_back(r["kind"].get<std::string>() + "[" + std::to_string(r["index"].get<std::uint64_t>()) +
                      "]=" + r["label"].get<std::string>() + "|" + r["desc"].get<std::string>());
    }
    return out;
}

using Summary = std::vector<std::string>;

// Comparing the dumped text pins the member order as well as the values: "kind" before "index" is
// not alphabetical, so a Json type that sorts its keys would fail here.
TEST(ReaderRows, PlainBitLabelHasTheFiveMembersInOrder) {
    const Json rows = read_rows({{"IO_Standard", row(3, {number_cell("E3", "0"), text_cell("F3", "Door open")})}});
    EXPECT_EQ(rows.dump(), R"([{"kind":"InputBit","index":0,"label":"Door_open","desc":"","original":"InputBit[0]"}])");
    EXPECT_TRUE(rows[0]["index"].is_number_integer());
}

// A label's words are joined with '_' whatever white space lies between them; plain ASCII texts
// take a shorter way there than others, with the same result.
TEST(ReaderRows, LabelWordsJoinAcrossAnyWhiteSpace) {
    // The last two cases show what is not white space: the control character 0x7F stays in its
    // word, and an underscore already in the text is kept, so "a_ b" gets a second one from the
    // join and becomes "a__b".
    const struct {
        const char* label;
        const char* expected;
    } cases[] = {
        {"Door", "Door"},
        {"Door open", "Door_open"},
        {"Door   open  now", "Door_open_now"},
        {"Door\topen", "Door_open"},
        {"Door \n open", "Door_open"},
        {"Door\xE3\x80\x80open", "Door_open"},     // an ideographic space
        {"T\xC3\xBCr offen", "T\xC3\xBCr_offen"},  // a word that is not ASCII
        {"a\x7F b", "a\x7F_b"},
        {"a_ b", "a__b"},
    };
    for (const auto& c : cases) {
        // Every label gets a leading space, so each case also checks that trimming comes before
        // joining; otherwise "Door" would become "_Door".
        const Json rows =
            read_rows({{"IO_Standard", row(3, {number_cell("E3", "0"), text_cell("F3", std::string(" ") + c.label)})}});
        // Stops here when the row is missing, since the next line indexes into the result.
        ASSERT_EQ(rows.size(), 1u) << c.label;
        EXPECT_EQ(rows[0]["label"], c.expected) << c.label;
    }
}

// `rows` is the sheet's row markup and `merges` its merged ranges in the order they are listed,
// which matters when two of them start at the same cell.
struct MergeCase {
    const char* what;
    std::string rows;
    std::vector<std::string> merges;
    Summary expected;
};

class ReaderMerges : public ::testing::TestWithParam<MergeCase> {};

// The number of rows in the range that starts at the label cell picks the unit: one row is a bit,
// two to eight a byte, nine or more a word. The bit address is then divided by 8 for a byte or 16
// for a word, dropping the remainder.
TEST_P(ReaderMerges, SpanOfTheLabelCellGivesTheUnit) {
    const auto& c = GetParam();
    EXPECT_EQ(summary(read_rows({{"IO_Standard", c.rows, c.merges}})), c.expected) << c.what;
}

// Address 0 divides to 0 in every unit, so the cases that share this row differ only in the kind
// their merge range gives.
const std::string kE3Label = row(3, {number_cell("E3", "0"), text_cell("F3", "L")});

// Address 20 under an eight-row range gives byte 20 / 8 = 2, and output address 32 under sixteen
// rows gives word 32 / 16 = 2. In the hidden cell case F3 is empty, so address 0 gives no row,
// while F4 lies inside F3:F18 without starting it and so stays a bit at its own address 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderMerges,
    ::testing::Values(
        MergeCase{"eight rows", kE3Label, {"F3:F10"}, {"InputByte[0]=L|"}},
        MergeCase{"sixteen rows", kE3Label, {"F3:F18"}, {"InputWord[0]=L|"}},
        MergeCase{"nine rows is a word", kE3Label, {"F3:F11"}, {"InputWord[0]=L|"}},
        MergeCase{"two rows is a byte", kE3Label, {"F3:F4"}, {"InputByte[0]=L|"}},
        MergeCase{"width does not matter", kE3Label, {"F3:G10"}, {"InputByte[0]=L|"}},
        MergeCase{"one row wide range is a bit", kE3Label, {"F3:H3"}, {"InputBit[0]=L|"}},
        MergeCase{"word at address 16",
                  row(19, {number_cell("E19", "16"), text_cell("F19", "L")}),
                  {"F19:F50"},
                  {"InputWord[1]=L|"}},
        MergeCase{"address not a multiple of 8 is divided anyway",
                  row(3, {number_cell("E3", "20"), text_cell("F3", "L")}),
                  {"F3:F10"},
                  {"InputByte[2]=L|"}},
        MergeCase{"the last range starting at a cell wins", kE3Label, {"F3:F18", "F3:F10"}, {"InputByte[0]=L|"}},
        MergeCase{"whole columns are ignored", kE3Label, {"F:F"}, {"InputBit[0]=L|"}},
        MergeCase{"whole rows are ignored", kE3Label, {"3:10"}, {"InputBit[0]=L|"}},
        MergeCase{"a range not starting at the cell", kE3Label, {"F2:F10"}, {"InputBit[0]=L|"}},
        MergeCase{"corners in reverse order", kE3Label, {"F10:F3"}, {"InputByte[0]=L|"}},
        MergeCase{"a hidden cell inside a range is its own bit",
                  row(3, {number_cell("E3", "0")}) + row(4, {number_cell("E4", "1"), text_cell("F4", "Hidden")}),
                  {"F3:F18"},
                  {"InputBit[1]=Hidden|"}},
        MergeCase{"output pair uses column M",
                  row(3, {number_cell("L3", "32"), text_cell("M3", "Out")}),
                  {"M3:M18"},
                  {"OutputWord[2]=Out|"}}),
    kestrel::testing::NameFromWhat{});

// `e4` and `l4` are the number texts put into the input and output address cells of row 4.
struct MemoryCase {
    const char* what;
    const char* sheet;
    const char* e4;
    const char* l4;
    Summary expected;
};

class ReaderMemorySheet : public ::testing::TestWithParam<MemoryCase> {};

// Both pairs sit in one row because the input's result depends on the output address beside it.
// The output row keeps its own address in each case.
TEST_P(ReaderMemorySheet, InputAddressRule) {
    const auto& c = GetParam();
    const std::string rows =
        row(4, {number_cell("E4", c.e4), text_cell("F4", "In"), number_cell("L4", c.l4), text_cell("M4", "Out")});
    EXPECT_EQ(summary(read_rows({{c.sheet, rows}})), c.expected) << c.sheet << " " << c.e4 << " " << c.l4;
}

// The outermost pairs that are replaced are 18001 with 12801 and 19023 with 13823. One step
// outside, at 18000 with 12800 and 19024 with 13824, the input keeps its address. The pair 18001
// with 5 shows that an input address in range is not enough: the output address must be in range
// too.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderMemorySheet,
    ::testing::Values(
        MemoryCase{"memory sheet input takes the output address",
                   "IO_Memory",
                   "18001",
                   "12801",
                   {"InputBit[12801]=In|", "OutputBit[12801]=Out|"}},
        MemoryCase{"output address outside the range keeps the input",
                   "IO_Memory",
                   "18001",
                   "5",
                   {"InputBit[18001]=In|", "OutputBit[5]=Out|"}},
        MemoryCase{"other sheets keep the input address",
                   "IO_Standard",
                   "18001",
                   "12801",
                   {"InputBit[18001]=In|", "OutputBit[12801]=Out|"}},
        MemoryCase{"sheet name in any case and the last address",
                   "my io_MEMORY copy",
                   "19023",
                   "13823",
                   {"InputBit[13823]=In|", "OutputBit[13823]=Out|"}},
        MemoryCase{
            "just past the range", "IO_Memory", "19024", "13824", {"InputBit[19024]=In|", "OutputBit[13824]=Out|"}},
        MemoryCase{
            "just before the range", "IO_Memory", "18000", "12800", {"InputBit[18000]=In|", "OutputBit[12800]=Out|"}}),
    kestrel::testing::NameFromWhat{});

struct SheetNameCase {
    const char* what;
    const char* name;
    Summary expected;
};

class ReaderSheetNames : public ::testing::TestWithParam<SheetNameCase> {};

// Each sheet holds an I/O bit label in row 3 and a B variable in the same row.
TEST_P(ReaderSheetNames, ClassFromTheLowerCasedName) {
    // The same cells tell three classes apart. An I/O sheet reads E3 as an input bit and gives
    // nothing for B3, a variable sheet reads both pairs as BVar, and another sheet gives no rows.
    const auto& c = GetParam();
    const std::string rows =
        row(3, {number_cell("B3", "7"), text_cell("C3", "Var"), number_cell("E3", "1"), text_cell("F3", "Bit")});
    EXPECT_EQ(summary(read_rows({{c.name, rows}})), c.expected) << c.name;
}

// The class name may stand anywhere in the sheet name, in any case: "myBrD" counts as a variable
// sheet. The underscore is required, so "IO Standard" is no label sheet. BVar[1] comes before
// BVar[7], although its cells stand further right, because rows are ordered by index.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderSheetNames,
    ::testing::Values(SheetNameCase{"standard inside a longer name", "Copy of IO_Standard (2)", {"InputBit[1]=Bit|"}},
                      SheetNameCase{"io class wins over the variable class", "IO_standard BRD", {"InputBit[1]=Bit|"}},
                      SheetNameCase{"fieldbus slave in lower case", "io_fieldbus_slave", {"InputBit[1]=Bit|"}},
                      SheetNameCase{"fieldbus master in upper case", "IO_FIELDBUS_MASTER", {"InputBit[1]=Bit|"}},
                      SheetNameCase{"variable sheet", "B,R,D 변수", {"BVar[1]=Bit|", "BVar[7]=Var|"}},
                      SheetNameCase{"variable class in any case", "myBrD", {"BVar[1]=Bit|", "BVar[7]=Var|"}},
                      SheetNameCase{"other sheet", "Sheet1", {}},
                      SheetNameCase{"space instead of underscore", "IO Standard", {}}),
    kestrel::testing::NameFromWhat{});

// Row 5 has a blank label but a description, so it is kept with an empty label. In row 6 both
// texts trim to nothing, so bit 3 is missing from the result. Only labels have their inner white
// space joined; the line break inside the first description stays.
TEST(ReaderRows, TextsAreTrimmedAndLabelWordsJoined) {
    // The F4 literal is split after \x80 because the D of "Door" is a hex digit and would be taken
    // into the escape.
    const std::string rows =
        row(3, {number_cell("E3", "0"), text_cell("F3", "  Door\topen "), text_cell("G3", " line one\nline two  ")}) +
        row(4, {number_cell("E4", "1"), text_cell("F4",
                                                  "\xE3\x80\x80"
                                                  "Door\xC2\xA0open\xE2\x80\x83lamp\xE2\x80\xA8")}) +
        row(5, {number_cell("E5", "2"), text_cell("F5", " \t "), text_cell("G5", "only a description")}) +
        row(6, {number_cell("E6", "3"), text_cell("F6", " "), text_cell("G6", "\n")});
    EXPECT_EQ(summary(read_rows({{"IO_Standard", rows}})),
              (Summary{"InputBit[0]=Door_open|line one\nline two", "InputBit[1]=Door_open_lamp|",
                       "InputBit[2]=|only a description"}));
}

TEST(ReaderRows, LaterTextsWinButOriginalStays) {
    // Row 4 repeats address 0: its label replaces, its empty description keeps the first one;
    // the second sheet then replaces the description.
    const std::string first = row(3, {number_cell("E3", "0"), text_cell("F3", "First"), text_cell("G3", "Desc")}) +
                              row(4, {number_cell("E4", "0"), text_cell("F4", "Second")});
    // There is no label cell here, so the label "Second" from the first sheet has to survive while
    // the description is replaced.
    const std::string second = row(3, {number_cell("E3", "0"), text_cell("G3", "Later desc")});
    const Json rows = read_rows({{"IO_Standard", first}, {"IO_Fieldbus_slave", second}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["label"], "Second");
    EXPECT_EQ(rows[0]["desc"], "Later desc");
    EXPECT_EQ(rows[0]["original"], "InputBit[0]");
}

TEST(ReaderRows, KeysSpreadOverSheetsTakeTheLastNonEmptyTexts) {
    // Bits 0 and 2 are in the first and the third sheet, bit 1 only in the second; the sheets
    // are read side by side, and the rows still come in key order with the later sheets' texts.
    const std::string first = row(3, {number_cell("E3", "0"), text_cell("F3", "A0"), text_cell("G3", "first")}) +
                              row(4, {number_cell("E4", "2"), text_cell("F4", "A2")});
    const std::string second = row(3, {number_cell("E3", "1"), text_cell("F3", "B1")}) +
                               row(4, {number_cell("E4", "2"), text_cell("G4", "B2 desc")});
    const std::string third = row(3, {number_cell("E3", "0"), text_cell("F3", "C0")}) +
                              row(4, {number_cell("E4", "2"), text_cell("F4", "C2")});
    // Bit 2 traced through the sheets: the first gives label A2, the second only the description
    // "B2 desc", and the third label C2 without a description. Label and description are replaced
    // separately, which leaves C2 with "B2 desc".
    EXPECT_EQ(
        summary(read_rows({{"IO_Standard", first}, {"IO_Fieldbus_slave", second}, {"IO_Fieldbus_master", third}})),
        (Summary{"InputBit[0]=C0|first", "InputBit[1]=B1|", "InputBit[2]=C2|B2 desc"}));
}

TEST(ReaderRows, OutputPairOfARowComesAfterItsInputPair) {
    // The same bit written as input in both pairs cannot happen, but two rows of one kind can:
    // rows 3 and 4 carry output address 9; the later row wins.
    const std::string rows =
        row(3, {number_cell("L3", "9"), text_cell("M3", "A")}) + row(4, {number_cell("L4", "9"), text_cell("M4", "B")});
    EXPECT_EQ(summary(read_rows({{"IO_Standard", rows}})), (Summary{"OutputBit[9]=B|"}));
}

// `cell` is the whole markup of E3, so a case can use a number, a text, a boolean or a cell with
// formatting alone.
struct AddressCase {
    const char* what;
    std::string cell;  // the E3 cell
    Summary expected;
};

class ReaderAddresses : public ::testing::TestWithParam<AddressCase> {};

// F3 always holds a label, so an empty result can only mean that E3 gave no address.
TEST_P(ReaderAddresses, CellNumberOfTheAddressColumn) {
    const auto& c = GetParam();
    EXPECT_EQ(summary(read_rows({{"IO_Standard", row(3, {c.cell, text_cell("F3", "L")})}})), c.expected) << c.cell;
}

// The address is the first run of digits in the cell's value, with numbers first written out
// without an exponent: 1E-7 starts with 0 and 1.2E3 becomes 1200, where the raw text would give 1
// for both. A run above 4294967295 drops the pair instead of wrapping round, and no later run is
// tried: "x99999999999 5" does not fall back to 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderAddresses,
    ::testing::Values(AddressCase{"beyond 32 bits", number_cell("E3", "4294967296"), {}},
                      AddressCase{"largest address", number_cell("E3", "4294967295"), {"InputBit[4294967295]=L|"}},
                      AddressCase{"fraction cut at the point", number_cell("E3", "1.5"), {"InputBit[1]=L|"}},
                      AddressCase{"minus sign skipped", number_cell("E3", "-3"), {"InputBit[3]=L|"}},
                      AddressCase{
                          "small number written without exponent", number_cell("E3", "1E-7"), {"InputBit[0]=L|"}},
                      AddressCase{"number in exponent form", number_cell("E3", "1.2E3"), {"InputBit[1200]=L|"}},
                      AddressCase{"first digit run of a text", text_cell("E3", "InW 12"), {"InputBit[12]=L|"}},
                      AddressCase{"digits before a letter", text_cell("E3", "12a3"), {"InputBit[12]=L|"}},
                      AddressCase{"text without digits", text_cell("E3", "Rob In"), {}},
                      AddressCase{"first digit run too large", text_cell("E3", "x99999999999 5"), {}},
                      AddressCase{"boolean cell", "<c r=\"E3\" t=\"b\"><v>1</v></c>", {}},
                      AddressCase{"formatting only", "<c r=\"E3\" s=\"4\"/>", {}}),
    kestrel::testing::NameFromWhat{});

TEST(ReaderRows, VariableBlocksFromRowThree) {
    const std::string rows =
        row(1, {number_cell("B1", "1"), text_cell("C1", "Title")}) +
        row(2, {number_cell("B2", "2"), text_cell("C2", "Heading")}) +
        row(3, {number_cell("B3", "0"), text_cell("C3", "Count"), text_cell("D3", "pieces"), number_cell("E3", "50"),
                text_cell("F3", "Fifty"), number_cell("I3", "0"), text_cell("J3", "Speed"), number_cell("L3", "150"),
                text_cell("N3", "remark only"), number_cell("P3", "200"), text_cell("Q3", "Pos"),
                number_cell("S3", "255"), text_cell("T3", "Last one")}) +
        row(4, {text_cell("B4", "B[No] "), text_cell("C4", "ignored"), number_cell("E4", "51")});
    EXPECT_EQ(summary(read_rows({{"B,R,D 변수", rows}})),
              (Summary{"BVar[0]=Count|pieces", "BVar[50]=Fifty|", "DVar[200]=Pos|", "DVar[255]=Last_one|",
                       "RVar[0]=Speed|", "RVar[150]=|remark only"}));
}

// Indexes compare as numbers, so 9 comes before 10 and 3000000000, which text order would reverse.
// Kinds compare byte by byte, which puts OutputBit before OutputByte because 'i' is less than 'y'.
TEST(ReaderRows, ResultIsInIdentifierByteOrderThenIndex) {
    const std::string io =
        row(3, {number_cell("E3", "3000000000"), text_cell("F3", "a"), number_cell("L3", "16"), text_cell("M3", "b")}) +
        row(4, {number_cell("E4", "10"), text_cell("F4", "c"), number_cell("L4", "0"), text_cell("M4", "d")}) +
        row(5, {number_cell("E5", "9"), text_cell("F5", "e"), number_cell("L5", "8"), text_cell("M5", "f")});
    const std::string vars = row(3, {number_cell("S3", "1"), text_cell("T3", "g"), number_cell("I3", "2"),
                                     text_cell("J3", "h"), number_cell("B3", "3"), text_cell("C3", "i")});
    // The merges turn output address 16 into word 16 / 16 = 1 and output address 8 into byte 8 / 8
    // = 1. The variable sheet comes first in the workbook, yet its RVar row ends up last, so sheet
    // order does not decide.
    const Json rows = read_rows({{"B,R,D", vars}, {"IO_Standard", io, {"M3:M18", "M5:M12"}}});
    EXPECT_EQ(summary(rows),
              (Summary{"BVar[3]=i|", "DVar[1]=g|", "InputBit[9]=e|", "InputBit[10]=c|", "InputBit[3000000000]=a|",
                       "OutputBit[0]=d|", "OutputByte[1]=f|", "OutputWord[1]=b|", "RVar[2]=h|"}));
}

TEST(ReaderRows, WorkbookWithoutLabelSheetsGivesAnEmptyArray) {
    // The cells would give a label on an I/O sheet, so the sheet's name alone leaves the result
    // empty.
    const Json rows = read_rows({{"Sheet1", row(3, {number_cell("E3", "0"), text_cell("F3", "x")})}});
    // A null Json also counts as empty, so the type is checked separately.
    EXPECT_TRUE(rows.is_array());
    EXPECT_TRUE(rows.empty());
}

}  // namespace
}  // namespace kestrel::workbook::testing
