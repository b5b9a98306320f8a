// Workbooks the writer saves read back as the same compact JSON text whether the rows are made
// or only their text: texts that need escaping, that are not UTF-8 (repaired as they are
// written), that are not plain ASCII words.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "json/writer.h"
#include "labels/label_model.h"
#include "test_workbooks.h"
#include "workbook/reader.h"
#include "workbook/writer.h"

namespace kestrel::workbook::testing {
namespace {

// Texts that the escaping and the word joining treat apart from plain words.
const std::vector<std::string> kOddTexts = {
    "plain",
    "two words",
    "quote \" inside",
    "back\\slash",
    "tab\there and\nline",
    std::string("control \x01\x1f chars"),
    "한글 라벨",
    "é and ü",
    std::string("invalid \xff\xfe utf-8"),
    std::string("cut short \xe2\x82"),
    "  blanks at the ends  ",
    "",
};

// Every slot of the word-numbered template that the floors benchmark fills, with the odd texts
// among the plain ones.
Json full_rows() {
    struct Range {
        std::uint32_t first, count;
    };
    constexpr Range kIoRanges[] = {{0, 128}, {512, 2048}, {6656, 2048}, {12800, 1024}};
    Json rows = Json::array();
    std::size_t n = 0;
    const auto text = [&n](const std::string& plain) {
        ++n;
        return n % 7 == 0 ? kOddTexts[n / 7 % kOddTexts.size()] : plain;
    };
    for (const char* direction : {"Input", "Output"}) {
        for (const Range& range : kIoRanges) {
            for (std::uint32_t a = range.first; a < range.first + range.count; ++a) {
                const std::string i = std::to_string(a);
                rows.push_back(make_row(std::string(direction) + "Bit", a,
                                        text(std::string(direction) + "_signal_" + i), text("Description of " + i),
                                        ""));
            }
        }
    }
    for (const char* kind : {"BVar", "RVar", "DVar"}) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            rows.push_back(make_row(kind, i, text(std::string(kind) + "_" + std::to_string(i)),
                                    text("Variable remark " + std::to_string(i)), ""));
        }
    }
    return rows;
}

struct SavedCase {
    std::string name;
    Json rows;
    std::string format;
};

void PrintTo(const SavedCase& c, std::ostream* out) { *out << c.name; }

class WriterReadBackText : public ::testing::TestWithParam<SavedCase> {};

TEST_P(WriterReadBackText, TextIsTheCompactTextOfTheRows) {
    auto saved = ::kestrel::workbook::workbook_bytes(GetParam().rows, GetParam().format);
    ASSERT_TRUE(saved.ok()) << saved.error().text;
    const auto bytes = as_bytes(saved.value());
    auto rows = read_workbook_bytes(bytes);
    auto text = read_workbook_bytes_text(bytes);
    ASSERT_TRUE(rows.ok()) << rows.error().text;
    ASSERT_TRUE(text.ok()) << text.error().text;
    EXPECT_EQ(text.value(), to_compact_json(rows.value()));
    EXPECT_EQ(rows.value().empty(), GetParam().rows.empty());
}

INSTANTIATE_TEST_SUITE_P(Saved, WriterReadBackText,
                         ::testing::Values(SavedCase{"full_word_numbered", full_rows(), "20_Word"},
                                           SavedCase{"full_byte_numbered", full_rows(), "64_Byte"},
                                           SavedCase{"no_rows", Json::array(), "20_Word"}),
                         [](const ::testing::TestParamInfo<SavedCase>& test) { return test.param.name; });

}  // namespace
}  // namespace kestrel::workbook::testing
