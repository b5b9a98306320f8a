/*
 * Checks the exact text of the warnings and of the tab-separated account against reports built by
 * hand. No save runs here: the label helper makes the entries, and whole strings are compared, so
 * wording, order and separators are all fixed by these tests.
 */
#include "report_lines.h"

#include <gtest/gtest.h>

namespace kestrel::convert {
namespace {

// Covers entries that have an index. An entry without one has to be written out as a braced
// NotHeldLabel, because the parameter here is a plain number.
NotHeldLabel label(std::string kind, std::uint64_t index, NotHeldReason reason, std::string by_kind = {},
                   std::uint64_t by_index = 0) {
    return {std::move(kind), index, reason, std::move(by_kind), by_index};
}

// The 20_Byte save of a large label file: every reason at once, each counted apart, the kinds of
// each in the account's order.
TEST(WarningLines, CountEachReasonOnALineOfItsOwn) {
    // InputWord appears under three reasons, to show that each warning tallies only its own. IVar
    // and Ivar differ in case alone and must stay two kinds.
    SaveReport report{{
        label("InputBit", 2048, NotHeldReason::NoRow),
        label("InputByte", 2, NotHeldReason::Folded, "InputBit", 16),
        label("InputWord", 2, NotHeldReason::Covered, "InputWord", 1),
        label("InputWord", 5, NotHeldReason::NoRow),
        label("InputWord", 9, NotHeldReason::Folded, "InputBit", 144),
        label("OutputWord", 4, NotHeldReason::Covered, "OutputWord", 3),
        label("Ad", 0, NotHeldReason::NoRow),
        label("IVar", 1, NotHeldReason::UnknownKind),
        label("IVar", 2, NotHeldReason::UnknownKind),
        label("IVar", 3, NotHeldReason::UnknownKind),
        label("Ivar", 3, NotHeldReason::UnknownKind),
    }};
    // The lines follow the fixed order of reasons, not that of the report, where a folded label
    // comes before the first covered one. Repeated kinds are named once: four unknown rows become
    // IVar (3 rows) and Ivar (1 row).
    EXPECT_EQ(warning_lines(report),
              (std::vector<std::string>{
                  "warning: 3 labels have no place in this template and were left out (InputBit, InputWord, Ad)",
                  "warning: 2 labels lie in a word's merged rows and were left out (InputWord, OutputWord)",
                  "warning: 2 labels are folded into bit rows' descriptions (InputByte, InputWord)",
                  "warning: rows of unknown kinds were left out: IVar (3 rows), Ivar (1 row)",
              }));
}

TEST(WarningLines, SayOneLabelInTheSingularAndNothingWhenAllIsKept) {
    struct Case {
        NotHeldReason reason;
        const char* line;
    };
    // For unknown kinds the sentence itself stays plural even for one label; only the count in
    // parentheses changes to row.
    const Case cases[] = {
        {NotHeldReason::NoRow, "warning: 1 label has no place in this template and was left out (InputWord)"},
        {NotHeldReason::Covered, "warning: 1 label lies in a word's merged rows and was left out (InputWord)"},
        {NotHeldReason::Folded, "warning: 1 label is folded into a bit row's description (InputWord)"},
        {NotHeldReason::UnknownKind, "warning: rows of unknown kinds were left out: InputWord (1 row)"},
    };
    for (const Case& c : cases) {
        // A second row is passed for every reason, even those that have none, and the expected
        // warnings never mention it.
        EXPECT_EQ(warning_lines(SaveReport{{label("InputWord", 2, c.reason, "InputWord", 1)}}),
                  std::vector<std::string>{c.line});
    }
    EXPECT_TRUE(warning_lines(SaveReport{}).empty());
}

// A kind from a hand-written request may hold anything; every warning stays one line.
TEST(WarningLines, ShowControlCharactersOfAKindEscaped) {
    // The expected backslashes are doubled in the source: the line holds a backslash and an n
    // where the kind held a line feed.
    EXPECT_EQ(warning_lines(SaveReport{{label("I\nVar\t\x1b", 1, NotHeldReason::UnknownKind)}}),
              std::vector<std::string>{"warning: rows of unknown kinds were left out: I\\nVar\\t\\x1b (1 row)"});
}

TEST(AccountLines, GiveOneTabSeparatedLinePerLabel) {
    // One entry for each reason, then two edge cases: a tab inside a kind, which must not look
    // like a separator, and an entry without an index.
    SaveReport report{{
        label("InputBit", 2048, NotHeldReason::NoRow),
        label("InputByte", 2, NotHeldReason::Folded, "InputBit", 16),
        label("InputWord", 2, NotHeldReason::Covered, "InputWord", 1),
        label("I\tVar", 7, NotHeldReason::UnknownKind),
        {"IVar", std::nullopt, NotHeldReason::UnknownKind, "", 0},
    }};
    // The last line has two tabs in a row, the empty index field between them. Only the folded and
    // covered lines go on to name a second row.
    EXPECT_EQ(account_lines(report),
              "InputBit\t2048\tnoRow\n"
              "InputByte\t2\tfolded\tInputBit\t16\n"
              "InputWord\t2\tcovered\tInputWord\t1\n"
              "I\\tVar\t7\tunknownKind\n"
              "IVar\t\tunknownKind\n");
    // An empty account gives no text at all, not even a line feed; check_file relies on this when
    // it takes empty output to mean no finding.
    EXPECT_EQ(account_lines(SaveReport{}), "");
}

}  // namespace
}  // namespace kestrel::convert
