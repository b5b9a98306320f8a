// Files that are no readable workbook: each fails with the text a user sees, and hostile packages
// fail fast without unbounded memory.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test-support/case_name.h"
#include "test-support/temp_folder.h"
#include "test_workbooks.h"
#include "workbook/reader.h"

namespace kestrel::workbook::testing {
using package::PackageLimits;
namespace {

std::string error_of(const std::string& bytes, const PackageLimits& limits = {}) {
    auto rows = read_workbook_bytes(as_bytes(bytes), limits);
    return rows.ok() ? "ok: " + rows.value().dump() : rows.error().text;
}

std::string starts(const std::string& text, std::size_t n) { return text.substr(0, n); }

const std::vector<TestSheet> kOneSheet = {{"IO_Standard", row(3, {number_cell("E3", "0"), text_cell("F3", "x")})}};

struct DamageCase {
    const char* what;
    std::size_t part;  // index into workbook_entries(kOneSheet): 0 types, 1 rels, 2 workbook, 3 rels, 4 sheet
    std::string bytes;
    std::string prefix;
};

class ReaderDamagedParts : public ::testing::TestWithParam<DamageCase> {};

TEST_P(ReaderDamagedParts, FailWithTheirWord) {
    const auto& c = GetParam();
    std::vector<ZipEntry> entries = workbook_entries(kOneSheet);
    entries[c.part].bytes = c.bytes;
    const std::string text = error_of(zip_bytes(entries));
    EXPECT_EQ(starts(text, c.prefix.size()), c.prefix) << c.what << ": " << text;
}

const std::string kSheetOpen =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
const std::string kSheetClose = "</sheetData></worksheet>";

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderDamagedParts,
    ::testing::Values(
        DamageCase{"unclosed element", 4, kSheetOpen + "<row r=\"3\">", "XmlError: xl/worksheets/sheet1.xml"},
        DamageCase{"not XML", 4, "\x01\x02garbage", "XmlError: "}, DamageCase{"empty part", 4, "", "XmlError: "},
        DamageCase{"damaged workbook part", 2, "<workbook><sheets>", "XmlError: xl/workbook.xml"},
        DamageCase{"damaged relationships", 1, "<Relationships", "XmlError: _rels/.rels"},
        DamageCase{
            "Latin-1 text", 4,
            kSheetOpen + "<row r=\"3\"><c r=\"F3\" t=\"inlineStr\"><is><t>caf\xE9</t></is></c></row>" + kSheetClose,
            "Uft8Error: xl/worksheets/sheet1.xml"},
        DamageCase{"UTF-16 part", 4, std::string("\xFF\xFE<\0w\0", 6), "Uft8Error: "},
        DamageCase{
            "reference to a surrogate", 4,
            kSheetOpen + "<row r=\"3\"><c r=\"F3\" t=\"inlineStr\"><is><t>&#xD800;</t></is></c></row>" + kSheetClose,
            "Uft8Error: "},
        DamageCase{
            "reference beyond Unicode", 4,
            kSheetOpen + "<row r=\"3\"><c r=\"F3\" t=\"inlineStr\"><is><t>&#x110000;</t></is></c></row>" + kSheetClose,
            "Uft8Error: "},
        DamageCase{
            "entity declarations", 4,
            "<!DOCTYPE lol [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>" + kSheetOpen + kSheetClose,
            "XmlError: "},
        DamageCase{"nested declarations", 4, "<!DOCTYPE x [" + std::string(100000, '<') + "!", "XmlError: "},
        DamageCase{"absurd row reference", 4, kSheetOpen + "<row r=\"99999999999\"/>" + kSheetClose, "XmlError: "},
        DamageCase{"absurd cell reference", 4,
                   kSheetOpen + "<row r=\"3\"><c r=\"E1048577\"><v>1</v></c></row>" + kSheetClose, "XmlError: "},
        DamageCase{"absurd column", 4, kSheetOpen + "<row r=\"3\"><c r=\"XFE3\"><v>1</v></c></row>" + kSheetClose,
                   "XmlError: "},
        DamageCase{"number that is none", 4,
                   kSheetOpen + "<row r=\"3\"><c r=\"E3\"><v>twelve</v></c></row>" + kSheetClose, "XmlError: "},
        DamageCase{"shared string out of range", 4,
                   kSheetOpen + "<row r=\"3\"><c r=\"F3\" t=\"s\"><v>7</v></c></row>" + kSheetClose, "XmlError: "},
        DamageCase{"no workbook relationship", 1,
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>",
                   "ZipError: "},
        DamageCase{"sheet pointing to a missing part", 3,
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/gone.xml\"/></Relationships>",
                   "ZipError: "},
        DamageCase{"sheet target leaving the package", 3,
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"../../../etc/passwd\"/></Relationships>",
                   "XmlError: "}),
    kestrel::testing::NameFromWhat{});

// Sheets large enough that the rest of the package is inflated on a helper thread while the
// sheets before are parsed: each sheet's labels, and the failure a read in workbook order meets
// first, whatever comes after it.
std::vector<TestSheet> large_sheets(std::size_t count) {
    std::vector<TestSheet> sheets;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        sheets.push_back({"IO_Standard " + n, row(3, {number_cell("E3", n), text_cell("F3", "label " + n)}) +
                                                  std::string(700u << 10, ' ') +
                                                  row(4, {number_cell("L4", n), text_cell("M4", "out " + n)})});
    }
    return sheets;
}

