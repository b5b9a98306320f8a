// The embedded templates read back through the workbook package layer, checked against the
// layout that reader and writer rely on: sheet names and order, highest rows, addresses,
// positions, numbering texts and their merges, headings, and empty label cells.
//
// The expectations are written out from the documented layout (tables of sheets and pages, and
// the cells it names), not derived from the generator's own data.

#include "templates/templates.h"

#include <nlohmann/json.hpp>

#include "workbook/detail/reader/load_sheets.h"
#include "workbook/detail/sheet/sheet_cells.h"
#include "workbook/detail/package/zip_read.h"
#include "workbook/reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {
namespace {

using workbook::reader::LoadedSheet;
using workbook::sheet::CellRef;
using workbook::sheet::CellValue;
using workbook::sheet::CellValueKind;
using workbook::sheet::RangeRef;

// Columns by letter, so that the expectations read like the layout description.
constexpr std::uint32_t col(char letter) { return static_cast<std::uint32_t>(letter - 'A' + 1); }

// The parameter of the whole suite. The name also becomes the suffix of the test names, so it has
// to be unique and made of letters and digits.
struct TemplateCase {
    const char* name;
    TemplateKind kind;
    const char* built_file;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const TemplateCase& c, std::ostream* os) { *os << c.name; }

const TemplateCase kTemplates[] = {
    {"WordNumbered", TemplateKind::WordNumbered, KESTREL_WORD_TEMPLATE_PATH},
    {"ByteNumbered", TemplateKind::ByteNumbered, KESTREL_BYTE_TEMPLATE_PATH},
};

// Bit rows start at row 3 and run without gaps, so a sheet has last_row - 2 of them: 130 gives 128
// bits, 2050 gives 2048.
struct IoSheetExpectation {
    std::string_view name;
    std::uint32_t last_row;
    std::uint32_t first_address;  // columns E and L in row 3
    std::uint32_t last_address;   // column L in the last row
    std::string_view input_direction;
    std::string_view output_direction;
};

// The sheets of the word-numbered template, in workbook order.
const IoSheetExpectation kWordIoSheets[] = {
    {"IO_Standard", 130, 0, 127, "상위 -> Robot", "Robot -> 상위"},
    {"IO_Fieldbus_slave", 2050, 512, 2559, "상위 -> Robot", "Robot -> 상위"},
    {"IO_Fieldbus_master", 2050, 6656, 8703, "하위 -> Robot", "Robot -> 하위"},
    {"IO_Memory", 1026, 12800, 13823, "상위 -> Robot", "Robot -> 상위"},
};
// The byte-numbered template differs only in its shorter slave sheet.
const IoSheetExpectation kByteIoSheets[] = {
    {"IO_Standard", 130, 0, 127, "상위 -> Robot", "Robot -> 상위"},
    {"IO_Fieldbus_slave", 1538, 512, 2047, "상위 -> Robot", "Robot -> 상위"},
    {"IO_Fieldbus_master", 2050, 6656, 8703, "하위 -> Robot", "Robot -> 하위"},
    {"IO_Memory", 1026, 12800, 13823, "상위 -> Robot", "Robot -> 상위"},
};

constexpr std::string_view kVariableSheet = "B,R,D 변수";
// The last data row of the third page, which starts its data in row 109 and has 50 rows.
constexpr std::uint32_t kVariableLastRow = 158;

// Binary mode keeps line-ending bytes unchanged on every platform. A file that cannot be opened
// yields an empty vector and no error, so the caller has to check for that.
std::vector<std::uint8_t> file_bytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The numbering checks count on an empty string for a cell without text, such as the lower rows of
// a merged block.
std::string text_at(const LoadedSheet& sheet, char column, std::uint32_t row) {
    return sheet.cells.text(CellRef{col(column), row});
}

// The number stored in a cell, or nullopt when the cell holds no number value.
std::optional<double> number_at(const LoadedSheet& sheet, char column, std::uint32_t row) {
    // The kind is checked as well as the presence, so a number written as text does not pass for a
    // number.
    const CellValue* value = sheet.cells.find(CellRef{col(column), row});
    if (!value || value->kind != CellValueKind::Number) return std::nullopt;
    return value->number;
}

// A formatted blank is expected to count as no value: the sheets contain bordered empty cells for
// names and remarks, and the tests want false for them.
bool holds_value(const LoadedSheet& sheet, char column, std::uint32_t row) {
    return sheet.cells.find(CellRef{col(column), row}) != nullptr;
}

// Both corners are part of the range.
RangeRef range(char first_column, std::uint32_t first_row, char last_column, std::uint32_t last_row) {
    return RangeRef{CellRef{col(first_column), first_row}, CellRef{col(last_column), last_row}};
}

// Sorting makes the comparison of merges independent of the order in which the file lists them,
// while duplicates still count. As texts, the ranges are also readable in a failure message.
std::vector<std::string> range_texts(const std::vector<RangeRef>& ranges) {
    std::vector<std::string> texts;
    for (const RangeRef& r : ranges) texts.push_back(workbook::sheet::range_ref_text(r));
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Loads the embedded template of the current parameter anew for each test. A fatal failure in
// SetUp keeps the test body from running, so the bodies can use sheets_ without checking the load
// again.
class TemplateLayoutTest : public ::testing::TestWithParam<TemplateCase> {
protected:
    void SetUp() override {
        const std::span<const std::uint8_t> bytes = template_workbook(GetParam().kind);
        auto package = workbook::package::load_package_bytes(bytes);
        ASSERT_TRUE(package.ok()) << package.error().text;
        auto sheets = workbook::reader::load_sheets(package.value());
        ASSERT_TRUE(sheets.ok()) << sheets.error().text;
        // The package is local to SetUp, while the sheets are moved into the fixture and used
        // after it is gone.
        sheets_ = std::move(sheets).value();
    }

    bool word_numbered() const { return GetParam().kind == TemplateKind::WordNumbered; }

    // The vectors are static so that the returned reference stays valid after the call; each is
    // built once, on first use.
    const std::vector<IoSheetExpectation>& io_expectations() const {
        static const std::vector<IoSheetExpectation> word(std::begin(kWordIoSheets), std::end(kWordIoSheets));
        static const std::vector<IoSheetExpectation> byte(std::begin(kByteIoSheets), std::end(kByteIoSheets));
        return word_numbered() ? word : byte;
    }

    // The name has to match exactly. The result points into sheets_ and is null for a missing
    // sheet, so callers assert on it before dereferencing.
    const LoadedSheet* sheet(std::string_view name) const {
        for (const LoadedSheet& s : sheets_)
            if (s.entry.name == name) return &s;
        return nullptr;
    }

    std::vector<LoadedSheet> sheets_;
};

// Guards against an embedded copy that is older than, or cut short from, the file the build
// produced.
TEST_P(TemplateLayoutTest, EmbeddedBytesAreTheBuiltFile) {
    const std::span<const std::uint8_t> embedded = template_workbook(GetParam().kind);
    const std::vector<std::uint8_t> built = file_bytes(GetParam().built_file);
    // Without this, an unreadable file would show up as a mere mismatch, or even match an empty
    // embedded template.
    ASSERT_FALSE(built.empty()) << GetParam().built_file;
    // The form with four iterators compares the lengths too, so a matching prefix is not enough.
    EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), built.begin(), built.end()));
}

