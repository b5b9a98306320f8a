// The writer's placement rules on small hand-made columns: row checks, the double-word pattern,
// the pair walk, merged ranges, the memory sheet's input column and the variable blocks.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "test-support/case_name.h"
#include "workbook/detail/writer/double_word.h"
#include "workbook/detail/writer/plan.h"
#include "workbook/detail/writer/rows.h"

namespace kestrel::workbook::writer {
namespace {

// Rows 3 onwards hold consecutive addresses from `first`, as in the template sheets.
ColumnNumbers consecutive(std::uint32_t first, std::uint32_t count) {
    // The vector index is the sheet's row number, so slots 0 to 2 stay empty and the last address
    // sits at index 2 + count. For example, 128 addresses need 131 slots and end at row 130.
    ColumnNumbers column(3 + count);
    for (std::uint32_t i = 0; i < count; ++i) column[3 + i] = first + i;
    return column;
}

// The description is a Json and not a string, so a test can pass a number or an array to see how
// wrong types are treated.
Json row(std::string_view kind, std::uint32_t index, std::string label = "", Json desc = "") {
    return Json{{"kind", kind}, {"index", index}, {"label", label}, {"desc", desc}};
}

// This function returns a value, which rules out ASSERT macros. A failed check is therefore
// recorded with EXPECT, and empty groups are returned so that the calling test can run on. The
// text after EXPECT_TRUE is evaluated only on failure, so error() is not called on a good result.
LabelGroups groups_of(const Json& rows) {
    Result<LabelGroups> groups = check_rows(rows);
    EXPECT_TRUE(groups.ok()) << groups.error().text;
    return groups.ok() ? std::move(groups).value() : LabelGroups{};
}

// The text written at (row, column), or nullopt when the plan leaves the cell alone.
std::optional<std::string> written(const std::vector<CellWrite>& writes, std::uint32_t row, std::uint32_t column) {
    // The loop runs to the end on purpose: if a plan writes a cell more than once, the last write
    // is the one returned. An empty string means the cell is written as empty, which differs from
    // nullopt.
    std::optional<std::string> text;
    for (const CellWrite& w : writes) {
        if (w.row == row && w.column == column) text = w.text;
    }
    return text;
}

// The first write to the cell decides. A cell without any write also gives false, so a false
// result alone does not show that the cell was written.
bool wraps(const std::vector<CellWrite>& writes, std::uint32_t row, std::uint32_t column) {
    for (const CellWrite& w : writes) {
        if (w.row == row && w.column == column) return w.wrap;
    }
    return false;
}

// One-based column numbers: F and G take the label and description on the input side, M and N on
// the output side.
constexpr std::uint32_t F = 6, G = 7, M = 13, N = 14;

// ---- row checks ----

struct RowCheckCase {
    // Used unchanged as the test's name, so it may hold only letters, digits and underscores and
    // must differ between cases.
    const char* name;
    const char* rows;   // JSON
    const char* error;  // nullptr: passes
};

class RowChecks : public ::testing::TestWithParam<RowCheckCase> {};

TEST_P(RowChecks, GiveTheFirstFailingRowsText) {
    const RowCheckCase& c = GetParam();
    // The parsed JSON is a temporary that ends with this statement. The test therefore looks only
    // at the outcome and the error text, not at the grouped rows.
    Result<LabelGroups> groups = check_rows(Json::parse(c.rows));
    if (c.error == nullptr) {
        EXPECT_TRUE(groups.ok()) << groups.error().text;
    } else {
        // Stops the test here on an unexpected success, before error() is asked of a result that
        // holds none.
        ASSERT_FALSE(groups.ok());
        EXPECT_EQ(groups.error().text, c.error);
    }
}

// The cases fix the order of the checks. Rows are judged in array order, so a missing kind in the
// second row is reported before a duplicate completed by the third. An index must be written as an
// integer: 3.0 and 1e2 fail although their values are whole. 4294967295 is the largest that fits
// in 32 bits, and one more gets its own message. Duplicates need the same kind, compared with
// case, and the same index; the message shows the kind as escaped JSON text.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowChecks,
    ::testing::Values(RowCheckCase{"empty", "[]", nullptr},
                      RowCheckCase{"largest_index", R"([{"kind":"InputBit","index":4294967295}])", nullptr},
                      RowCheckCase{"unknown_kind_passes", R"([{"kind":"Nothing","index":1}])", nullptr},
                      RowCheckCase{"kind_missing", R"([{"index":1}])", "Invalid label type"},
                      RowCheckCase{"kind_not_string", R"([{"kind":7,"index":1}])", "Invalid label type"},
                      RowCheckCase{"row_not_object", R"([5])", "Invalid label type"},
                      RowCheckCase{"index_fraction", R"([{"kind":"InputBit","index":3.0}])", "Invalid label index"},
                      RowCheckCase{"index_exponent", R"([{"kind":"InputBit","index":1e2}])", "Invalid label index"},
                      RowCheckCase{"index_negative", R"([{"kind":"InputBit","index":-1}])", "Invalid label index"},
                      RowCheckCase{"index_string", R"([{"kind":"InputBit","index":"3"}])", "Invalid label index"},
                      RowCheckCase{"index_null", R"([{"kind":"InputBit","index":null}])", "Invalid label index"},
                      RowCheckCase{"index_missing", R"([{"kind":"InputBit"}])", "Invalid label index"},
                      RowCheckCase{"index_too_large", R"([{"kind":"InputBit","index":4294967296}])",
                                   "number too large to fit in target type"},
                      RowCheckCase{"duplicate", R"([{"kind":"OutputBit","index":5},{"kind":"OutputBit","index":5}])",
                                   "Duplicate \"OutputBit\"[5]"},
                      RowCheckCase{"duplicate_never_written_kind",
                                   R"([{"kind":"Ad","index":5},{"kind":"Ad","index":5}])", "Duplicate \"Ad\"[5]"},
                      RowCheckCase{"duplicate_kind_escaped", R"([{"kind":"A\"b","index":0},{"kind":"A\"b","index":0}])",
                                   "Duplicate \"A\\\"b\"[0]"},
                      RowCheckCase{"same_index_other_kind",
                                   R"([{"kind":"InputBit","index":5},{"kind":"OutputBit","index":5}])", nullptr},
                      RowCheckCase{"kinds_compared_exactly",
                                   R"([{"kind":"InputBit","index":5},{"kind":"inputbit","index":5}])", nullptr},
                      RowCheckCase{"earlier_row_decides", R"([{"kind":"InputBit","index":-1},{"index":2}])",
                                   "Invalid label index"},
                      RowCheckCase{"earlier_row_decides_over_duplicate",
                                   R"([{"kind":"InputBit","index":1},{"index":2},{"kind":"InputBit","index":1}])",
                                   "Invalid label type"}),
    [](const ::testing::TestParamInfo<RowCheckCase>& test) { return std::string(test.param.name); });