std::vector<ZipEntry> without(std::vector<ZipEntry> entries, const std::string& name) {
    std::erase_if(entries, [&](const ZipEntry& entry) { return entry.name == name; });
    return entries;
}

ZipEntry& entry_named(std::vector<ZipEntry>& entries, const std::string& name) {
    for (auto& entry : entries) {
        if (entry.name == name) return entry;
    }
    ADD_FAILURE() << "no entry " << name;
    return entries.front();
}

TEST(ReaderLarge, EverySheetIsRead) {
    auto rows = read_workbook_bytes(as_bytes(workbook_bytes(large_sheets(5))));
    ASSERT_TRUE(rows.ok()) << rows.error().text;
    ASSERT_EQ(rows.value().size(), 10u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(rows.value()[i]["original"], "InputBit[" + std::to_string(i) + "]");
        EXPECT_EQ(rows.value()[i]["label"], "label_" + std::to_string(i));
        EXPECT_EQ(rows.value()[5 + i]["label"], "out_" + std::to_string(i));
    }
}

TEST(ReaderLarge, TheFirstFailureInWorkbookOrderCounts) {
    const std::vector<ZipEntry> good = workbook_entries(large_sheets(5));

    // A malformed sheet before a missing one.
    std::vector<ZipEntry> entries = without(good, "xl/worksheets/sheet5.xml");
    std::string& third = entry_named(entries, "xl/worksheets/sheet3.xml").bytes;
    third.resize(third.size() - 10);
    EXPECT_EQ(error_of(zip_bytes(entries)).substr(0, 64),
              "XmlError: xl/worksheets/sheet3.xml is not well-formed XML (Start");

    // A sheet whose cells fail, with another failing sheet after it.
    entries = good;
    std::string& second = entry_named(entries, "xl/worksheets/sheet2.xml").bytes;
    second.replace(second.find("<v>1</v>"), 8, "<v>one</v>");
    entry_named(entries, "xl/worksheets/sheet4.xml").bytes.resize(100);
    EXPECT_EQ(error_of(zip_bytes(entries)),
              "XmlError: xl/worksheets/sheet2.xml: cell E3 holds the number 'one', which is no number");

    // Every sheet readable up to a missing one.
    EXPECT_EQ(error_of(zip_bytes(without(good, "xl/worksheets/sheet4.xml"))),
              "ZipError: the sheet 'IO_Standard 3' is stored in xl/worksheets/sheet4.xml, which the package lacks");

    // The shared strings come before every sheet.
    entries = workbook_entries(large_sheets(5), {"<t>x</t>"});
    std::string& strings = entry_named(entries, "xl/sharedStrings.xml").bytes;
    strings.resize(strings.size() - 3);
    entry_named(entries, "xl/worksheets/sheet2.xml").bytes.resize(100);
    EXPECT_EQ(error_of(zip_bytes(without(entries, "xl/worksheets/sheet5.xml"))).substr(0, 40),
              "XmlError: xl/sharedStrings.xml is not we");
}

// The first (or with `last`, the last) `from` in the named part, replaced with `to`.
void replace_in(std::vector<ZipEntry>& entries, const std::string& part, const std::string& from, const std::string& to,
                bool last = false) {
    std::string& bytes = entry_named(entries, part).bytes;
    const std::size_t at = last ? bytes.rfind(from) : bytes.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << part;
    bytes.replace(at, from.size(), to);
}