// Comparing whole vectors checks the number of sheets, their order, their names and their highest
// rows in one step; an extra sheet fails as well.
TEST_P(TemplateLayoutTest, FiveSheetsInOrderWithTheirHighestRows) {
    std::vector<std::pair<std::string, std::uint32_t>> expected;
    for (const IoSheetExpectation& io : io_expectations()) expected.emplace_back(io.name, io.last_row);
    expected.emplace_back(kVariableSheet, kVariableLastRow);

    std::vector<std::pair<std::string, std::uint32_t>> actual;
    for (const LoadedSheet& s : sheets_) actual.emplace_back(s.entry.name, s.cells.highest_row);
    EXPECT_EQ(actual, expected);
}

TEST_P(TemplateLayoutTest, IoSheetTitleAndHeadings) {
    for (const IoSheetExpectation& io : io_expectations()) {
        SCOPED_TRACE(std::string(io.name));
        const LoadedSheet* s = sheet(io.name);
        ASSERT_NE(s, nullptr);
        // The trailing space belongs to the expected title.
        EXPECT_EQ(text_at(*s, 'A', 1), "PLC&Robot IO mapping support ");
        const std::vector<std::pair<char, std::string_view>> headings = {
            {'A', "Robot Word"}, {'C', "PLC"}, {'D', "No"}, {'E', "Rob In"},  {'F', io.input_direction},  {'G', "설명"},
            {'H', "Robot Word"}, {'J', "PLC"}, {'K', "No"}, {'L', "Rob Out"}, {'M', io.output_direction}, {'N', "설명"},
        };
        for (const auto& [column, text] : headings) EXPECT_EQ(text_at(*s, column, 2), text) << column << 2;
        // Nothing else in the two top rows; in particular no digit for the reader in E or L.
        for (std::uint32_t row = 1; row <= 2; ++row) {
            for (char column = 'A'; column <= 'R'; ++column) {
                // Row 1 may hold a value in A, and row 2 in the columns listed above. Every other
                // cell from A to R in these rows must be without a value.
                const bool heading = row == 2 && std::any_of(headings.begin(), headings.end(),
                                                             [&](const auto& h) { return h.first == column; });
                if (!(row == 1 && column == 'A') && !heading) {
                    EXPECT_FALSE(holds_value(*s, column, row)) << column << row;
                }
            }
        }
    }
}