// A plain TEST may share the name RowChecks with the parameterized fixture, because those cases
// are registered under the prefix Cases/.
TEST(RowChecks, NonArrayIsMissingEntries) {
    Result<LabelGroups> groups = check_rows(Json::object());
    ASSERT_FALSE(groups.ok());
    EXPECT_EQ(groups.error().text, "Missing entries");
}

// Index 7 is added before index 2, yet the group begins with 2, so labels come out in index order
// and not in request order. A kind without rows gives nullptr instead of an empty group.
TEST(RowChecks, GroupsByKindAndIndex) {
    Json rows = Json::array({row("InputBit", 7, "a"), row("InputBit", 2, "b"), row("BVar", 7, "c")});
    LabelGroups groups = groups_of(rows);
    const LabelGroup* bits = groups.find("InputBit");
    ASSERT_NE(bits, nullptr);
    ASSERT_EQ(bits->size(), 2u);
    EXPECT_EQ(bits->begin()->first, 2u);
    EXPECT_EQ(text_member(*bits->at(7), "label"), "a");
    EXPECT_EQ(groups.find("OutputBit"), nullptr);
}

// A number, a null, a missing member and a value that is no object at all read as empty text, so
// callers can ask for a member without checking its type first.
TEST(TextMember, NonStringsReadAsEmpty) {
    Json r = {{"label", 5}, {"desc", nullptr}, {"x", "y"}};
    EXPECT_EQ(text_member(r, "label"), "");
    EXPECT_EQ(text_member(r, "desc"), "");
    EXPECT_EQ(text_member(r, "missing"), "");
    EXPECT_EQ(text_member(r, "x"), "y");
    EXPECT_EQ(text_member(Json("text"), "x"), "");
}

// ---- double-word pattern ----

struct DoubleWordCase {
    const char* what;
    const char* text;
    bool matches;
};

class DoubleWord : public ::testing::TestWithParam<DoubleWordCase> {};

TEST_P(DoubleWord, Matches) { EXPECT_EQ(mentions_double_word(GetParam().text), GetParam().matches) << GetParam().text; }

