/*
 * Runs the open and save handlers against real files in a temporary folder, and checks report_of
 * by itself. Most save tests build a JSON request, save it to an opened OutFile, close that file
 * and only then judge the outcome or read the bytes back. Expected bytes come from workbook_bytes
 * and label_file_text, not from stored samples, so the tests pin routing, errors and accounting
 * while the layouts may change. Some reports start with a stale entry, to show that a save
 * replaces the report and does not add to it.
 */
#include <gtest/gtest.h>

#include "test-support/out_file.h"
#include "test-support/temp_folder.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "handlers/open_and_save.h"
#include "json/reader.h"
#include "labels/label_file.h"
#include "workbook/writer.h"

namespace kestrel {
namespace {

// GoogleTest builds a new fixture for each test, so dir_ is shared by the cases inside one test
// but not between tests.
class GeneratorTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& bytes) { return dir_.file(name, bytes); }

    // Runs the save handler into a fresh file and returns its text, or the error.
    Result<std::string> save(const std::string& request_text) {
        std::string path = (dir_ / "out").string();
        OutFile file = testing::open_for_writing(path);
        // The request text must be valid JSON, since value() is taken unchecked. The parsed
        // request is a temporary that lives until save_labels returns, long enough for the rows
        // pointer taken into it.
        Status saved = save_labels(file, parse_json(request_text).value());
        // Closed before the result is looked at, so the file is closed on failure too and is
        // complete when it is read back.
        testing::close_file(file);
        if (!saved) return saved.error();
        return testing::read_file(path);
    }

    testing::TempFolder dir_;
};

// One group with one entry, so a successful read gives exactly one row.
constexpr const char* kLabelFile = R"({"AdLabels":{"LabelsArray":[{"nIndex":1,"sLabel":"a"}]}})";

TEST_F(GeneratorTest, OpenChoosesTheReaderByExtension) {
    // Covers upper case, mixed case and a second dot: of "archive.old.jsn" only the part after the
    // last dot counts.
    for (const char* name : {"LABELS.JSN", "archive.old.jsn", "Labels.Jsn"}) {
        Result<Json> rows = open_labels(write(name, kLabelFile));
        ASSERT_TRUE(rows.ok()) << name << ": " << rows.error().text;
        EXPECT_EQ(rows.value().size(), 1u);
    }
    // These go to the workbook reader, which cannot read a JSON text.
    for (const char* name : {"labels.json", "Labels.jsn.bak", ".jsn", "noext"}) {
        // The bytes are the same valid label file as above, so the failure shows that the name
        // alone picks the reader. The extensions found are "json", "bak", none for ".jsn" (its
        // only dot comes first) and none for "noext".
        Result<Json> rows = open_labels(write(name, kLabelFile));
        ASSERT_FALSE(rows.ok()) << name;
        EXPECT_NE(rows.error().text.find("Error"), std::string::npos) << rows.error().text;
    }
}

TEST_F(GeneratorTest, SaveChecksRowsBeforeFormat) {
    struct Case {
        const char* request;
        const char* error;
    };
    // The first case has a bad `ext` and no rows, and must report the rows; in the second, rows is
    // present but is an object. The remaining cases have a valid empty array, so only `ext` can
    // fail: by letter case, a leading dot, an empty text, a number or its absence.
    for (const Case& c : {
             Case{R"({"ext":"xlsm"})", "Missing entries"},
             Case{R"({"ext":"jsn","rows":{}})", "Missing entries"},
             Case{R"({"ext":"xlsm","rows":[]})", "Unsupported format"},
             Case{R"({"ext":"XLSX","rows":[]})", "Unsupported format"},
             Case{R"({"ext":".jsn","rows":[]})", "Unsupported format"},
             Case{R"({"ext":"","rows":[]})", "Unsupported format"},
             Case{R"({"ext":1,"rows":[]})", "Unsupported format"},
             Case{R"({"rows":[]})", "Unsupported format"},
         }) {
        Result<std::string> out = save(c.request);
        ASSERT_FALSE(out.ok()) << c.request;
        EXPECT_EQ(out.error().text, c.error) << c.request;
    }
}