// Checks each bit row against values computed from its row number. In the slave sheet, row 3 has
// address 512 and so "InW 32" and "InB 64". Row 11 has address 520: a new byte, "InB 65", but no
// new word, so A is empty there.
TEST_P(TemplateLayoutTest, IoSheetBitRows) {
    for (const IoSheetExpectation& io : io_expectations()) {
        SCOPED_TRACE(std::string(io.name));
        const LoadedSheet* s = sheet(io.name);
        ASSERT_NE(s, nullptr);
        // In this sheet row 3 keeps input 12800, while row 4 has output 12801 and input 12801 +
        // 5200 = 18001.
        const bool memory = io.name == "IO_Memory";
        // A PLC number covers a word of 16 bits in one template and a byte of 8 bits in the other;
        // this is the one numbering that differs between them.
        const std::uint32_t plc_rows = word_numbered() ? 16 : 8;
        for (std::uint32_t row = 3; row <= io.last_row; ++row) {
            const std::uint32_t position = row - 2;
            const std::uint32_t address = io.first_address + row - 3;
            SCOPED_TRACE("row " + std::to_string(row));
            // number_at gives an optional, and an empty one equals no number, so a missing cell
            // fails here too.
            EXPECT_EQ(number_at(*s, 'L', row), address);
            // The memory sheet's inputs carry the controller's numbers 5200 above the outputs,
            // except in the first row.
            EXPECT_EQ(number_at(*s, 'E', row), memory && row > 3 ? address + 5200 : address);
            EXPECT_EQ(number_at(*s, 'D', row), position);
            EXPECT_EQ(number_at(*s, 'K', row), position);

            // Blocks are counted from row 3, their numbers from the address. The two agree because
            // every sheet's first address is a multiple of 16: 6656 is word 416, 12800 is word
            // 800.
            const std::uint32_t in_word = (row - 3) % 16, in_byte = (row - 3) % 8, in_plc = (row - 3) % plc_rows;
            const std::string word = in_word == 0 ? std::to_string(address / 16) : "";
            const std::string byte = in_byte == 0 ? std::to_string(address / 8) : "";
            // The empty string demands that rows inside a block carry no text of their own.
            EXPECT_EQ(text_at(*s, 'A', row), word.empty() ? "" : "InW " + word);
            EXPECT_EQ(text_at(*s, 'B', row), byte.empty() ? "" : "InB " + byte);
            EXPECT_EQ(text_at(*s, 'H', row), word.empty() ? "" : "OutW " + word);
            EXPECT_EQ(text_at(*s, 'I', row), byte.empty() ? "" : "OutB " + byte);
            // PLC numbers come from the row and not the address, so they restart at 0 on each
            // sheet. Row 11 holds 1 in the byte-numbered template and nothing in the word-numbered
            // one, where 1 first appears in row 19. nullopt is what number_at returns for a cell
            // without a number.
            const std::optional<double> plc = in_plc == 0 ? std::optional<double>((row - 3) / plc_rows) : std::nullopt;
            EXPECT_EQ(number_at(*s, 'C', row), plc);
            EXPECT_EQ(number_at(*s, 'J', row), plc);

            for (char column : {'F', 'G', 'M', 'N', 'O', 'P', 'Q', 'R'})
                EXPECT_FALSE(holds_value(*s, column, row)) << column << row;
        }
    }
}