// Beside large sheets, small ones are read on the reading thread after the shared strings; their
// labels and failures keep their places in workbook order.
TEST(ReaderLarge, SmallSheetsBesideLargeOnes) {
    std::vector<TestSheet> sheets = large_sheets(3);
    sheets.insert(sheets.begin() + 1,
                  {"IO_Standard small", row(5, {number_cell("E5", "9"), text_cell("F5", "small")})});
    sheets.push_back({"IO_Standard last", row(6, {number_cell("E6", "10"), text_cell("F6", "last")})});
    const std::vector<ZipEntry> good = workbook_entries(sheets);
    auto rows = read_workbook_bytes(as_bytes(zip_bytes(good)));
    ASSERT_TRUE(rows.ok()) << rows.error().text;
    ASSERT_EQ(rows.value().size(), 8u);
    EXPECT_EQ(rows.value()[3]["label"], "small");
    EXPECT_EQ(rows.value()[4]["label"], "last");

    // A small sheet that fails before a large one that fails, and the other way round.
    std::vector<ZipEntry> entries = good;
    replace_in(entries, "xl/worksheets/sheet2.xml", "<v>9</v>", "<v>nine</v>");
    replace_in(entries, "xl/worksheets/sheet3.xml", "<v>1</v>", "<v>one</v>");
    EXPECT_EQ(error_of(zip_bytes(entries)),
              "XmlError: xl/worksheets/sheet2.xml: cell E5 holds the number 'nine', which is no number");
    entries = good;
    replace_in(entries, "xl/worksheets/sheet5.xml", "<v>10</v>", "<v>ten</v>");
    replace_in(entries, "xl/worksheets/sheet4.xml", "<v>2</v>", "<v>two</v>");
    EXPECT_EQ(error_of(zip_bytes(entries)),
              "XmlError: xl/worksheets/sheet4.xml: cell E3 holds the number 'two', which is no number");
}

// A large sheet's cells are read while the shared strings are, and their texts put in after: the
// texts are the table's, and a cell that names an item beyond it fails in its place among the
// sheet's other failures and the other sheets'.
TEST(ReaderLarge, SharedStringsOfLargeSheets) {
    std::vector<ZipEntry> entries = workbook_entries(large_sheets(3), {"<t>from the table</t>"});
    replace_in(entries, "xl/worksheets/sheet2.xml", text_cell("F3", "label 1"), "<c r=\"F3\" t=\"s\"><v>0</v></c>");
    auto rows = read_workbook_bytes(as_bytes(zip_bytes(entries)));
    ASSERT_TRUE(rows.ok()) << rows.error().text;
    EXPECT_EQ(rows.value()[1]["label"], "from_the_table");

    replace_in(entries, "xl/worksheets/sheet2.xml", "<v>0</v>", "<v>7</v>");
    const std::string beyond =
        "XmlError: xl/worksheets/sheet2.xml: cell F3 names the shared string 7, beyond the 1 the workbook holds";
    EXPECT_EQ(error_of(zip_bytes(entries)), beyond);
    // Before a number that is none later in the same sheet, and a sheet after it that does not end.
    std::vector<ZipEntry> more = entries;
    replace_in(more, "xl/worksheets/sheet2.xml", "<v>1</v>", "<v>one</v>", true);
    entry_named(more, "xl/worksheets/sheet3.xml").bytes.resize(100);
    EXPECT_EQ(error_of(zip_bytes(more)), beyond);
    // After a failure in the sheet before it.
    more = entries;
    replace_in(more, "xl/worksheets/sheet1.xml", "<v>0</v>", "<v>zero</v>");
    EXPECT_EQ(error_of(zip_bytes(more)),
              "XmlError: xl/worksheets/sheet1.xml: cell E3 holds the number 'zero', which is no number");
}

TEST(ReaderHostile, DeepNestingInsideACellIsHarmless) {
    std::vector<ZipEntry> entries = workbook_entries(kOneSheet);
    std::string deep;
    for (int i = 0; i < 200000; ++i) deep += "<x>";
    for (int i = 0; i < 200000; ++i) deep += "</x>";
    entries[4].bytes =
        kSheetOpen + "<row r=\"3\"><c r=\"E3\"><v>0</v></c><c r=\"F3\">" + deep + "</c></row>" + kSheetClose;
    EXPECT_EQ(error_of(zip_bytes(entries)), "ok: []");
}

TEST(ReaderHostile, ManySheetsClaimingTheLastRowStayCheap) {
    // Thousands of I/O sheets share one small part whose only far cell is in the last row: the
    // work follows the cells the file holds, not the rows it claims.
    std::vector<ZipEntry> entries =
        workbook_entries({{"IO_Standard", row(3, {number_cell("E3", "0"), text_cell("F3", "x")}) +
                                              "<row r=\"1048576\"><c r=\"XFD1048576\" s=\"1\"/></row>"}});
    std::string sheets;
    for (int i = 0; i < 3000; ++i)
        sheets += "<sheet name=\"IO_Standard " + std::to_string(i) + "\" sheetId=\"1\" r:id=\"rId1\"/>";
    std::string& workbook = entries[2].bytes;
    workbook.replace(workbook.find("<sheets>") + 8, workbook.find("</sheets>") - workbook.find("<sheets>") - 8, sheets);
    EXPECT_EQ(error_of(zip_bytes(entries)),
              R"(ok: [{"kind":"InputBit","index":0,"label":"x","desc":"","original":"InputBit[0]"}])");
}