// The false cases mark the edges of the pattern. The digit must begin a word, so "12 words" and
// "a2 words" fail, and the last word must end there, so "2 wordsmith" and "32 bitten" fail. Joined
// spellings are not treated alike: "doubleword" and "32bit" match, while "twowords" does not. The
// plural is accepted in "2 words" but not in "dwords".
INSTANTIATE_TEST_SUITE_P(
    Texts, DoubleWord,
    ::testing::Values(
        DoubleWordCase{"digit and words in parentheses", "Speed (2 words)", true},
        DoubleWordCase{"hyphen", "2-word", true}, DoubleWordCase{"underscore", "2_words", true},
        DoubleWordCase{"spaced hyphen", "2 - word", true}, DoubleWordCase{"two in letters", "two words", true},
        DoubleWordCase{"upper case with two spaces", "TWO  WORD", true},
        DoubleWordCase{"double word", "double word", true}, DoubleWordCase{"double hyphen word", "Double-Word", true},
        DoubleWordCase{"double word joined", "doubleword", true}, DoubleWordCase{"dword in upper case", "DWORD", true},
        DoubleWordCase{"dword after a word", "value dword", true}, DoubleWordCase{"32 bit", "32 bit", true},
        DoubleWordCase{"32 bits hyphenated", "32-bits", true}, DoubleWordCase{"32bit joined", "32bit", true},
        DoubleWordCase{"Korean word after the digit", "2워드", true},
        DoubleWordCase{"Korean count word", "2개 워드", true},
        DoubleWordCase{"Korean count word with particle", "2개의 워드", true},
        DoubleWordCase{"Korean two in letters", "두 개의 워드", true},
        DoubleWordCase{"Korean double word", "더블 워드", true}, DoubleWordCase{"Korean dual word", "이중워드", true},
        DoubleWordCase{"Korean inside a sentence", "속도 2워드 값", true},
        // Unicode white space counts as white space.
        DoubleWordCase{"ideographic space", "two\u3000words", true}, DoubleWordCase{"empty text", "", false},
        DoubleWordCase{"no mention", "Speed", false}, DoubleWordCase{"words alone", "words", false},
        DoubleWordCase{"twelve words", "12 words", false}, DoubleWordCase{"digit inside a word", "a2 words", false},
        DoubleWordCase{"longer word", "2 wordsmith", false}, DoubleWordCase{"dwords plural", "dwords", false},
        DoubleWordCase{"132 bit", "132 bit", false}, DoubleWordCase{"bitten", "32 bitten", false},
        DoubleWordCase{"two words joined", "twowords", false}, DoubleWordCase{"Korean word alone", "워드", false},
        // Hangul letters are word characters, so there is no boundary between them and a digit.
        DoubleWordCase{"Hangul before the digit", "속도2 words", false},
        DoubleWordCase{"Hangul before dword", "속도dword", false},
        // Broken UTF-8 does not match and does not fail.
        DoubleWordCase{"broken UTF-8 before a match", "\xff\xfe 2 words", true},
        DoubleWordCase{"cut UTF-8 sequence", "\xc3", false}),
    kestrel::testing::NameFromWhat{});

// The pattern's white space is the reader's: a character between "2" and "words" makes a double
// word exactly when the reader would trim it. U+180E is the one that PCRE2 alone counts.
TEST(DoubleWordPattern, WhiteSpaceIsTheReadersWhiteSpace) {
    // Checked with a fixed result, because the loop below only compares two functions and would
    // still pass if both came to count this character.
    EXPECT_FALSE(mentions_double_word("2\u180ewords"));
    for (char32_t c = 1; c < 0x10000; ++c) {
        // Surrogates are not characters and have no valid UTF-8 form. Hyphen and underscore are
        // left out because they join "2" and "words" into a match without being white space.
        if ((c >= 0xD800 && c <= 0xDFFF) || c == '-' || c == '_') continue;
        std::string text = "2";
        utf8::append(text, c);
        text += "words";
        // ASSERT stops at the first mismatch, where EXPECT could report thousands. The unary plus
        // turns the char32_t into a plain integer, so the message shows its code in hexadecimal.
        ASSERT_EQ(mentions_double_word(text), utf8::is_white_space(c)) << "U+" << std::hex << +c;
    }
}

// ---- pair walk ----

// IO_Standard: rows 3..130 hold the addresses 0..127.
const ColumnNumbers kStandard = consecutive(0, 128);

// Word 1 starts at address 1 * 16 = 16, which stands in row 3 + 16 = 19. Two words take 32 rows,
// 19 to 50. Word 2 starts at address 32 in row 35, inside that block, so its label gets no cell.
TEST(PairWalk, DoubleWordSpansThirtyTwoRowsAndSkipsTheNextWord) {
    Json rows =
        Json::array({row("InputWord", 1, "Speed", "Speed (2 words)"), row("InputWord", 2, "Hidden", "not written")});
    PairPlan plan = plan_pair_walk(kStandard, kInputAddressColumn, "Input", groups_of(rows));
    EXPECT_EQ(written(plan.writes, 19, F), "Speed");
    EXPECT_EQ(written(plan.writes, 19, G), "Speed (2 words)");
    EXPECT_EQ(plan.writes.size(), 2u) << "the word at index 2 lies inside the block";
    ASSERT_EQ(plan.records.size(), 1u);
    EXPECT_EQ(plan.records[0].first_row, 19u);
    EXPECT_EQ(plan.records[0].last_row, 50u);
    EXPECT_TRUE(plan.records[0].merge);
    MergeChanges merges = plan_merge_changes({}, plan.records, kInputAddressColumn);
    EXPECT_EQ(merges.added, (std::vector<std::string>{"F19:F50", "G19:G50"}));
}

// The label says "2 words" but the description does not, so the block stays at 16 rows: 19 to 34.
TEST(PairWalk, OnlyTheDescriptionDecidesTheSpan) {
    Json rows = Json::array({row("InputWord", 1, "2 words", "Speed")});
    PairPlan plan = plan_pair_walk(kStandard, kInputAddressColumn, "Input", groups_of(rows));
    ASSERT_EQ(plan.records.size(), 1u);
    EXPECT_EQ(plan.records[0].last_row, 34u);
}