// Builds the complete set of merges a sheet should have, so a surplus merge fails just like a
// missing one.
TEST_P(TemplateLayoutTest, IoSheetMergedRanges) {
    for (const IoSheetExpectation& io : io_expectations()) {
        SCOPED_TRACE(std::string(io.name));
        const LoadedSheet* s = sheet(io.name);
        ASSERT_NE(s, nullptr);
        const std::uint32_t plc_rows = word_numbered() ? 16 : 8;
        std::vector<RangeRef> expected = {range('A', 1, 'N', 1), range('A', 2, 'B', 2), range('H', 2, 'I', 2)};
        // The bit rows are a multiple of 16, so the last block ends exactly on last_row: with 130
        // rows it runs from 115 to 130.
        for (std::uint32_t row = 3; row <= io.last_row; row += 16) {
            expected.push_back(range('A', row, 'A', row + 15));
            expected.push_back(range('H', row, 'H', row + 15));
        }
        for (std::uint32_t row = 3; row <= io.last_row; row += 8) {
            expected.push_back(range('B', row, 'B', row + 7));
            expected.push_back(range('I', row, 'I', row + 7));
        }
        // The first PLC merge is C3:C18 with 16 rows per number and C3:C10 with 8.
        for (std::uint32_t row = 3; row <= io.last_row; row += plc_rows) {
            expected.push_back(range('C', row, 'C', row + plc_rows - 1));
            expected.push_back(range('J', row, 'J', row + plc_rows - 1));
        }
        EXPECT_EQ(range_texts(s->cells.merged), range_texts(expected));
    }
}