// A save of no rows writes what the writer writes for no rows, whichever template the format
// picks, and reports nothing left out.
TEST_F(GeneratorTest, SaveOfNoRowsWritesTheWritersWorkbook) {
    // The last two formats name no template. They are still strings, so target_of passes them on
    // without putting the default in their place.
    for (const char* format : {"20_Word", "20_Byte", "64_Word", "64_Byte", "neither", ""}) {
        const std::string request = std::string(R"({"ext":"xlsx","format":")") + format + R"(","rows":[]})";
        std::string path = (dir_ / "no-rows.xlsx").string();
        OutFile file = testing::open_for_writing(path);
        // Starts with one entry, so an empty report afterwards proves that the save cleared it.
        SaveReport report{{{"Ad", 7, NotHeldReason::NoRow, "", 0}}};
        Status saved = save_labels(file, parse_json(request).value(), &report);
        testing::close_file(file);
        ASSERT_TRUE(saved.ok()) << format << ": " << saved.error().text;
        EXPECT_TRUE(report.not_held.empty()) << format;
        // Where the build embedded its workbooks, this compares them with a fresh run of the
        // writer, so embedded bytes that no longer match the writer fail here. Where
        // no_rows_workbook gives nullopt, both sides come from the writer.
        Result<std::string> expected = workbook::workbook_bytes(Json::array(), format);
        ASSERT_TRUE(expected.ok());
        EXPECT_TRUE(testing::read_file(path) == expected.value()) << format;
    }
}

TEST_F(GeneratorTest, SaveJsnIgnoresFormat) {
    // The format is a number, which would be replaced by the default for a workbook; for "jsn"
    // target_of returns before it looks at the format at all.
    Result<std::string> out = save(R"({"op":"save","ext":"jsn","format":5,"rows":[]})");
    ASSERT_TRUE(out.ok()) << out.error().text;
    EXPECT_EQ(out.value(), label_file_text(Json::array()));
}

TEST_F(GeneratorTest, GeneratorInterfaceRunsTheSameHandlers) {
    auto generator = make_label_generator();
    Result<Json> rows = generator->open(write("Labels.jsn", kLabelFile));
    ASSERT_TRUE(rows.ok());
    // The label file above has no such text, so the reader itself must supply the member as an
    // empty string.
    EXPECT_EQ(rows.value()[0]["original"], "");
}

// The workbook has no place for analog labels, unknown kinds, addresses its template lacks, or
// labels inside a block that covers them; the save says how many and of which kinds.
TEST_F(GeneratorTest, WorkbookSaveReportsTheRowsItHadNoPlaceFor) {
    struct Case {
        const char* name;
        const char* format;
        const char* rows;
        // Counts labels, while kinds names each kind once: two lost bytes give 2 here but a single
        // "InputByte" below.
        std::uint64_t unplaced;
        std::vector<std::string> kinds;
    };
    // The overlaps follow from the addresses. Word 1 spans bytes 2 and 3, so both bytes are lost
    // beside it. A description with "(2 words)" makes word 1 take in word 2. Byte 2 starts at bit
    // 16, so with bit 17 in use it ends up as a line on a bit row. In the first case the request
    // order is Foo, Da, Ad but the expected kinds are Ad, Da, Foo: the report follows the writer's
    // order, not the request's.
    const Case cases[] = {
        {"analog and unknown kinds",
         "20_Word",
         R"([{"kind":"Foo","index":3},{"kind":"Da","index":1},{"kind":"InputBit","index":0,"label":"a"},{"kind":"Ad","index":0}])",
         3,
         {"Ad", "Da", "Foo"}},
        {"bits the byte template has no rows for",
         "64_Byte",
         R"([{"kind":"OutputBit","index":2048},{"kind":"InputBit","index":2100},{"kind":"InputBit","index":0}])",
         2,
         {"InputBit", "OutputBit"}},
        {"the same bits in the word template",
         "20_Word",
         R"([{"kind":"OutputBit","index":2048},{"kind":"InputBit","index":2100}])",
         0,
         {}},
        {"bytes inside a word block",
         "20_Word",
         R"([{"kind":"InputWord","index":1,"label":"w"},{"kind":"InputByte","index":2},{"kind":"InputByte","index":3}])",
         2,
         {"InputByte"}},
        {"a word inside a double word",
         "20_Word",
         R"j([{"kind":"InputWord","index":1,"desc":"Speed (2 words)"},{"kind":"InputWord","index":2}])j",
         1,
         {"InputWord"}},
        {"a byte among bits becomes a line of a bit row, not a label of its own",
         "20_Word",
         R"([{"kind":"InputByte","index":2,"label":"b"},{"kind":"InputBit","index":17}])",
         1,
         {"InputByte"}},
        {"variables beyond the sheet",
         "20_Word",
         R"([{"kind":"BVar","index":0},{"kind":"DVar","index":99999}])",
         1,
         {"DVar"}},
    };
    for (const Case& c : cases) {
        std::string path = (dir_ / "out.xlsx").string();
        OutFile file = testing::open_for_writing(path);
        // A braced list of pairs that each begin with a string becomes a JSON object, not an array
        // of arrays.
        Json request = {{"ext", "xlsx"}, {"format", c.format}, {"rows", Json::parse(c.rows)}};
        // If the save added to this entry instead of replacing it, the case that expects 0 would
        // count 1 and "stale" would show up among the kinds.
        SaveReport report{{{"stale", 99, NotHeldReason::NoRow, "", 0}}};
        Status saved = save_labels(file, request, &report);
        testing::close_file(file);
        ASSERT_TRUE(saved.ok()) << c.name << ": " << saved.error().text;
        EXPECT_EQ(report.unplaced(), c.unplaced) << c.name;
        EXPECT_EQ(report.unplaced_kinds(), c.kinds) << c.name;
    }
}

// The label file leaves out rows whose kind is a text naming none of the eleven kinds; the save
// keeps its bytes and accounts for each such row, by kind in byte order, then as the writer sorts.
TEST_F(GeneratorTest, LabelFileSaveAccountsForRowsOfUnknownKinds) {
    // Nine elements, of which six are reported. "Ad" is a known kind, the kind 5 is not a text,
    // and "not a row" is not an object, so those three are absent. "inputBit" is reported because
    // kinds are matched with their letter case.
    const Json rows = Json::parse(R"([{"kind":"Ad","index":1},{"kind":"IVar","index":3},{"kind":"IVar","index":"x"},
        {"kind":"Foo","index":2},{"kind":"IVar","index":1},{"kind":5,"index":1},"not a row",
        {"kind":"inputBit","index":0},{"kind":"IVar","index":-1}])");
    // Kinds sort by bytes, which puts "inputBit" after "IVar", as lower case follows upper case.
    // Within IVar, the indexes "x" and -1 are unusable and become nullopt ahead of 1 and 3.
    const SaveReport expected{{
        {"Foo", 2, NotHeldReason::UnknownKind, "", 0},
        {"IVar", std::nullopt, NotHeldReason::UnknownKind, "", 0},
        {"IVar", std::nullopt, NotHeldReason::UnknownKind, "", 0},
        {"IVar", 1, NotHeldReason::UnknownKind, "", 0},
        {"IVar", 3, NotHeldReason::UnknownKind, "", 0},
        {"inputBit", 0, NotHeldReason::UnknownKind, "", 0},
    }};
    std::string path = (dir_ / "out.jsn").string();
    OutFile file = testing::open_for_writing(path);
    auto generator = make_label_generator();
    const Json request = {{"ext", "jsn"}, {"rows", rows}};
    // Goes through the Generator interface, so that save_reporting's way of returning the report
    // is covered as well as the report itself.
    Result<SaveReport> report = generator->save_reporting(file, request);
    testing::close_file(file);
    ASSERT_TRUE(report.ok()) << report.error().text;
    EXPECT_TRUE(report.value() == expected);
    EXPECT_EQ(report.value().unplaced(), 6u);
    EXPECT_EQ(report.value().unplaced_kinds(), (std::vector<std::string>{"Foo", "IVar", "inputBit"}));
    // Asking for a report must not change the file: the bytes equal the text made from the same
    // rows, unknown kinds included.
    EXPECT_EQ(testing::read_file(path), label_file_text(rows));
    // The check is given the same request and must reach the same six entries without a file.
    Result<SaveReport> checked = generator->check(request);
    ASSERT_TRUE(checked.ok());
    EXPECT_TRUE(checked.value() == expected);
}