// Byte 2 starts at address 16 and takes the eight rows 19 to 26; bit 17 stands in row 20. A merged
// block would hide the bit, so nothing is merged. The byte's label and description become one line
// in the description of row 19 instead. That row's label cell is written empty, because no bit 16
// is given.
TEST(PairWalk, ByteSharingItsBlockWithABitBecomesADescriptionLine) {
    Json rows = Json::array({row("InputByte", 2, "Mode", "select"), row("InputBit", 17, "Run", "running")});
    PairPlan plan = plan_pair_walk(kStandard, kInputAddressColumn, "Input", groups_of(rows));
    ASSERT_EQ(plan.records.size(), 1u);
    EXPECT_EQ(plan.records[0].first_row, 19u);
    EXPECT_EQ(plan.records[0].last_row, 26u);
    EXPECT_FALSE(plan.records[0].merge);
    EXPECT_EQ(written(plan.writes, 19, F), "");
    EXPECT_EQ(written(plan.writes, 19, G), "Mode: select");
    EXPECT_EQ(written(plan.writes, 20, F), "Run");
    EXPECT_EQ(written(plan.writes, 20, G), "running");
    // In an unmerged block every description cell wraps, even an empty one, while the label cells
    // do not.
    for (std::uint32_t r = 19; r <= 26; ++r) {
        EXPECT_TRUE(wraps(plan.writes, r, G)) << r;
        EXPECT_FALSE(wraps(plan.writes, r, F)) << r;
    }
    EXPECT_EQ(written(plan.writes, 27, G), std::nullopt);
    EXPECT_TRUE(plan_merge_changes({}, plan.records, kInputAddressColumn).added.empty());
}

// Bytes 2 and 3 start at addresses 16 and 24, in rows 19 and 27, both within the word's rows 19 to
// 34. With no bit there the block is merged, and only the word's two cells are written.
TEST(PairWalk, WordHidesTheBytesInsideIt) {
    Json rows =
        Json::array({row("InputWord", 1, "W", "word"), row("InputByte", 2, "B2", "x"), row("InputByte", 3, "B3", "y")});
    PairPlan plan = plan_pair_walk(kStandard, kInputAddressColumn, "Input", groups_of(rows));
    EXPECT_EQ(written(plan.writes, 19, F), "W");
    EXPECT_EQ(written(plan.writes, 19, G), "word");
    EXPECT_EQ(plan.writes.size(), 2u);
    EXPECT_EQ(plan_merge_changes({}, plan.records, kInputAddressColumn).added,
              (std::vector<std::string>{"F19:F34", "G19:G34"}));
}

// The request lists the byte first and the word last, but the lines come out as bit, word, byte,
// so request order has no effect. The lines are joined with CR LF.
TEST(PairWalk, BitWordAndByteLinesInOrder) {
    Json rows = Json::array(
        {row("InputByte", 2, "B", "byte"), row("InputBit", 16, "Bit", "bit"), row("InputWord", 1, "W", "word")});
    PairPlan plan = plan_pair_walk(kStandard, kInputAddressColumn, "Input", groups_of(rows));
    EXPECT_EQ(written(plan.writes, 19, F), "Bit");
    EXPECT_EQ(written(plan.writes, 19, G), "bit\r\nW: word\r\nB: byte");
    // The whole word block is written, so its other rows come out empty and wrapped.
    EXPECT_EQ(written(plan.writes, 34, F), "");
    EXPECT_TRUE(wraps(plan.writes, 34, G));
    EXPECT_EQ(written(plan.writes, 35, F), std::nullopt);
}

// A line without a description is the label alone, with no colon. Here the word gives the line
// "W", which bit 16 already has as its description, so it is not added a second time.
TEST(PairWalk, LinesWithoutDescriptionAndRepeatedLines) {
    Json rows = Json::array({row("InputWord", 1, "W", ""), row("InputBit", 16, "", "W"), row("InputByte", 2, "", ""),
                             row("InputBit", 40, "x", Json(5))});
    PairPlan plan = plan_pair_walk(kStandard, kInputAddressColumn, "Input", groups_of(rows));
    // The word line "W" equals the bit's description; the byte's line is empty.
    EXPECT_EQ(written(plan.writes, 19, G), "W");
    // A description that is not a string is written as empty text.
    EXPECT_EQ(written(plan.writes, 43, G), "");
    EXPECT_EQ(written(plan.writes, 43, F), "x");
}

// Bit 20 stands in row 23 and keeps the 32-row block from being merged. The second word is then no
// longer hidden: its line goes to the row of its own address, 32, which is row 35.
TEST(PairWalk, DoubleWordBlockWithBitsCarriesTheSecondWordsLine) {
    Json rows =
        Json::array({row("InputWord", 1, "W1", "DWORD"), row("InputWord", 2, "W2", ""), row("InputBit", 20, "b", "")});
    PairPlan plan = plan_pair_walk(kStandard, kInputAddressColumn, "Input", groups_of(rows));
    ASSERT_EQ(plan.records.size(), 1u);
    EXPECT_EQ(plan.records[0].last_row, 50u);
    EXPECT_EQ(written(plan.writes, 19, G), "W1: DWORD");
    EXPECT_EQ(written(plan.writes, 35, G), "W2");
}