// Pins single cells as literal numbers, independent of the formulas in the row-by-row test. An
// address stands in row address - first address + 3, so 2100 in the slave sheet is in row 2100 -
// 512 + 3 = 1591.
TEST_P(TemplateLayoutTest, CellsNamedInTheLayout) {
    const LoadedSheet* slave = sheet("IO_Fieldbus_slave");
    const LoadedSheet* master = sheet("IO_Fieldbus_master");
    const LoadedSheet* memory = sheet("IO_Memory");
    // All three are checked before use, since the lines below dereference them.
    ASSERT_TRUE(slave && master && memory);

    EXPECT_EQ(text_at(*slave, 'A', 3), "InW 32");
    EXPECT_NE(std::find(slave->cells.merged.begin(), slave->cells.merged.end(), range('A', 3, 'A', 18)),
              slave->cells.merged.end());
    EXPECT_EQ(number_at(*master, 'E', 3), 6656);
    EXPECT_EQ(number_at(*master, 'L', 3), 6656);
    EXPECT_FALSE(holds_value(*master, 'M', 3));
    EXPECT_FALSE(holds_value(*master, 'N', 3));
    EXPECT_EQ(number_at(*memory, 'E', 3), 12800);
    EXPECT_EQ(number_at(*memory, 'E', 4), 18001);
    EXPECT_EQ(number_at(*memory, 'E', 1026), 19023);
    EXPECT_EQ(number_at(*memory, 'L', 4), 12801);
    EXPECT_EQ(number_at(*memory, 'L', 1026), 13823);
    // The byte-numbered slave sheet stops at address 2047: a bit at 2100 has no row there.
    if (word_numbered())
        EXPECT_EQ(number_at(*slave, 'E', 1591), 2100);
    else
        EXPECT_EQ(slave->cells.highest_row, 1538u);
}

// Rows and first numbers of one page. The headings are in the row after the title, the data starts
// one row later and has 50 rows, and the second block continues where the first ends.
struct VariablePage {
    std::uint32_t title_row;
    std::uint32_t first_data_row;
    std::uint32_t last_data_row;
    std::uint32_t first_block_start;
    std::uint32_t second_block_start;
};

// Pages start 53 rows apart (1, 54, 107) and their numbers 100 apart.
constexpr VariablePage kVariablePages[] = {
    {1, 3, 52, 0, 50},
    {54, 56, 105, 100, 150},
    {107, 109, 158, 200, 250},
};

struct VariableKind {
    char first_column;  // number column of the first block; the kind spans six columns
    const char* number_heading;
};

constexpr VariableKind kVariableKinds[] = {{'B', "B[No]"}, {'I', "R[No]"}, {'P', "D[No]"}};

// Titles per page and kind (B, R, D).
using PageTitles = std::array<std::array<std::string_view, 3>, 3>;
// Indexed by page first, then by kind.
const PageTitles kWordTitles = {{
    {"B (byte) 변수", "R (Int32) 변수", "D (Double) 변수"},
    {"B (byte) 변수", "R (Int32) 변수", "D (Double) 변수"},
    {"B (byte) 변수", "R (Int32) 변수", "D (Double) 변수"},
}};
const PageTitles kByteTitles = {{
    {"B (byte) 변수", "R (Int32) 변수", "D (Double) 변수 표준화 자료"},
    {"정수 (B) 변수 표준화 자료", "정수 (B) 변수 표준화 자료", "실수 (D) 변수 표준화 자료"},
    {"정수 (B) 변수 표준화 자료", "정수 (B) 변수 표준화 자료", "실수 (D) 변수 표준화 자료"},
}};

// The addition is done in int, hence the cast back. The column has to stay a single letter; the
// furthest one used is P + 5 = U.
char shifted(char column, int by) { return static_cast<char>(column + by); }