// The writer's account reaches the request protocol label for label, reason and covering or
// folding row included, in the writer's order.
TEST(SaveReportOf, CarriesEveryLabelOfTheWritersAccount) {
    workbook::SaveAccount account;
    // Holds each of the four reasons at least once. The entries are not sorted by kind or reason,
    // so a conversion that reordered them would fail the comparison below.
    account.not_held = {
        {"InputBit", 2100, workbook::NotHeldReason::NoRow, "", 0},
        {"InputByte", 2, workbook::NotHeldReason::FoldedIntoBitRow, "InputBit", 16},
        {"InputWord", 2, workbook::NotHeldReason::CoveredByDoubleWord, "InputWord", 1},
        {"Ad", 0, workbook::NotHeldReason::NoRow, "", 0},
        {"IVar", 7, workbook::NotHeldReason::UnknownKind, "", 0},
    };
    const SaveReport expected{{
        {"InputBit", 2100, NotHeldReason::NoRow, "", 0},
        {"InputByte", 2, NotHeldReason::Folded, "InputBit", 16},
        {"InputWord", 2, NotHeldReason::Covered, "InputWord", 1},
        {"Ad", 0, NotHeldReason::NoRow, "", 0},
        {"IVar", 7, NotHeldReason::UnknownKind, "", 0},
    }};
    const SaveReport report = report_of(account);
    EXPECT_TRUE(report == expected);
    // Folded and covered labels count like the rest, one for each entry.
    EXPECT_EQ(report.unplaced(), 5u);
    // The kinds come in order of first appearance in the report, not alphabetically: "Ad" stands
    // after "InputWord".
    EXPECT_EQ(report.unplaced_kinds(), (std::vector<std::string>{"InputBit", "InputByte", "InputWord", "Ad", "IVar"}));
}