TEST(PairWalk, BlockStopsAtTheHighestRow) {
    // Word 7 starts at address 112 (row 115); 32 rows would reach row 146.
    Json rows = Json::array({row("InputWord", 7, "W", "2 words")});
    // The block is cut at row 130, the last row of the column. That leaves rows 115 to 130, the
    // same 16 rows a plain word would take.
    PairPlan plan = plan_pair_walk(kStandard, kInputAddressColumn, "Input", groups_of(rows));
    ASSERT_EQ(plan.records.size(), 1u);
    EXPECT_EQ(plan.records[0].first_row, 115u);
    EXPECT_EQ(plan.records[0].last_row, 130u);
}

// Two output bits with two cells each make the four writes. The input bit adds nothing, because a
// walk takes only the kinds of its own direction.
TEST(PairWalk, BitsOnTheirOwnRowsAndOutputColumns) {
    Json rows = Json::array(
        {row("OutputBit", 0, "A", "first"), row("OutputBit", 127, "Z", "last"), row("InputBit", 5, "in", "")});
    PairPlan plan = plan_pair_walk(kStandard, kOutputAddressColumn, "Output", groups_of(rows));
    EXPECT_EQ(written(plan.writes, 3, M), "A");
    EXPECT_EQ(written(plan.writes, 3, N), "first");
    EXPECT_EQ(written(plan.writes, 130, M), "Z");
    EXPECT_EQ(plan.writes.size(), 4u);
    ASSERT_EQ(plan.records.size(), 2u);
    EXPECT_FALSE(plan.records[0].merge);
    // A one-row record merges nothing but still clears old ranges on its row.
    EXPECT_TRUE(plan_merge_changes({}, plan.records, kOutputAddressColumn).added.empty());
}

TEST(PairWalk, RowsWithoutAddressAreSkipped) {
    ColumnNumbers column = consecutive(0, 16);
    // Row 10 is still one of the eight rows of byte 0 (rows 3 to 10). Bit 1 keeps the block
    // unmerged, so rows 3 to 9 are written one by one, and row 10 is left alone because it has no
    // address.
    column[10].reset();  // address 7 missing
    Json rows = Json::array({row("InputByte", 0, "B", "b"), row("InputBit", 1, "x", "")});
    PairPlan plan = plan_pair_walk(column, kInputAddressColumn, "Input", groups_of(rows));
    EXPECT_EQ(written(plan.writes, 9, F), "");
    EXPECT_EQ(written(plan.writes, 10, F), std::nullopt);
    EXPECT_EQ(written(plan.writes, 4, F), "x");
}

TEST(PairWalk, AddressesThatNoRowCarriesAreLeftOut) {
    Json rows = Json::array({row("InputBit", 2100, "far", "")});
    // The byte-numbered slave sheet ends at 2047; the word-numbered one at 2559.
    EXPECT_TRUE(plan_pair_walk(consecutive(512, 1536), kInputAddressColumn, "Input", groups_of(rows)).writes.empty());
    // With 2048 addresses from 512 on, address 2100 stands in row 3 + 2100 - 512 = 1591.
    PairPlan plan = plan_pair_walk(consecutive(512, 2048), kInputAddressColumn, "Input", groups_of(rows));
    EXPECT_EQ(written(plan.writes, 1591, F), "far");
}

// Word 268435455 starts at 268435455 * 16 = 4294967280, and its block runs to 4294967295. The
// address after it would be 4294967296, which does not fit in 32 bits; a wrapped end address would
// miss the bit. Finding that bit in the block is what keeps the record unmerged.
TEST(PairWalk, LargestAddressDoesNotOverflow) {
    ColumnNumbers column(5);
    column[3] = 4294967280u;  // a multiple of 16
    column[4] = 4294967295u;
    Json rows = Json::array({row("InputWord", 268435455u, "W", ""), row("InputBit", 4294967295u, "b", "")});
    PairPlan plan = plan_pair_walk(column, kInputAddressColumn, "Input", groups_of(rows));
    ASSERT_EQ(plan.records.size(), 1u);
    EXPECT_FALSE(plan.records[0].merge);
    EXPECT_EQ(written(plan.writes, 4, F), "b");
}

// What the walk did with the labels it gave no label cell: covered by a merged block or folded
// into the description of the bit row at their address, in walk order.

struct WalkAccountCase {
    const char* what;
    // Rows in request order, which need not be the walk order of the two lists below.
    std::vector<Json> rows;
    std::vector<std::string> held;       // "InputBit[16]", in walk order
    std::vector<std::string> displaced;  // "InputWord[1] folded InputBit[16]", in walk order
    // These defaults describe the input side of the standard sheet, so a case names them only when
    // it needs another column or direction. kStandard is defined earlier in the same source file
    // and is therefore initialized before the cases copy it.
    ColumnNumbers addresses = kStandard;
    std::uint32_t address_column = kInputAddressColumn;
    const char* direction = "Input";
};