TEST(ReaderHostile, TruncatedAndCorruptedArchives) {
    const std::string good = workbook_bytes(kOneSheet);
    EXPECT_EQ(starts(error_of(good.substr(0, good.size() / 2)), 10), "ZipError: ");
    // Flip bytes inside the sheet's compressed data: inflating or its checksum fails.
    std::string damaged = good;
    const auto at = damaged.find("xl/worksheets/sheet1.xml") + 30;
    for (std::size_t i = at; i < at + 40 && i < damaged.size(); ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    const std::string text = error_of(damaged);
    EXPECT_TRUE(text.starts_with("ZipError: ") || text.starts_with("XmlError: ") || text.starts_with("Uft8Error: "))
        << text;
}

TEST(ReaderHostile, BzipBombOfAFewKilobytesFailsFast) {
    // zip-bomb.xlsx: 5 KB whose sheet inflates to 4 GiB (see fixtures/make_zip_bomb.py).
    const std::string bomb = read_file(std::string(KESTREL_WORKBOOK_FIXTURES) + "/zip-bomb.xlsx");
    ASSERT_LT(bomb.size(), 16u * 1024);
    const auto started = std::chrono::steady_clock::now();
    const std::string text = error_of(bomb);
    EXPECT_EQ(starts(text, 10), "ZipError: ") << text;
    EXPECT_NE(text.find("zip bomb"), std::string::npos) << text;
    // Not a timing test: a generous bound that only an inflate of gigabytes would break.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST(ReaderHostile, ACompressedSizeBeyondTheArchiveIsRefusedBeforeAnythingIsReserved) {
    std::string zip = zip_bytes(workbook_entries(kOneSheet));
    const std::string name = "xl/worksheets/sheet1.xml";
    // The sheet's record in the central directory: "PK\1\2", the compressed size at offset 20,
    // the name at 46. About 4 GB is declared for a part of the few hundred bytes it has.
    const std::string record("PK\x01\x02", 4);
    std::size_t at = zip.find(record);
    while (at != std::string::npos && zip.compare(at + 46, name.size(), name) != 0) at = zip.find(record, at + 4);
    ASSERT_NE(at, std::string::npos);
    for (std::size_t k = 0; k < 4; ++k) zip[at + 20 + k] = '\xF0';
    // Refused for what the directory declares, not after reserving 4 GB and reading too little.
    const std::string text = error_of(zip);
    EXPECT_EQ(starts(text, 10), "ZipError: ") << text;
    EXPECT_NE(text.find("compressed size is larger than the archive"), std::string::npos) << text;
}

TEST(ReaderHostile, DeflatedRunsBeyondTheRatioCap) {
    std::vector<ZipEntry> entries = workbook_entries(kOneSheet);
    entries[4].bytes = kSheetOpen + std::string(24u << 20, ' ') + kSheetClose;
    const std::string zip = zip_bytes(entries);
    ASSERT_LT(zip.size(), 64u * 1024);
    EXPECT_EQ(starts(error_of(zip), 10), "ZipError: ");
    // The same part is accepted when the caps allow it: the cap, not the content, refused it.
    PackageLimits generous;
    generous.max_inflate_ratio = 1u << 20;
    EXPECT_EQ(error_of(zip, generous), "ok: []");
}

TEST(ReaderHostile, TotalInflatedSizeIsCapped) {
    // Many sheets, each within the per-part caps, together beyond the package's budget.
    std::vector<TestSheet> sheets;
    for (int i = 0; i < 8; ++i) sheets.push_back({"IO_Standard" + std::to_string(i), std::string(1u << 20, ' ')});
    PackageLimits limits;
    limits.max_total_bytes = 4u << 20;
    EXPECT_EQ(starts(error_of(workbook_bytes(sheets), limits), 10), "ZipError: ");
    limits.max_total_bytes = 64u << 20;
    EXPECT_EQ(error_of(workbook_bytes(sheets), limits), "ok: []");
}

TEST(ReaderHostile, PartAndFileSizeCaps) {
    PackageLimits limits;
    limits.max_part_bytes = 1000;
    EXPECT_EQ(starts(error_of(workbook_bytes({{"IO_Standard", std::string(5000, ' ')}}), limits), 10), "ZipError: ");
    limits = {};
    limits.max_file_bytes = 100;
    EXPECT_EQ(starts(error_of(workbook_bytes(kOneSheet), limits), 10), "ZipError: ");
    limits = {};
    limits.max_parts = 3;
    EXPECT_EQ(starts(error_of(workbook_bytes(kOneSheet), limits), 10), "ZipError: ");
}

}  // namespace
}  // namespace kestrel::workbook::testing