// A check answers as the save of the same request would, failures included, and needs no file.
TEST_F(GeneratorTest, CheckGivesTheSavesAccountOrItsError) {
    struct Case {
        const char* request;
        const char* error;  // nullptr: succeeds
    };
    // The first request loses rows for several different reasons at once, and the second takes the
    // path for no rows. The two requests with a repeated InputBit 1 differ only in what the
    // formats accept: the label file takes the duplicate, the workbook refuses it. The last two
    // fail in target_of, before any writer runs.
    const Case cases[] = {
        {R"j({"ext":"xlsx","format":"20_Byte","rows":[{"kind":"OutputBit","index":2048},{"kind":"IVar","index":1},
            {"kind":"InputWord","index":1,"desc":"Speed (2 words)"},{"kind":"InputWord","index":2},
            {"kind":"InputByte","index":2},{"kind":"InputBit","index":17},{"kind":"Ad","index":0}]})j",
         nullptr},
        {R"({"ext":"xlsx","rows":[]})", nullptr},
        {R"({"ext":"jsn","rows":[{"kind":"IVar","index":1},{"kind":"InputBit","index":1},{"kind":"InputBit","index":1}]})",
         nullptr},
        {R"({"ext":"xlsx","rows":[{"kind":"InputBit","index":1},{"kind":"InputBit","index":1}]})",
         R"(Duplicate "InputBit"[1])"},
        {R"({"ext":"xlsx","rows":[{"kind":"InputBit","index":-1}]})", "Invalid label index"},
        {R"({"ext":"xlsm","rows":[]})", "Unsupported format"},
        {R"({"ext":"jsn"})", "Missing entries"},
    };
    for (const Case& c : cases) {
        const Json request = Json::parse(c.request);
        // Only the save needs this file; check_labels gets nothing but the request.
        std::string path = (dir_ / "out").string();
        OutFile file = testing::open_for_writing(path);
        SaveReport saved_report;
        Status saved = save_labels(file, request, &saved_report);
        testing::close_file(file);
        Result<SaveReport> checked = check_labels(request);
        if (c.error != nullptr) {
            ASSERT_FALSE(saved.ok()) << c.request;
            ASSERT_FALSE(checked.ok()) << c.request;
            // The text is pinned on the check first, then the save is held to the same text, so
            // the two cannot drift apart together unnoticed.
            EXPECT_EQ(checked.error().text, c.error) << c.request;
            EXPECT_EQ(checked.error().text, saved.error().text) << c.request;
            continue;
        }
        ASSERT_TRUE(saved.ok()) << c.request << ": " << saved.error().text;
        ASSERT_TRUE(checked.ok()) << c.request << ": " << checked.error().text;
        EXPECT_TRUE(checked.value() == saved_report) << c.request;
        // Each successful request that has rows includes at least one that is lost, so the report
        // is empty exactly when rows is. This keeps the comparison above from passing on two empty
        // reports.
        EXPECT_EQ(saved_report.not_held.empty(), request["rows"].size() == 0) << c.request;
    }
}