// Dumping a numeric index gives bare digits, so the text matches the "InputBit[16]" form of the
// expected lists. The row is const, so both members must be present.
std::string key_text(const Json& row) { return std::string(row["kind"]) + "[" + row["index"].dump() + "]"; }

class WalkAccount : public ::testing::TestWithParam<WalkAccountCase> {};

TEST_P(WalkAccount, NamesTheCoveringBlockOrTheBitRow) {
    const WalkAccountCase& c = GetParam();
    // The plan's lists point at these rows and are read after the groups made in the call are
    // gone, so the rows need a variable that outlives the plan's use.
    const Json rows(c.rows);
    PairPlan plan = plan_pair_walk(c.addresses, c.address_column, c.direction, groups_of(rows));
    std::vector<std::string> held, displaced;
    for (const Json* row : plan.held) held.push_back(key_text(*row));
    for (const DisplacedLabel& label : plan.displaced) {
        const bool folded = label.reason == NotHeldReason::FoldedIntoBitRow;
        // A walk can report only these two reasons; without this check a different one would be
        // printed as "covered".
        EXPECT_TRUE(folded || label.reason == NotHeldReason::CoveredByDoubleWord);
        displaced.push_back(key_text(*label.row) + (folded ? " folded " : " covered ") + label.by_kind + "[" +
                            std::to_string(label.by_index) + "]");
    }
    EXPECT_EQ(held, c.held);
    EXPECT_EQ(displaced, c.displaced);
}

// Rows 3..10 hold the addresses 0..5, 8 and 9: address 8 lies in the eight rows of byte 0.
ColumnNumbers with_gap() {
    // The last two rows, which held addresses 6 and 7, now hold 8 and 9. A block is measured in
    // rows, so byte 0 still reaches down to row 10 and takes in addresses that are not its own.
    ColumnNumbers column = consecutive(0, 8);
    column[9] = 8;
    column[10] = 9;
    return column;
}

// A covered label names the block that hides it. A folded label names the bit row at its own first
// address, whether or not that bit has a label: byte 3 folds into InputBit[24] although only bits
// 16 and 30 are given. A fold counts even when its line is dropped as empty or repeated. A label
// whose address has no row, such as word 100 at address 1600, appears in neither list.
INSTANTIATE_TEST_SUITE_P(
    Cases, WalkAccount,
    ::testing::Values(
        WalkAccountCase{"double word covers the next word and the bytes in its rows",
                        {row("InputWord", 1, "W1", "Speed (2 words)"), row("InputWord", 2, "W2"),
                         row("InputByte", 4, "B4"), row("InputByte", 5, "B5"), row("InputWord", 3, "W3")},
                        {"InputWord[1]", "InputWord[3]"},
                        {"InputWord[2] covered InputWord[1]", "InputByte[4] covered InputWord[1]",
                         "InputByte[5] covered InputWord[1]"}},
        WalkAccountCase{"a plain word covers its bytes, the first at its own address",
                        {row("InputWord", 1, "W", "word"), row("InputByte", 2, "B2"), row("InputByte", 3, "B3")},
                        {"InputWord[1]"},
                        {"InputByte[2] covered InputWord[1]", "InputByte[3] covered InputWord[1]"}},
        WalkAccountCase{"bits fold the word and bytes at their addresses",
                        {row("InputWord", 1, "W", "w"), row("InputBit", 16, "b16"), row("InputByte", 2, "B2"),
                         row("InputByte", 3, "B3"), row("InputBit", 30, "b30")},
                        {"InputBit[16]", "InputBit[30]"},
                        {"InputWord[1] folded InputBit[16]", "InputByte[2] folded InputBit[16]",
                         "InputByte[3] folded InputBit[24]"}},
        WalkAccountCase{"dropped lines, empty or repeated, still fold",
                        {row("InputWord", 1, "", ""), row("InputBit", 17, "b", "x"), row("InputByte", 3, "", ""),
                         row("InputByte", 5, "x", ""), row("InputBit", 40, "c", "x")},
                        {"InputBit[17]", "InputBit[40]"},
                        {"InputWord[1] folded InputBit[16]", "InputByte[3] folded InputBit[24]",
                         "InputByte[5] folded InputBit[40]"}},
        WalkAccountCase{"a double word with bits folds the second word too",
                        {row("InputWord", 1, "W1", "DWORD"), row("InputWord", 2, "W2"), row("InputBit", 20, "b")},
                        {"InputBit[20]"},
                        {"InputWord[1] folded InputBit[16]", "InputWord[2] folded InputBit[32]"}},
        WalkAccountCase{"output kinds on the output columns",
                        {row("OutputByte", 2, "B", "b"), row("OutputBit", 17, "o"), row("OutputWord", 2, "W", "w"),
                         row("OutputByte", 5, "B5"), row("InputByte", 2, "in")},
                        {"OutputBit[17]", "OutputWord[2]"},
                        {"OutputByte[2] folded OutputBit[16]", "OutputByte[5] covered OutputWord[2]"},
                        kStandard,
                        kOutputAddressColumn,
                        "Output"},
        WalkAccountCase{"a bit whose address stands in a merged block's rows is covered",
                        {row("InputByte", 0, "B0"), row("InputBit", 8, "b8"), row("InputByte", 1, "B1")},
                        {"InputByte[0]"},
                        {"InputBit[8] covered InputByte[0]", "InputByte[1] covered InputByte[0]"},
                        with_gap()},
        WalkAccountCase{"labels without a row are neither held nor displaced",
                        {row("InputBit", 200, "far"), row("InputWord", 100, "W"), row("OutputBit", 3, "o")},
                        {},
                        {}}),
    kestrel::testing::NameFromWhat{});