// Walks the pages and kinds, checking cells as it goes and collecting the title merges. These are
// compared once at the end, so the sheet must have exactly nine merges, one for each page and
// kind.
TEST_P(TemplateLayoutTest, VariableSheetPages) {
    const LoadedSheet* s = sheet(kVariableSheet);
    ASSERT_NE(s, nullptr);
    const PageTitles& titles = word_numbered() ? kWordTitles : kByteTitles;

    std::vector<RangeRef> expected_merges;
    for (std::size_t p = 0; p < std::size(kVariablePages); ++p) {
        const VariablePage& page = kVariablePages[p];
        SCOPED_TRACE("page " + std::to_string(p + 1));
        const std::string note = std::to_string(p + 1) + " / 3 p";
        for (std::size_t k = 0; k < std::size(kVariableKinds); ++k) {
            const char first = kVariableKinds[k].first_column;
            EXPECT_EQ(text_at(*s, first, page.title_row), titles[p][k]);
            EXPECT_EQ(text_at(*s, shifted(first, 5), page.title_row), note);
            // The title covers five columns, and the sixth is left free for the page note.
            expected_merges.push_back(range(first, page.title_row, shifted(first, 4), page.title_row));

            const std::string_view headings[6] = {kVariableKinds[k].number_heading, "명칭", "비고",
                                                  kVariableKinds[k].number_heading, "명칭", "비고"};
            for (int i = 0; i < 6; ++i) EXPECT_EQ(text_at(*s, shifted(first, i), page.title_row + 1), headings[i]);

            for (std::uint32_t row = page.first_data_row; row <= page.last_data_row; ++row) {
                const std::uint32_t offset = row - page.first_data_row;
                EXPECT_EQ(number_at(*s, first, row), page.first_block_start + offset) << first << row;
                // Numbers end at 255, which affects the last page's second block alone: row 114
                // holds 250 + 5 = 255, and from row 115 to 158 the cells must have no number.
                const std::uint32_t second = page.second_block_start + offset;
                EXPECT_EQ(number_at(*s, shifted(first, 3), row),
                          second <= 255 ? std::optional<double>(second) : std::nullopt)
                    << shifted(first, 3) << row;
                // Name and remark columns of both blocks, which a user fills in.
                for (int i : {1, 2, 4, 5})
                    EXPECT_FALSE(holds_value(*s, shifted(first, i), row)) << shifted(first, i) << row;
            }
        }
    }
    EXPECT_EQ(range_texts(s->cells.merged), range_texts(expected_merges));

    // Separator columns and the rows between pages stay empty.
    for (std::uint32_t row = 1; row <= kVariableLastRow; ++row)
        for (char column : {'A', 'H', 'O'}) EXPECT_FALSE(holds_value(*s, column, row)) << column << row;
    // Data ends in rows 52 and 105 and the next titles are in 54 and 107, which leaves these
    // single gap rows. They are checked over the full width up to U.
    for (std::uint32_t row : {53u, 106u})
        for (char column = 'A'; column <= 'U'; ++column) EXPECT_FALSE(holds_value(*s, column, row)) << column << row;
}

// Literal spot checks beside the computed ones above. S is the number column of the second D
// block, three columns after P; row 114 is the sixth row of page three, hence 255, and the next
// row is already past the end.
TEST_P(TemplateLayoutTest, VariableCellsNamedInTheLayout) {
    const LoadedSheet* s = sheet(kVariableSheet);
    ASSERT_NE(s, nullptr);
    // BVar 0 at B3 (C3, D3), BVar 50 at E3 (F3, G3), RVar 150 at L56 (M56, N56), DVar 255 at
    // S114 (T114, U114).
    EXPECT_EQ(number_at(*s, 'B', 3), 0);
    EXPECT_EQ(number_at(*s, 'E', 3), 50);
    EXPECT_EQ(number_at(*s, 'L', 56), 150);
    EXPECT_EQ(number_at(*s, 'S', 114), 255);
    EXPECT_FALSE(holds_value(*s, 'S', 115));
}

// Runs the full reader over an untouched template. Its headings, titles and numbering must not be
// taken for labels, and the result has to be an empty JSON array, not null.
TEST_P(TemplateLayoutTest, ReadsAsNoLabels) {
    auto rows = workbook::read_workbook_bytes(template_workbook(GetParam().kind));
    ASSERT_TRUE(rows.ok()) << rows.error().text;
    EXPECT_EQ(rows.value().dump(), "[]");
}

INSTANTIATE_TEST_SUITE_P(Templates, TemplateLayoutTest, ::testing::ValuesIn(kTemplates),
                         [](const ::testing::TestParamInfo<TemplateCase>& test) {
                             // Replaces the numeric suffix GoogleTest would use, so a failure
                             // names the template.
                             return std::string(test.param.name);
                         });

}  // namespace
}  // namespace kestrel
