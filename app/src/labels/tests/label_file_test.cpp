/*
 * Checks the label file reader and writer against each other and against literal text. Small
 * helpers splice raw JSON fragments into label files, so malformed numbers and repeated names can
 * be written that a JSON library would not produce. Most inputs go through two readers:
 * parse_label_file works on bytes in memory and gives Json rows, while read_label_file_compact
 * needs a file on disk and gives blocks of text. The two must agree on the rows' compact JSON or
 * on the failure text. The writer is checked for its exact layout, its row order, and a round trip
 * through the reader.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include <nlohmann/json.hpp>

#include "json/reader.h"
#include "json/writer.h"
#include "labels/label_file.h"
#include "test-support/temp_folder.h"

namespace kestrel {
namespace {

// The index goes in as raw JSON text, not as a number, so a case can pass 3.0, -0 or a quoted "3".
// The extra text must bring its own leading comma; it lands after the five usual members, so a
// name repeated there is the later value and wins.
std::string entry(const std::string& index, const std::string& extra = "") {
    return R"({"nLabelId":0,"nIndex":)" + index + R"(,"sLabel":"L","sDescription":"D","sOriginalName":"O")" + extra +
           "}";
}

// Gives one member without the outer braces, so callers can join several groups with commas. The
// count stays 1 however many entries are passed, which does no harm: the reader ignores
// nNumberOfLabels, as it does nLabelId.
std::string group(const std::string& name, const std::string& entries) {
    return "\"" + name + R"(":{"nNumberOfLabels":1,"LabelsArray":[)" + entries + "]}";
}

// One input for both readers. The name becomes part of the test's name, so it must be unique
// within the suite and made of characters that GoogleTest accepts there.
struct ReadCase {
    std::string name;
    std::string bytes;
    std::string error;  // empty: the file reads
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in ReadCase's namespace.
// Printing the name alone keeps byte order marks and NUL bytes out of the test output.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// The compact text that read_label_file_compact gives for a file of these bytes, joined, or its
// failure text.
std::string compact_read(const std::string& bytes) {
    // A folder of its own: CTest runs the cases as processes side by side.
    testing::TempFolder folder("compact-read");
    const std::filesystem::path path = folder / "Labels.jsn";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read. Binary mode keeps line ends from being translated on Windows.
    std::ofstream(path, std::ios::binary) << bytes;
    Result<std::vector<std::string>> blocks = read_label_file_compact(path.string());
    if (!blocks) return blocks.error().text;
    std::string text;
    // A block may hold many rows, and the brackets and commas are already in the text, so plain
    // joining gives the whole array.
    for (const std::string& block : blocks.value()) text += block;
    return text;
}

// Folds success and failure into one string, the same way compact_read does, so a single
// comparison covers both outcomes.
std::string compact_or_error(const Result<Json>& rows) {
    return rows.ok() ? to_compact_json(rows.value()) : rows.error().text;
}

class LabelFileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(LabelFileRead, FailsWithItsText) {
    Result<Json> rows = parse_label_file(GetParam().bytes);
    if (GetParam().error.empty()) {
        // The streamed part is evaluated only when the check fails, so error() is not called on a
        // result that holds rows.
        EXPECT_TRUE(rows.ok()) << rows.error().text;
    } else {
        // An ASSERT, because the next line reads error(), which is there only if the read failed.
        ASSERT_FALSE(rows.ok());
        EXPECT_EQ(rows.error().text, GetParam().error);
    }
}

TEST_P(LabelFileRead, CompactReadGivesTheRowsTextOrTheSameFailure) {
    // Compares the readers with each other, not with the expected text; the test above ties the
    // in-memory one to that.
    EXPECT_EQ(compact_read(GetParam().bytes), compact_or_error(parse_label_file(GetParam().bytes)));
}

// Pairs of cases sit on either side of a limit: 18446744073709551615 fits the unsigned 64-bit
// index and one more does not; 127 nested arrays parse, and then fail only because the top value
// is no object, while 128 stop the parser. The Utf16 case passes its length of 6 because the NUL
// bytes would otherwise cut the string short.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabelFileRead,
    ::testing::Values(
        ReadCase{"EmptyObject", "{}", "Invalid Labels.jsn"}, ReadCase{"Array", "[]", "Invalid Labels.jsn"},
        ReadCase{"Null", "null", "Invalid Labels.jsn"},
        ReadCase{"WrongCaseGroup", R"({"inputBitLabels":{"LabelsArray":[]}})", "Invalid Labels.jsn"},
        ReadCase{"OnlyEmptyAd", R"({"AdLabels":{"LabelsArray":[]}})", ""},
        ReadCase{"GroupNotObject", R"({"AdLabels":5})", "Invalid LabelsArray"},
        ReadCase{"ArrayMissing", R"({"AdLabels":{"nNumberOfLabels":0}})", "Invalid LabelsArray"},
        ReadCase{"ArrayNotArray", R"({"AdLabels":{"LabelsArray":{}}})", "Invalid LabelsArray"},
        ReadCase{"IndexFraction", "{" + group("AdLabels", entry("3.0")) + "}", "Invalid nIndex"},
        ReadCase{"IndexExponent", "{" + group("AdLabels", entry("1e2")) + "}", "Invalid nIndex"},
        ReadCase{"IndexNegative", "{" + group("AdLabels", entry("-1")) + "}", "Invalid nIndex"},
        ReadCase{"IndexMinusZero", "{" + group("AdLabels", entry("-0")) + "}", "Invalid nIndex"},
        ReadCase{"IndexString", "{" + group("AdLabels", entry("\"3\"")) + "}", "Invalid nIndex"},
        ReadCase{"IndexTooLarge", "{" + group("AdLabels", entry("18446744073709551616")) + "}", "Invalid nIndex"},
        ReadCase{"IndexNull", "{" + group("AdLabels", entry("null")) + "}", "Invalid nIndex"},
        ReadCase{"EntryNotObject", "{" + group("AdLabels", "7") + "}", "Invalid nIndex"},
        ReadCase{"IndexZero", "{" + group("AdLabels", entry("0")) + "}", ""},
        ReadCase{"IndexMax", "{" + group("AdLabels", entry("18446744073709551615")) + "}", ""},
        // Kind order decides which fault is met first, not the order in the file.
        ReadCase{"FirstKindFirst", R"({"OutputBitLabels":{},)" + group("InputBitLabels", entry("-1")) + "}",
                 "Invalid nIndex"},
        ReadCase{"TwoByteOrderMarks", "\xEF\xBB\xBF\xEF\xBB\xBF{\"AdLabels\":{\"LabelsArray\":[]}}", ""},
        ReadCase{"MarkInsideIsText", "{\xEF\xBB\xBF}", "key must be a string at line 1 column 2"},
        ReadCase{"Utf16", std::string("\xFF\xFE{\0}\0", 6), "stream did not contain valid UTF-8"},
        ReadCase{"Empty", "", "EOF while parsing a value at line 1 column 0"},
        ReadCase{"TooDeep", std::string(128, '['), "recursion limit exceeded at line 1 column 128"},
        ReadCase{"DeepButValid", std::string(127, '[') + std::string(127, ']'), "Invalid Labels.jsn"}),
    [](const ::testing::TestParamInfo<ReadCase>& test) { return test.param.name; });

// DVar stands first in the file but comes out last, while the InputBit entries keep their file
// order, 4 before 2: the reader groups by kind and does not sort by index. A missing text member,
// or one that is a number, gives an empty text and not an error.
TEST(LabelFile, ReadsRowsInKindOrderWithFiveMembers) {
    std::string text = "{" + group("DVarLabels", entry("9")) + "," +
                       group("InputBitLabels", entry("4", R"(,"extra":1)") + "," + R"({"nIndex":2,"sLabel":7})") + "}";
    Result<Json> rows = parse_label_file(text);
    ASSERT_TRUE(rows.ok()) << rows.error().text;
    // The comparison is on text, so the order of the five members counts too.
    EXPECT_EQ(rows.value().dump(), R"([{"kind":"InputBit","index":4,"label":"L","desc":"D","original":"O"},)"
                                   R"({"kind":"InputBit","index":2,"label":"","desc":"","original":""},)"
                                   R"({"kind":"DVar","index":9,"label":"L","desc":"D","original":"O"}])");
}

// A name given twice counts with its later value, at every level the reader looks at; members
// the reader does not know, and groups' names below the top, change nothing.
TEST(LabelFile, LaterDuplicatesWinAndUnknownMembersAreSkipped) {
    // The expected compact JSON of one row; its defaults D and O match what entry() writes.
    // Nothing is escaped, so pass only plain texts.
    const auto row = [](const std::string& kind, int index, const std::string& label, const std::string& desc = "D",
                        const std::string& original = "O") {
        return R"({"kind":")" + kind + R"(","index":)" + std::to_string(index) + R"(,"label":")" + label +
               R"(","desc":")" + desc + R"(","original":")" + original + R"("})";
    };
    // A repeated name discards what the earlier one left behind, faults included: in [7] followed
    // by a good array, the second LabelsArray resets the invalid mark set by the 7. The name with
    // a leading space is a different, unknown name, since names are compared byte for byte.
    struct Case {
        const char* what;
        std::string bytes;
        std::string rows_or_error;
    } cases[] = {
        {"a group given twice: the later one",
         "{" + group("AdLabels", entry("1")) + "," + group("AdLabels", entry("2")) + "}",
         "[" + row("Ad", 2, "L") + "]"},
        {"a group then the same name with a number", "{" + group("AdLabels", entry("1")) + R"(,"AdLabels":5})",
         "Invalid LabelsArray"},
        {"a bad group then a good one", R"({"AdLabels":5,)" + group("AdLabels", entry("3")) + "}",
         "[" + row("Ad", 3, "L") + "]"},
        {"LabelsArray good then not an array", R"({"AdLabels":{"LabelsArray":[]," LabelsArray":1,"LabelsArray":{}}})",
         "Invalid LabelsArray"},
        {"LabelsArray with a bad entry, then a good one",
         R"({"AdLabels":{"LabelsArray":[7],"LabelsArray":[)" + entry("4") + "]}}", "[" + row("Ad", 4, "L") + "]"},
        {"nIndex text then digits", "{" + group("AdLabels", entry(R"("x")", R"(,"nIndex":5)")) + "}",
         "[" + row("Ad", 5, "L") + "]"},
        {"nIndex digits then an object", "{" + group("AdLabels", entry("5", R"(,"nIndex":{"a":1})")) + "}",
         "Invalid nIndex"},
        {"sLabel text then a number", "{" + group("AdLabels", entry("1", R"(,"sLabel":7)")) + "}",
         "[" + row("Ad", 1, "") + "]"},
        {"sDescription an object then text",
         "{" + group("AdLabels", entry("1", R"(,"sDescription":{"a":1},"sDescription":"E")")) + "}",
         "[" + row("Ad", 1, "L", "E") + "]"},
        {"sOriginalName a list", "{" + group("AdLabels", entry("1", R"(,"sOriginalName":["O"])")) + "}",
         "[" + row("Ad", 1, "L", "D", "") + "]"},
        {"a group's name nested below the top is no group",
         R"({"x":{"InputBitLabels":{"LabelsArray":[7]}},)" + group("AdLabels", entry("1")) + "}",
         "[" + row("Ad", 1, "L") + "]"},
        {"an entry's members nested in an unknown member are not its own",
         "{" + group("AdLabels", R"({"x":{"nIndex":1},"nIndex":2,"y":[{"sLabel":"no"}],"sLabel":"L"})") + "}",
         R"([{"kind":"Ad","index":2,"label":"L","desc":"","original":""}])"},
    };
    for (const Case& c : cases) {
        Result<Json> rows = parse_label_file(c.bytes);
        EXPECT_EQ(rows.ok() ? rows.value().dump() : rows.error().text, c.rows_or_error) << c.what;
        EXPECT_EQ(compact_read(c.bytes), c.rows_or_error) << c.what << ", read as compact text";
    }
}

// Rows enough for many blocks of text in several groups, with texts that need escapes, and
// groups that are empty or absent between them.
TEST(LabelFile, CompactReadOfALargeFileIsTheRowsCompactJson) {
    Json rows = Json::array();
    for (std::uint64_t i = 0; i < 6000; ++i) {
        // The kinds take turns, 2000 rows each, so the writer has to gather every group from rows
        // spread over the whole input.
        const LabelKind kind = i % 3 == 0 ? LabelKind::InputBit : i % 3 == 1 ? LabelKind::DVar : LabelKind::Ad;
        rows.push_back(make_row(kind_id(kind), i, "L\"" + std::to_string(i) + "\\\n\x01",
                                "설명 " + std::string(i % 40, 'd'), "O[" + std::to_string(i) + "]"));
    }
    const std::string text = label_file_text(rows);
    const std::string compact = compact_read(text);
    // Guards the test itself: text longer than three blocks of 65536 bytes means that the joins
    // between blocks are really exercised, including the comma dropped before the very first row
    // only.
    EXPECT_GT(compact.size(), std::size_t{3} << 16);
    EXPECT_EQ(compact, compact_or_error(parse_label_file(text)));
}

TEST(LabelFile, EmptyRowsWriteElevenEmptyGroups) {
    std::string text = label_file_text(Json::array());
    EXPECT_TRUE(
        text.starts_with("{\n  \"InputBitLabels\": {\n    \"nNumberOfLabels\": 0,\n"
                         "    \"LabelsArray\": []\n  },\n  \"InputByteLabels\": {\n"));
    EXPECT_TRUE(
        text.ends_with("  \"DVarLabels\": {\n    \"nNumberOfLabels\": 0,\n"
                       "    \"LabelsArray\": []\n  }\n}"));
    // One line break after the opening brace and four for each of the eleven groups: 1 + 11 * 4 =
    // 45. The closing brace has none after it.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 45);
}

// Four of the seven elements are Ad rows. The one without an index comes first, then the two with
// index 2 in their input order, which needs a stable sort, then 5. nLabelId is the position after
// sorting, and absent members are written as null.
TEST(LabelFile, WritesExactLayoutSortedByIndex) {
    Json rows = parse_json(R"([
        {"kind":"Ad","index":5,"label":"b","desc":"x\ny","original":"Ad[5]","selected":true},
        {"kind":"Ad","index":2,"label":"a","desc":"","original":""},
        {"kind":"Ad","label":"no index"},
        {"kind":"Ad","index":2,"label":"a2","desc":"","original":""},
        {"kind":"ad","index":1,"label":"wrong case"},
        {"kind":7,"index":1},
        "not a row"
    ])")
                    .value();
    std::string text = label_file_text(rows);
    const std::string ad_group =
        "  \"AdLabels\": {\n"
        "    \"nNumberOfLabels\": 4,\n"
        "    \"LabelsArray\": [\n"
        "      {\n"
        "        \"nLabelId\": 0,\n"
        "        \"nIndex\": null,\n"
        "        \"sLabel\": \"no index\",\n"
        "        \"sDescription\": null,\n"
        "        \"sOriginalName\": null\n"
        "      },\n"
        "      {\n"
        "        \"nLabelId\": 1,\n"
        "        \"nIndex\": 2,\n"
        "        \"sLabel\": \"a\",\n"
        "        \"sDescription\": \"\",\n"
        "        \"sOriginalName\": \"\"\n"
        "      },\n"
        "      {\n"
        "        \"nLabelId\": 2,\n"
        "        \"nIndex\": 2,\n"
        "        \"sLabel\": \"a2\",\n"
        "        \"sDescription\": \"\",\n"
        "        \"sOriginalName\": \"\"\n"
        "      },\n"
        "      {\n"
        "        \"nLabelId\": 3,\n"
        "        \"nIndex\": 5,\n"
        "        \"sLabel\": \"b\",\n"
        "        \"sDescription\": \"x\\ny\",\n"
        "        \"sOriginalName\": \"Ad[5]\"\n"
        "      }\n"
        "    ]\n"
        "  },\n";
    EXPECT_NE(text.find(ad_group), std::string::npos) << text;
    // A row whose kind is not an exact identifier is left out without an error, and it does not
    // count in nNumberOfLabels.
    EXPECT_EQ(text.find("wrong case"), std::string::npos);
    EXPECT_EQ(text.find("selected"), std::string::npos);
}

// The indexes 4294967296 and 18446744073709551615 would change if any step narrowed them to 32
// bits or passed them through a double. The texts cover a control character, quotes, a tab and
// non-ASCII letters.
TEST(LabelFile, WrittenFileReadsBackAndRewritesIdentically) {
    Json rows = parse_json(R"([
        {"kind":"DVar","index":255,"label":"d","desc":"\u0001\"q\"","original":"DVar[255]"},
        {"kind":"InputBit","index":18446744073709551615,"label":"가나다","desc":"","original":""},
        {"kind":"OutputWord","index":4294967296,"label":"w","desc":"tab\there","original":"o"}
    ])")
                    .value();
    std::string first = label_file_text(rows);
    Result<Json> back = parse_label_file(first);
    ASSERT_TRUE(back.ok()) << back.error().text;
    EXPECT_EQ(back.value().size(), 3u);
    EXPECT_EQ(back.value()[0]["kind"], "InputBit");
    // Compares the two texts rather than the rows, because reading returns the rows in kind order,
    // InputBit, OutputWord, DVar, and not in the order given above.
    EXPECT_EQ(label_file_text(back.value()), first);
}

}  // namespace
}  // namespace kestrel