// One line a break: CR LF, a lone CR and a lone LF each end a line.
TEST(LineHeights, LinesAndThePointsOfTheFirstRow) {
    // A break at the end starts one more, empty line, so "a\r\n" counts 2. In "\r\r\n\n" the
    // breaks are CR, CR LF and LF, which makes 4 lines.
    const std::pair<const char*, std::uint32_t> lines[] = {
        {"", 1}, {"one", 1}, {"a\r\nb", 2}, {"a\nb\rc", 3}, {"a\n\nb", 3}, {"a\r\n", 2}, {"\r\r\n\n", 4},
    };
    for (const auto& [text, count] : lines) EXPECT_EQ(line_count(text), count) << text;
    // A row has 18 points and several lines need 15 each: 27 lines give 405, while 28 would give
    // 420 and are held at 409. A merged block already offers 18 points a row, so 16 rows give 288.
    // Nineteen lines need 285 and change nothing; twenty need 300, and the first row takes the
    // missing 12, giving 30.
    const struct {
        std::uint32_t lines, span, points;
    } heights[] = {
        {1, 1, 18},
        {2, 1, 30},
        {3, 1, 45},
        {27, 1, 405},
        {28, 1, 409},
        {1000, 1, 409},
        // A merged cell's rows show its lines together; the first row takes what they lack.
        {19, 16, 18},
        {20, 16, 30},
        {10, 8, 24},
        {2, 2, 18},
        {3, 2, 27},
    };
    for (const auto& h : heights) {
        EXPECT_EQ(first_row_points(h.lines, h.span), h.points) << h.lines << " lines over " << h.span;
    }
}

// ---- merged ranges ----

TEST(MergeChanges, RemovesTouchedRangesInTheLabelOrDescriptionColumn) {
    const std::vector<std::string> ranges = {
        "A1:N1",    // row 1 is not touched
        "F3:F10",   // touched, label column
        "A3:A18",   // left of the pair
        "E5:F6",    // reaches into the label column, touched
        "G40:H41",  // not touched
        "H3:H4",    // right of the pair's description column
        "F:F",      // a whole column: stays
        "D3:E3",    // ends in the address column
        "C20:Z20",  // spans the pair, touched
    };
    // The records touch rows 3, 5 and 19 to 34. The first two merge nothing themselves, yet they
    // still clear the old ranges that cross their rows: F3:F10 through row 3 and E5:F6 through row
    // 5.
    std::vector<BlockRecord> records = {{3, 3, false}, {5, 5, false}, {19, 34, true}};
    MergeChanges changes = plan_merge_changes(ranges, records, kInputAddressColumn);
    // The removed entries are positions in the ranges list, counted from 0, and not references: 1
    // is F3:F10, 3 is E5:F6 and 8 is C20:Z20.
    EXPECT_EQ(changes.removed, (std::vector<std::size_t>{1, 3, 8}));
    EXPECT_EQ(changes.added, (std::vector<std::string>{"F19:F34", "G19:G34"}));
}

