// The account of a workbook save against what the workbook really holds, and the heights of rows
// whose descriptions hold several lines.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "test-support/case_name.h"
#include "workbook/detail/package/zip_read.h"
#include "workbook/detail/reader/load_sheets.h"
#include "workbook/reader.h"
#include "workbook/writer.h"

namespace kestrel::workbook {
namespace {

Json row(std::string_view kind, std::uint32_t index, std::string label, std::string desc = "") {
    return Json{{"kind", kind}, {"index", index}, {"label", label}, {"desc", desc}};
}

std::span<const std::uint8_t> as_span(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

struct Saved {
    std::string bytes;
    SaveAccount account;
};

Saved save(const Json& rows, std::string_view format) {
    Saved saved;
    Result<std::string> bytes = workbook_bytes(rows, format, &saved.account);
    EXPECT_TRUE(bytes.ok()) << (bytes.ok() ? "" : bytes.error().text);
    if (bytes) saved.bytes = std::move(bytes).value();
    return saved;
}

const char* reason_text(NotHeldReason reason) {
    switch (reason) {
        case NotHeldReason::NoRow:
            return "no row";
        case NotHeldReason::CoveredByDoubleWord:
            return "covered";
        case NotHeldReason::FoldedIntoBitRow:
            return "folded";
        case NotHeldReason::UnknownKind:
            return "unknown kind";
    }
    return "?";
}

// "InputWord[2] covered InputWord[1]", "Ad[1] no row"
std::vector<std::string> account_lines(const SaveAccount& account) {
    std::vector<std::string> lines;
    for (const NotHeldLabel& label : account.not_held) {
        std::string line = label.kind + "[" + std::to_string(label.index) + "] " + reason_text(label.reason);
        if (!label.by_kind.empty()) line += " " + label.by_kind + "[" + std::to_string(label.by_index) + "]";
        if (label.by_kind.empty() && label.by_index != 0) line += " by index without kind";
        lines.push_back(line);
    }
    return lines;
}

struct AccountCase {
    const char* what;
    std::vector<Json> rows;
    const char* format;
    std::vector<std::string> account;
};

class SaveAccountOfRows : public ::testing::TestWithParam<AccountCase> {};

TEST_P(SaveAccountOfRows, ListsEveryLabelWithoutACellOfItsOwn) {
    const AccountCase& c = GetParam();
    EXPECT_EQ(account_lines(save(Json(c.rows), c.format).account), c.account);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveAccountOfRows,
    ::testing::Values(
        AccountCase{"everything held",
                    {row("InputBit", 0, "a"), row("InputWord", 1, "w"), row("OutputByte", 833, "o"),
                     row("BVar", 0, "v"), row("InputBit", 12801, "mem")},
                    "20_Word",
                    {}},
        AccountCase{"a double word covers the next word and its bytes, a word its bytes",
                    {row("InputWord", 1, "W1", "Speed (2 words)"), row("InputWord", 2, "W2"), row("InputByte", 5, "B5"),
                     row("OutputWord", 416, "O", "o"), row("OutputByte", 833, "OB")},
                    "20_Word",
                    {"InputByte[5] covered InputWord[1]", "InputWord[2] covered InputWord[1]",
                     "OutputByte[833] covered OutputWord[416]"}},
        AccountCase{
            "words and bytes with bits in their rows fold into the bit rows at their addresses",
            {row("InputWord", 1, "W", "word"), row("InputBit", 16, "Bit", "bit"), row("InputByte", 2, "B", "byte"),
             row("InputByte", 3, "B3"), row("InputByte", 5, "B5", "select"), row("InputBit", 41, "Run")},
            "20_Byte",
            {"InputByte[2] folded InputBit[16]", "InputByte[3] folded InputBit[24]", "InputByte[5] folded InputBit[40]",
             "InputWord[1] folded InputBit[16]"}},
        AccountCase{"a fold whose line is dropped still counts",
                    {row("OutputWord", 1, "", ""), row("OutputBit", 24, "b", "same"), row("OutputByte", 3, "same")},
                    "20_Word",
                    {"OutputByte[3] folded OutputBit[24]", "OutputWord[1] folded OutputBit[16]"}},
        AccountCase{"no row in the template, unknown kinds last in byte order",
                    {row("IVar", 3, "typo"), row("inputbit", 5, "case"), row("Da", 1, "a"), row("DVar", 256, "d"),
                     row("InputBit", 128, "gap"), row("Ad", 1, "a"), row("OutputWord", 9000, "far"),
                     row("InputBit", 2100, "slave"), row("BVar", 255, "ok")},
                    "20_Byte",
                    {"InputBit[128] no row", "InputBit[2100] no row", "OutputWord[9000] no row", "Ad[1] no row",
                     "Da[1] no row", "DVar[256] no row", "IVar[3] unknown kind", "inputbit[5] unknown kind"}},
        AccountCase{"the word-numbered template has rows for bits 2048 to 2559",
                    {row("InputBit", 2100, "slave"), row("InputWord", 130, "w"), row("InputByte", 319, "y")},
                    "64_Word",
                    {}}),
    kestrel::testing::NameFromWhat{});

// A request like a real label file of a byte-numbered controller: words with and without double
// words, over bits and alone, bytes, bits 2048 to 2559 (rows only in the word-numbered
// template), labels beyond every sheet, variables, analog labels and kinds no one knows.
Json mixed_request() {
    Json rows = Json::array();
    auto add = [&](std::string_view kind, std::uint32_t index) {
        rows.push_back(
            row(kind, index, std::string(kind) + "_" + std::to_string(index), "remark " + std::to_string(index)));
    };
    auto add_desc = [&](std::string_view kind, std::uint32_t index, std::string desc) {
        rows.push_back(row(kind, index, std::string(kind) + "_" + std::to_string(index), std::move(desc)));
    };
    for (const std::string direction : {"Input", "Output"}) {
        const std::string bit = direction + "Bit", byte = direction + "Byte", word = direction + "Word";
        // The standard sheet: bits under word 0, a byte beside bits, a word alone over its bytes.
        for (std::uint32_t a = 0; a < 16; a += 3) add(bit, a);
        add(word, 0);
        add(byte, 1);
        add(byte, 2);
        add(bit, 19);
        add(word, 3);
        add(byte, 6);
        add(byte, 7);
        // The slave sheet: double words alone and over bits, each hiding or folding the next word.
        add_desc(word, 33, "Speed 2 words");
        add(word, 34);
        add(byte, 69);
        add_desc(word, 40, "position DWORD");
        add(word, 41);
        add(bit, 660);
        add(byte, 83);
        add(word, 50);
        add(byte, 101);
        // Bits, bytes and words in 2048 to 2559.
        for (std::uint32_t a = 2048; a < 2560; a += 5) add(bit, a);
        add(word, 130);
        add(byte, 300);
        add_desc(word, 155, "32 bit counter");
        add(word, 156);
        add(byte, 319);
        // The master sheet and the memory sheet, with its mirrored input numbers.
        add(word, 420);
        add(bit, 6721);
        add(byte, 841);
        add(bit, 12801);
        add(word, 801);
        add(byte, 1602);
        // Between and beyond the sheets.
        add(bit, 200);
        add(byte, 30);
        add(word, 20);
        add(word, 5000);
        add(byte, 4294967295u);
    }
    for (const char* kind : {"BVar", "RVar", "DVar"}) {
        for (std::uint32_t n : {0u, 32u, 49u, 50u, 255u, 256u, 1000u}) add(kind, n);
    }
    add("Ad", 0);
    add("Da", 7);
    add("IVar", 3);
    add("outputbit", 1);
    return rows;
}

// The account says exactly which labels do not come back from the written workbook with their
// kind, index and name.
TEST(SaveAccountRoundTrip, ListsWhatReadingTheWorkbookDoesNotGiveBack) {
    const Json rows = mixed_request();
    for (const char* format : {"20_Word", "20_Byte", "64_Word", "64_Byte"}) {
        SCOPED_TRACE(format);
        const Saved saved = save(rows, format);
        Result<Json> back = read_workbook_bytes(as_span(saved.bytes));
        ASSERT_TRUE(back.ok()) << back.error().text;
        using Key = std::pair<std::string, std::uint32_t>;
        const auto key = [](const Json& r) {
            return Key{r["kind"].get<std::string>(), r["index"].get<std::uint32_t>()};
        };
        std::map<Key, std::string> names;
        for (const Json& r : back.value()) names[key(r)] = r["label"].get<std::string>();

        std::set<Key> lost, listed;
        std::map<std::string, std::size_t> reasons;
        for (const Json& r : rows) {
            auto it = names.find(key(r));
            if (it == names.end() || it->second != r["label"].get<std::string>()) lost.insert(key(r));
        }
        for (const NotHeldLabel& label : saved.account.not_held) {
            EXPECT_TRUE(listed.insert({label.kind, label.index}).second) << label.kind << "[" << label.index << "]";
            ++reasons[reason_text(label.reason)];
        }
        EXPECT_EQ(listed, lost);
        for (const char* reason : {"no row", "covered", "folded", "unknown kind"}) EXPECT_GT(reasons[reason], 0u);
    }
}

// The heights of the written rows of one sheet, by row number.
std::map<std::uint32_t, std::string> row_heights(const std::string& bytes, const std::string& sheet_name) {
    std::map<std::uint32_t, std::string> heights;
    Result<package::Package> package = package::load_package_bytes(as_span(bytes));
    EXPECT_TRUE(package.ok());
    if (!package) return heights;
    Result<std::vector<reader::LoadedSheet>> sheets = reader::load_sheets(package.value());
    EXPECT_TRUE(sheets.ok());
    if (!sheets) return heights;
    std::string part;
    for (const reader::LoadedSheet& sheet : sheets.value()) {
        if (sheet.entry.name == sheet_name) part = sheet.entry.part;
    }
    pugi::xml_document sheet;
    sheet.load_string(package.value().read_part(part).value().c_str());
    for (pugi::xml_node r : sheet.document_element().child("sheetData").children("row")) {
        if (r.attribute("r").as_uint() >= 3) {
            EXPECT_STREQ(r.attribute("customHeight").value(), "1");
        }
        heights[r.attribute("r").as_uint()] = r.attribute("ht").value();
    }
    return heights;
}

std::string lines(int count) {
    std::string text = "line 1";
    for (int i = 2; i <= count; ++i) text += "\r\nline " + std::to_string(i);
    return text;
}

TEST(RowHeights, DescriptionsOfSeveralLinesShowEveryLine) {
    const Json rows = Json::array({
        // Row 19: the bit's description and the word's and the byte's lines.
        row("InputWord", 1, "W", "word"),
        row("InputBit", 16, "Bit", "bit"),
        row("InputByte", 2, "B", "byte"),
        // Row 27: two lines; row 3: three lines beside two on the output side.
        row("InputByte", 3, "B3", "b3"),
        row("InputBit", 24, "b24", "d"),
        row("InputBit", 0, "in", "a\nb\rc"),
        row("OutputBit", 0, "out", "a\r\nb"),
        // A merged word block (rows 51 to 66) shows three lines as it is; a merged byte block (rows
        // 75 to 82, 144 points) needs 36 points more for twelve lines.
        row("InputWord", 3, "W3", lines(3)),
        row("InputByte", 9, "B9", lines(12)),
        // Row 103: never taller than a spreadsheet program accepts.
        row("InputBit", 100, "many", lines(60)),
        row("InputBit", 101, "one", "single line"),
        row("BVar", 0, "v", lines(3)),
    });
    const Saved saved = save(rows, "20_Word");
    const std::map<std::uint32_t, std::string> standard = row_heights(saved.bytes, "IO_Standard");
    const std::map<std::uint32_t, std::string> expected = {{3, "45"}, {19, "45"}, {27, "30"}, {75, "54"}, {103, "409"}};
    for (std::uint32_t r = 3; r <= 130; ++r) {
        auto it = expected.find(r);
        EXPECT_EQ(standard.at(r), it == expected.end() ? "18" : it->second) << "row " << r;
    }
    const std::map<std::uint32_t, std::string> variables = row_heights(saved.bytes, "B,R,D 변수");
    EXPECT_EQ(variables.at(3), "45");
    EXPECT_EQ(variables.at(4), "18");
}

// Every row keeps the template's height when no description holds more than one line.
TEST(RowHeights, SingleLinesKeepEveryRowAtTheTemplatesHeight) {
    const Json rows = Json::array({row("InputWord", 1, "W", "word"), row("InputBit", 17, "b", "bit"),
                                   row("OutputByte", 3, "B", "byte"), row("BVar", 0, "v", "text")});
    const Saved saved = save(rows, "20_Byte");
    for (const char* sheet : {"IO_Standard", "B,R,D 변수"}) {
        for (const auto& [r, height] : row_heights(saved.bytes, sheet)) {
            if (r >= 3) {
                EXPECT_EQ(height, "18") << sheet << " row " << r;
            }
        }
    }
}

}  // namespace
}  // namespace kestrel::workbook
