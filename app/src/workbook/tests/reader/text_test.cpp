// The rows' compact JSON text, made without the rows: byte for byte the compact writer's layout
// of the rows that the same workbook gives, and the same failure when it gives none. Workbooks
// that the writer saves are compared with the writer's tests.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>
#include <vector>

#include "json/writer.h"
#include "templates/templates.h"
#include "test_workbooks.h"
#include "workbook/reader.h"

namespace kestrel::workbook::testing {
namespace {

std::string template_bytes(TemplateKind kind) {
    const auto bytes = template_workbook(kind);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The odd texts that a sheet's XML can hold as they are; control characters come in escaped.
const std::vector<std::string> kSheetTexts = {
    "plain",
    "two words",
    "quote \" inside",
    "back\\slash",
    "tab\there and\nline",
    "_x0001_ and _x001F_",
    "한글 라벨",
    "é and ü",
    "  blanks at the ends  ",
    "",
};

// Cells with the odd texts, inline and shared, over sheets that share keys, so that a row's text
// is also made from several sheets' labels.
std::string sheets_sharing_keys(bool large) {
    const std::string padding = large ? std::string(700u << 10, ' ') : std::string();
    std::vector<TestSheet> sheets;
    for (std::size_t s = 0; s < 3; ++s) {
        std::string rows;
        for (std::size_t t = 0; t < kSheetTexts.size(); ++t) {
            const std::uint32_t r = static_cast<std::uint32_t>(t + 3);
            const std::string at = std::to_string(r);
            const std::string label = (t + s) % 3 == 0 ? "" : kSheetTexts[(t + s) % kSheetTexts.size()];
            const std::string desc = (t + s) % 2 == 0 ? "" : kSheetTexts[t];
            rows += row(r, {number_cell("E" + at, std::to_string(t % 5)), text_cell("F" + at, label),
                            text_cell("G" + at, desc), number_cell("L" + at, std::to_string(t + s)),
                            "<c r=\"M" + at + "\" t=\"s\"><v>" + std::to_string(t % 2) + "</v></c>"});
            if (t == 5) rows += padding;
        }
        sheets.push_back(
            {s == 1 ? "IO_Fieldbus_slave" : "IO_Standard " + std::to_string(s), rows, {"F5:F6", "M8:M20"}});
    }
    sheets.push_back(
        {"B,R,D", row(3, {number_cell("B3", "7"), text_cell("C3", "var \"quoted\""), text_cell("D3", "back\\slash"),
                          number_cell("I3", "0"), text_cell("J3", "한글")})});
    return workbook_bytes(sheets,
                          {"<t>shared \\ \" text</t>", "<r><t>rich</t></r><r><t xml:space=\"preserve\"> run</t></r>"});
}

struct WorkbookCase {
    std::string name;
    std::string bytes;
};

void PrintTo(const WorkbookCase& c, std::ostream* out) { *out << c.name; }

std::vector<WorkbookCase> workbook_cases() {
    std::vector<ZipEntry> damaged = workbook_entries({{"IO_Standard", row(3, {number_cell("E3", "one")})}});
    return {
        {"word_numbered_template", template_bytes(TemplateKind::WordNumbered)},
        {"byte_numbered_template", template_bytes(TemplateKind::ByteNumbered)},
        {"saved_by_calc", read_file(std::string(KESTREL_WORKBOOK_FIXTURES) + "/libreoffice-filled.xlsx")},
        {"sheets_sharing_keys", sheets_sharing_keys(false)},
        {"large_sheets_sharing_keys", sheets_sharing_keys(true)},
        {"no_label_sheets", workbook_bytes({{"Notes", row(3, {number_cell("E3", "0"), text_cell("F3", "x")})}})},
        {"failing_cell", zip_bytes(damaged)},
        {"no_workbook", "not a zip archive"},
    };
}

class ReaderText : public ::testing::TestWithParam<WorkbookCase> {};

TEST_P(ReaderText, IsTheCompactTextOfTheRows) {
    const auto bytes = as_bytes(GetParam().bytes);
    auto rows = read_workbook_bytes(bytes);
    auto text = read_workbook_bytes_text(bytes);
    ASSERT_EQ(text.ok(), rows.ok()) << (rows.ok() ? text.error().text : rows.error().text);
    if (!rows.ok()) {
        EXPECT_EQ(text.error().text, rows.error().text);
        return;
    }
    EXPECT_EQ(text.value(), to_compact_json(rows.value()));
}

INSTANTIATE_TEST_SUITE_P(Workbooks, ReaderText, ::testing::ValuesIn(workbook_cases()),
                         [](const ::testing::TestParamInfo<WorkbookCase>& test) { return test.param.name; });

TEST(ReaderText, SharedKeysTakeTheLaterSheetsTexts) {
    // The comparison above holds for any rows; this pins down that the later sheet's texts win.
    const std::string first = row(3, {number_cell("E3", "0"), text_cell("F3", "A0"), text_cell("G3", "first")});
    const std::string second = row(3, {number_cell("E3", "0"), text_cell("F3", "B \"0\"")});
    auto text =
        read_workbook_bytes_text(as_bytes(workbook_bytes({{"IO_Standard", first}, {"IO_Fieldbus_slave", second}})));
    ASSERT_TRUE(text.ok()) << text.error().text;
    EXPECT_EQ(text.value(),
              R"([{"kind":"InputBit","index":0,"label":"B_\"0\"","desc":"first","original":"InputBit[0]"}])");
}

}  // namespace
}  // namespace kestrel::workbook::testing