// F3:F18 covers the same rows as the record but lies in the input pair's column, so a walk over
// the output side must leave it in place. The two small ranges in M and N go, because the new
// merges would overlap them.
TEST(MergeChanges, OutputPairUsesItsOwnColumns) {
    std::vector<BlockRecord> records = {{3, 18, true}};
    MergeChanges changes = plan_merge_changes({"F3:F18", "M3:M4", "N10:N11"}, records, kOutputAddressColumn);
    EXPECT_EQ(changes.removed, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(changes.added, (std::vector<std::string>{"M3:M18", "N3:N18"}));
}

TEST(CoveredRows, MarksEveryRowOfRangesOverTheColumn) {
    // Each corner is given as column, then row: the first range is F19:F22, the second A1:N1 and
    // the third G3:G4. The second covers column 6 without starting in it, and the third lies
    // wholly beside it.
    std::vector<sheet::RangeRef> ranges = {{{6, 19}, {6, 22}}, {{1, 1}, {14, 1}}, {{7, 3}, {7, 4}}};
    std::vector<bool> covered = covered_rows(ranges, 6, 30);
    // The result is indexed by row number, so a highest row of 30 needs 31 slots, with slot 0
    // unused.
    ASSERT_EQ(covered.size(), 31u);
    EXPECT_TRUE(covered[1]);
    EXPECT_FALSE(covered[3]);
    EXPECT_TRUE(covered[19]);
    EXPECT_TRUE(covered[22]);
    EXPECT_FALSE(covered[23]);
}

// ---- memory sheet ----

TEST(InputColumnRepair, StoresTheColumnLAddressWhereTheReaderWouldSubstitute) {
    // Rows 3 to 8 hold 18000 to 18005, beside 12800 to 12805. Row 3 is then given its proper
    // address and row 6 an unrelated neighbour, so neither needs a write. That leaves rows 4, 5, 7
    // and 8: 18001 in row 4, for example, is replaced by 12801.
    ColumnNumbers e = consecutive(18000, 6);
    e[3] = 12800;
    ColumnNumbers l = consecutive(12800, 6);
    l[6] = 5;  // 18003 with 5 beside it is read as it is
    std::vector<NumberWrite> writes = plan_input_column_repair(e, l);
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0].row, 4u);
    // Column 5 is E, the input address column itself, so the repair overwrites the number in
    // place.
    EXPECT_EQ(writes[0].column, 5u);
    EXPECT_EQ(writes[0].value, 12801u);
    EXPECT_EQ(writes[1].row, 5u);
    EXPECT_EQ(writes[2].row, 7u);
    EXPECT_EQ(writes[3].value, 12805u);
}

// Each pair differs by the same 5200, so only the range can tell them apart. 18000 and 19024 lie
// just outside it, and 19023 in row 5 is the one that is rewritten.
TEST(InputColumnRepair, OnlyTheSubstitutionRange) {
    ColumnNumbers e(6), l(6);
    e[3] = 18000;
    l[3] = 12800;  // below the range
    e[4] = 19024;
    l[4] = 13824;  // above it
    e[5] = 19023;
    l[5] = 13823;  // its last value
    std::vector<NumberWrite> writes = plan_input_column_repair(e, l);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].row, 5u);
}

// ---- variable blocks ----

// The variable sheet: three pages of 50 data rows, two blocks of each kind side by side.
std::array<ColumnNumbers, 6> variable_numbers() {
    // Each kind has two neighbouring entries: kind * 2 for its left block and kind * 2 + 1 for its
    // right one.
    std::array<ColumnNumbers, 6> numbers;
    // 159 slots reach row 158, the last data row of the third page (109 + 49).
    for (ColumnNumbers& column : numbers) column.assign(159, std::nullopt);
    const std::uint32_t first_rows[3] = {3, 56, 109};
    for (std::uint32_t page = 0; page < 3; ++page) {
        for (std::uint32_t i = 0; i < 50; ++i) {
            // A page holds 100 numbers of each kind, 50 in each block. On the second page (page =
            // 1) row 56 carries 100 on the left and 150 on the right.
            const std::uint32_t first = page * 100 + i;
            const std::uint32_t second = first + 50;
            for (std::size_t kind = 0; kind < 3; ++kind) {
                numbers[kind * 2][first_rows[page] + i] = first;
                // Numbers end at 255. On the third page the right block starts at 250, so only its
                // first six rows, 109 to 114, carry a number and the rest stay empty.
                if (second <= 255) numbers[kind * 2 + 1][first_rows[page] + i] = second;
            }
        }
    }
    return numbers;
}

// The row follows from the page and the block. DVar 255 is the sixth number in the right block of
// the third page, so it lands in row 109 + 5 = 114. RVar 150 opens the right block of the second
// page in row 56.
TEST(VariableBlocks, LabelsLandBesideTheirNumbers) {
    Json rows = Json::array({row("BVar", 0, "Count", "pieces"), row("BVar", 50, "Half", ""),
                             row("RVar", 150, "R150", "r"), row("DVar", 255, "Last", "d"), row("DVar", 256, "none", ""),
                             row("InputBit", 0, "x", ""), row("RVar", 3, Json(7).dump(), Json::array())});
    std::vector<CellWrite> writes = plan_variable_blocks(variable_numbers(), groups_of(rows));
    EXPECT_EQ(written(writes, 3, 3), "Count");
    EXPECT_EQ(written(writes, 3, 4), "pieces");
    EXPECT_EQ(written(writes, 3, 6), "Half");
    EXPECT_EQ(written(writes, 3, 7), "");
    EXPECT_EQ(written(writes, 56, 13), "R150");
    EXPECT_EQ(written(writes, 56, 14), "r");
    EXPECT_EQ(written(writes, 114, 20), "Last");
    EXPECT_EQ(written(writes, 114, 21), "d");
    EXPECT_EQ(written(writes, 6, 11), "") << "a description that is not a string";
    // Five labels have a number on the sheet and get two cells each, empty descriptions included.
    // DVar 256 lies past the last number and InputBit is no variable kind, so neither adds a
    // write.
    EXPECT_EQ(writes.size(), 10u);
}

}  // namespace
}  // namespace kestrel::workbook::writer