// A spreadsheet cell holds at most 32,767 characters (UTF-16 code units); a longer text is
// refused before anything is written, naming its row. Joined description lines count as one text.
TEST_F(GeneratorTest, WorkbookSaveRefusesTextsLongerThanACellHolds) {
    const std::string limit(32767, 'x');
    std::string astral;  // U+1F600 counts twice
    // 16,384 characters at two UTF-16 units each make 32,768, one over the limit. A count of code
    // points would let the text through, and a count of UTF-8 bytes would give 65,536.
    for (int i = 0; i < 16384; ++i) astral += "\xF0\x9F\x98\x80";
    struct Case {
        const char* name;
        Json rows;
        const char* error;  // nullptr: saves
    };
    // The joined case works because bit 16 is the first bit of word 1, so both descriptions go to
    // one cell: 20,000 and 20,000 characters, plus 4 that joining adds, make 40,004. Neither is
    // too long alone, and the error names the bit row that holds them. The last case shows that
    // the limit applies to written cells only: "Ad" has no place in a workbook, so its long text
    // is left out and not refused.
    const Case cases[] = {
        {"exactly the limit", Json::array({{{"kind", "InputBit"}, {"index", 0}, {"desc", limit}}}), nullptr},
        {"one more", Json::array({{{"kind", "InputBit"}, {"index", 3}, {"label", limit + "y"}}}),
         "The text of \"InputBit\"[3] has 32768 characters, more than the 32767 that a spreadsheet cell holds"},
        {"characters outside the BMP", Json::array({{{"kind", "RVar"}, {"index", 2}, {"desc", astral}}}),
         "The text of \"RVar\"[2] has 32768 characters, more than the 32767 that a spreadsheet cell holds"},
        {"joined lines",
         Json::array({{{"kind", "InputBit"}, {"index", 16}, {"desc", std::string(20000, 'a')}},
                      {{"kind", "InputWord"}, {"index", 1}, {"desc", std::string(20000, 'b')}}}),
         "The text of \"InputBit\"[16] has 40004 characters, more than the 32767 that a spreadsheet cell holds"},
        {"a row that is never written", Json::array({{{"kind", "Ad"}, {"index", 2}, {"desc", limit + "y"}}}), nullptr},
    };
    for (const Case& c : cases) {
        // No format is given, so these saves use the default template.
        Json request = {{"ext", "xlsx"}, {"rows", c.rows}};
        // save takes text, so the rows pass through dump and the JSON parser before they reach the
        // handler.
        Result<std::string> out = save(request.dump());
        if (c.error == nullptr) {
            EXPECT_TRUE(out.ok()) << c.name << ": " << out.error().text;
            continue;
        }
        ASSERT_FALSE(out.ok()) << c.name;
        EXPECT_EQ(out.error().text, c.error) << c.name;
    }
}

// Hundreds of cells at the cell limit make a sheet that deflates far beyond what the reader takes
// from an honest workbook; the save still reads back.
TEST_F(GeneratorTest, WorkbookOfLongTextsReadsBack) {
    Json rows = Json::array();
    const std::string desc(32767, 'a');
    // 700 descriptions of 32,767 characters come to about 23 million characters of one repeated
    // letter, which compress extremely well. The short label gives each row a second text beside
    // its description.
    for (int i = 0; i < 700; ++i) rows.push_back({{"kind", "InputBit"}, {"index", i}, {"label", "b"}, {"desc", desc}});
    std::string path = (dir_ / "long.xlsx").string();
    OutFile file = testing::open_for_writing(path);
    SaveReport report;
    Status saved = save_labels(file, Json{{"ext", "xlsx"}, {"rows", rows}}, &report);
    testing::close_file(file);
    ASSERT_TRUE(saved.ok()) << saved.error().text;
    Result<Json> back = open_labels(path);
    ASSERT_TRUE(back.ok()) << back.error().text;
    // Guards the access to row 255 below, and so must stop the test rather than only record a
    // failure.
    ASSERT_GT(back.value().size(), 256u);
    // The expected count is taken from the save's own report, so the test does not depend on how
    // many of the 700 bits the default template has rows for.
    EXPECT_EQ(back.value().size(), 700u - report.unplaced());
    // Compares the full description of a row well into the sheet, so a text cut short on the way
    // out or back would be noticed.
    EXPECT_EQ(back.value()[255]["desc"], desc);
}

}  // namespace
}  // namespace kestrel
