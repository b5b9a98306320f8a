/*
 * Pins down the helpers behind the check command: the name limit read from a format, the findings
 * on names and addresses, and the reduction to one row per address. Each test feeds small literal
 * inputs and compares whole results, so the order of findings and rows counts as well as their
 * content.
 */
#include "check.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kestrel::convert {
namespace {

TEST(NameLimit, IsTheFormatsLeadingNumber) {
    struct Case {
        const char* format;
        std::optional<std::size_t> limit;
    };
    // The last case has twenty digits and exceeds the largest 64-bit value, 18446744073709551615;
    // it must give no limit, not a wrapped number.
    for (const Case& c : {Case{"20_Word", 20}, Case{"64_Byte", 64}, Case{"64", 64}, Case{"8_x", 8}, Case{"Word", {}},
                          Case{"", {}}, Case{"_20", {}}, Case{"99999999999999999999_Word", {}}}) {
        EXPECT_EQ(name_limit(c.format), c.limit) << c.format;
    }
}

// As the page counts them: every row included, names over the limit in UTF-16 code units, the
// same non-empty name on two rows (case counts), and two rows at one address.
TEST(Findings, NameTheRowsTheControllerWouldNotTakeAsTheyAre) {
    // The row at index 4 holds ten surrogate pairs and an A: 21 code units but only 11 code
    // points, so counting characters would miss it. Index 3 has exactly 20 letters and is allowed.
    const Json rows = Json::parse(R"([
        {"kind":"InputBit","index":0,"label":"MOTOR_ON"},
        {"kind":"InputBit","index":1,"label":"motor_on"},
        {"kind":"OutputBit","index":0,"label":"MOTOR_ON"},
        {"kind":"InputBit","index":2,"label":"ABCDEFGHIJKLMNOPQRSTU"},
        {"kind":"InputBit","index":3,"label":"ABCDEFGHIJKLMNOPQRST"},
        {"kind":"InputBit","index":4,"label":"\uD83D\uDE00\uD83D\uDE00\uD83D\uDE00\uD83D\uDE00\uD83D\uDE00\uD83D\uDE00\uD83D\uDE00\uD83D\uDE00\uD83D\uDE00\uD83D\uDE00A"},
        {"kind":"InputBit","index":5,"label":""},
        {"kind":"InputBit","index":6,"label":""},
        {"kind":"DVar","index":3,"label":"a"},
        {"kind":"DVar","index":3,"label":"b"},
        {"kind":"InputBit","index":0,"label":"c"},
        {"kind":"DVar","index":3,"label":"d"}
    ])");
    // Grouped by check, and in row order within each group. A shared name is reported for each row
    // that has it, a shared address once with its row count.
    const std::vector<Finding> expected = {
        {"InputBit", "2", "tooLong", "21", "20"},       {"InputBit", "4", "tooLong", "21", "20"},
        {"InputBit", "0", "duplicateName", "MOTOR_ON"}, {"OutputBit", "0", "duplicateName", "MOTOR_ON"},
        {"InputBit", "0", "duplicateAddress", "2"},     {"DVar", "3", "duplicateAddress", "3"},
    };
    EXPECT_EQ(name_and_address_findings(rows, 20), expected);
    // Without a limit no name is too long.
    EXPECT_EQ(name_and_address_findings(rows, std::nullopt),
              std::vector<Finding>(expected.begin() + 2, expected.end()));
    EXPECT_TRUE(name_and_address_findings(Json::array(), 20).empty());
}

TEST(FirstRowOfEachAddress, KeepsTheFirstRowOfEveryKindAndIndex) {
    // InputBit 3 stays beside DVar 3, since kind and index together make the address. Rows without
    // a label pass through as they are.
    const Json rows = Json::parse(R"([{"kind":"DVar","index":3,"label":"a"},{"kind":"InputBit","index":3},
        {"kind":"DVar","index":3,"label":"b"},{"kind":"DVar","index":4}])");
    EXPECT_EQ(
        first_row_of_each_address(rows),
        Json::parse(
            R"([{"kind":"DVar","index":3,"label":"a"},{"kind":"InputBit","index":3},{"kind":"DVar","index":4}])"));
}

}  // namespace
}  // namespace kestrel::convert
