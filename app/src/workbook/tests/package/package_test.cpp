// The package layer: references, number and escape forms, relationship targets, and changing and
// writing a package back.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "test_workbooks.h"
#include "workbook/detail/sheet/sheet_cells.h"
#include "workbook/layout.h"
#include "workbook/detail/package/zip_read.h"
#include "templates/templates.h"

namespace kestrel::workbook::testing {
namespace {

TEST(PackageReferences, CellAndRangeReferences) {
    struct Case {
        const char* text;
        std::optional<CellRef> cell;
    };
    for (const Case& c : std::vector<Case>{{"A1", CellRef{1, 1}},
                                           {"F19", CellRef{6, 19}},
                                           {"$F$19", CellRef{6, 19}},
                                           {"f19", CellRef{6, 19}},
                                           {"XFD1048576", CellRef{16384, 1048576}},
                                           {"XFE1", std::nullopt},
                                           {"A1048577", std::nullopt},
                                           {"A0", std::nullopt},
                                           {"A", std::nullopt},
                                           {"19", std::nullopt},
                                           {"", std::nullopt},
                                           {"A1B", std::nullopt},
                                           {"AAAA1", std::nullopt},
                                           {"A99999999999999999999", std::nullopt},
                                           {"A-1", std::nullopt},
                                           {"A$1", CellRef{1, 1}},
                                           {"$1", std::nullopt},
                                           {"$$A1", std::nullopt},
                                           {"A1 ", std::nullopt},
                                           {"\xC3\x81" "1", std::nullopt}}) {
        EXPECT_EQ(parse_cell_ref(c.text), c.cell) << c.text;
        // A cell's own reference in a sheet reads the same way.
        pugi::xml_document doc;
        const std::string xml = std::string("<worksheet><sheetData><row r=\"1\"><c r=\"") + c.text +
                                "\"><v>1</v></c></row></sheetData></worksheet>";
        ASSERT_TRUE(parse_xml("sheet.xml", xml, doc).ok()) << c.text;
        auto cells = read_sheet_cells(doc, {}, "sheet.xml");
        EXPECT_EQ(cells.ok(), c.cell.has_value()) << c.text;
        if (cells.ok() && c.cell) {
            EXPECT_EQ(cells.value().cells.at(0).ref, *c.cell) << c.text;
        }
    }
    EXPECT_EQ(parse_range_ref("F19:F34"), (RangeRef{{6, 19}, {6, 34}}));
    EXPECT_EQ(parse_range_ref("G10:F3"), (RangeRef{{6, 3}, {7, 10}}));
    EXPECT_EQ(parse_range_ref("F3"), (RangeRef{{6, 3}, {6, 3}}));
    for (const char* whole : {"A:A", "3:5", "F3:F", "F:F18", ":", "F3:", "F3:F18:F20"}) {
        EXPECT_EQ(parse_range_ref(whole), std::nullopt) << whole;
    }
    for (const auto& [col, letters] : std::vector<std::pair<std::uint32_t, std::string>>{
             {1, "A"}, {6, "F"}, {26, "Z"}, {27, "AA"}, {28, "AB"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}}) {
        EXPECT_EQ(column_letters(col), letters);
        EXPECT_EQ(parse_cell_ref(letters + "7"), (CellRef{col, 7}));
    }
    EXPECT_EQ(range_ref_text({{6, 19}, {7, 50}}), "F19:G50");
}

TEST(PackageCellValues, NumbersInShortestFormWithoutExponent) {
    for (const auto& [value, text] : std::vector<std::pair<double, std::string>>{
             {12800, "12800"},
             {0.5, "0.5"},
             {-3, "-3"},
             {0, "0"},
             {1e-7, "0.0000001"},
             {0.1, "0.1"},
             {0.1 + 0.2, "0.30000000000000004"},
             {123456.789, "123456.789"},
             {1e21, "1000000000000000000000"},
             {4294967296.0, "4294967296"},
             {-1.5e-10, "-0.00000000015"},
             {5e-324, "0." + std::string(323, '0') + "5"},
         }) {
        EXPECT_EQ(format_number(value), text);
        EXPECT_EQ(std::strtod(format_number(value).c_str(), nullptr), value) << text;
    }
}

TEST(PackageCellValues, CellNumberIsTheFirstDigitRun) {
    for (const auto& [text, number] : std::vector<std::pair<std::string, std::optional<std::uint32_t>>>{
             {"12", 12},
             {"InW 12", 12},
             {"12a3", 12},
             {"-3", 3},
             {"1.5", 1},
             {"0.0000001", 0},
             {"007", 7},
             {"4294967295", 4294967295u},
             {"4294967296", std::nullopt},
             {"99999999999999999999999 1", std::nullopt},
             {"Rob In", std::nullopt},
             {"", std::nullopt},
             {"\xEF\xBC\x91", std::nullopt},  // a full-width digit is no ASCII digit
         }) {
        EXPECT_EQ(cell_number(text), number) << text;
    }
}

TEST(PackageCellValues, EscapesDecodeAndEncodeBack) {
    for (const auto& [stored, text] : std::vector<std::pair<std::string, std::string>>{
             {"a_x000D_b", "a\rb"},
             {"_x005F_x0041_", "_x0041_"},
             {"_x0041__x0042_", "AB"},
             {"_x00e9_", "\xC3\xA9"},
             {"_x41_", "_x41_"},
             {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},
             {"_xDE00_", "_xDE00_"},
             {"_x", "_x"},
             {"no escapes", "no escapes"},
         }) {
        EXPECT_EQ(decode_escapes(stored), text) << stored;
    }
    for (const std::string text : {"line\r\nbreak", "_x0041_ literal", "bell\x07", "tab\tand\nnewline", "\xEF\xBF\xBE"}) {
        EXPECT_EQ(decode_escapes(encode_escapes(text)), text);
    }
    EXPECT_EQ(encode_escapes("a\r\nb\x01"), "a\r\nb_x0001_");
}

TEST(PackageRelationships, TargetsResolveAgainstTheirSource) {
    EXPECT_EQ(relationships_part("xl/workbook.xml"), "xl/_rels/workbook.xml.rels");
    EXPECT_EQ(relationships_part(""), "_rels/.rels");
    EXPECT_EQ(resolve_target("xl/workbook.xml", "worksheets/sheet1.xml"), "xl/worksheets/sheet1.xml");
    EXPECT_EQ(resolve_target("xl/workbook.xml", "/xl/worksheets/sheet1.xml"), "xl/worksheets/sheet1.xml");
    EXPECT_EQ(resolve_target("xl/worksheets/sheet1.xml", "../drawings/d.xml"), "xl/drawings/d.xml");
    EXPECT_EQ(resolve_target("", "xl/workbook.xml"), "xl/workbook.xml");
    EXPECT_EQ(resolve_target("xl/workbook.xml", "./a//b.xml"), "xl/a/b.xml");
    EXPECT_EQ(resolve_target("xl/workbook.xml", "../../x.xml"), "");
}

TEST(PackageSheets, ClassesAndMemorySheets) {
    EXPECT_EQ(classify_sheet("IO_Standard"), SheetClass::Io);
    EXPECT_EQ(classify_sheet("io_memory brd"), SheetClass::Io);
    EXPECT_EQ(classify_sheet("B,R,D 변수"), SheetClass::Variable);
    EXPECT_EQ(classify_sheet("Sheet1"), SheetClass::Ignored);
    EXPECT_TRUE(is_memory_sheet("Copy of IO_MEMORY"));
    EXPECT_FALSE(is_memory_sheet("IO_Standard"));
    EXPECT_FALSE(is_memory_sheet("brd io_memor"));
}

const std::vector<TestSheet> kSheets = {
    {"IO_Standard", row(3, {number_cell("E3", "0"), text_cell("F3", "Door")}) + row(9, {"<c r=\"Z9\" s=\"1\"/>"}),
     {"F3:F10", "A:A"}},
    {"B,R,D 변수", row(3, {number_cell("B3", "0")})},
};

TEST(PackageParts, SheetsInOrderWithCellsMergesAndHighestRow) {
    auto package = load_package_bytes(as_bytes(workbook_bytes(kSheets, {"<t>unused</t>"})));
    ASSERT_TRUE(package.ok()) << package.error().text;
    auto workbook = workbook_part(package.value());
    ASSERT_TRUE(workbook.ok()) << workbook.error().text;
    EXPECT_EQ(workbook.value(), "xl/workbook.xml");
    auto styles = related_part(package.value(), workbook.value(), "styles");
    ASSERT_TRUE(styles.ok());
    EXPECT_EQ(styles.value(), std::nullopt);

    auto sheets = load_sheets(package.value());
    ASSERT_TRUE(sheets.ok()) << sheets.error().text;
    ASSERT_EQ(sheets.value().size(), 2u);
    const LoadedSheet& io = sheets.value()[0];
    EXPECT_EQ(io.entry.name, "IO_Standard");
    EXPECT_EQ(io.entry.part, "xl/worksheets/sheet1.xml");
    EXPECT_EQ(io.entry.relation_id, "rId1");
    EXPECT_EQ(io.cells.highest_row, 9u);  // the formatting-only Z9
    EXPECT_EQ(io.cells.merged, (std::vector<RangeRef>{{{6, 3}, {6, 10}}}));
    EXPECT_EQ(io.cells.text({6, 3}), "Door");
    EXPECT_EQ(input_address(io.cells, 3, false), 0u);
    EXPECT_EQ(output_address(io.cells, 3), std::nullopt);
    EXPECT_EQ(sheets.value()[1].entry.name, "B,R,D 변수");
}

TEST(PackageParts, RepeatedAndUnorderedCellsKeepTheLastValue) {
    pugi::xml_document doc;
    const std::string xml = "<worksheet><sheetData><row r=\"5\"><c r=\"B5\"><v>2</v></c><c r=\"A5\"><v>1</v></c>"
                            "</row><row r=\"2\"><c r=\"A2\"><v>3</v></c></row><row r=\"5\"><c r=\"B5\"><v>4</v></c>"
                            "</row></sheetData></worksheet>";
    ASSERT_TRUE(parse_xml("sheet.xml", xml, doc).ok());
    auto cells = read_sheet_cells(doc, {}, "sheet.xml");
    ASSERT_TRUE(cells.ok()) << cells.error().text;
    EXPECT_EQ(cells.value().cells.size(), 3u);
    EXPECT_EQ(cells.value().text({2, 5}), "4");
    EXPECT_EQ(cells.value().text({1, 5}), "1");
    EXPECT_EQ(cells.value().text({1, 2}), "3");
    EXPECT_EQ(cells.value().highest_row, 5u);
}

// Every part's bytes, by name, through the layer under test.
std::vector<std::pair<std::string, std::string>> contents(const Package& package) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& name : package.part_names()) {
        auto bytes = package.read_part(name);
        EXPECT_TRUE(bytes.ok()) << name;
        out.emplace_back(name, bytes.ok() ? bytes.value() : "");
    }
    return out;
}

// The compressed size and checksum libzip records for each entry of an archive.
std::vector<std::pair<std::uint64_t, std::uint32_t>> compressed_entries(const std::string& bytes) {
    zip_error_t error;
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    std::vector<std::pair<std::uint64_t, std::uint32_t>> out;
    for (zip_int64_t i = 0; archive && i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
        out.emplace_back(st.comp_size, st.crc);
    }
    if (archive) zip_discard(archive);
    return out;
}

TEST(PackageWrite, UnchangedPackageWritesTheSameParts) {
    const std::string original = workbook_bytes(kSheets);
    auto package = load_package_bytes(as_bytes(original));
    ASSERT_TRUE(package.ok());
    auto written = package.value().serialize();
    ASSERT_TRUE(written.ok()) << written.error().text;
    auto again = load_package_bytes(as_bytes(written.value()));
    ASSERT_TRUE(again.ok()) << again.error().text;
    EXPECT_EQ(contents(again.value()), contents(package.value()));
    // Copied in compressed form: the same compressed sizes and checksums.
    EXPECT_EQ(compressed_entries(written.value()), compressed_entries(original));
}

TEST(PackageWrite, ReplacedAndAddedParts) {
    auto package = load_package_bytes(as_bytes(workbook_bytes(kSheets)));
    ASSERT_TRUE(package.ok());
    Package& p = package.value();
    const std::string types_before = p.read_part("[Content_Types].xml").value();

    ASSERT_TRUE(p.replace_part("xl/worksheets/sheet2.xml", "<worksheet><sheetData/></worksheet>").ok());
    EXPECT_FALSE(p.replace_part("xl/worksheets/sheet7.xml", "x").ok());
    EXPECT_EQ(p.read_part("[Content_Types].xml").value(), types_before);

    ASSERT_TRUE(p.add_part("xl/sharedStrings.xml", "<sst/>",
                           "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml").ok());
    EXPECT_FALSE(p.add_part("xl/sharedStrings.xml", "<sst/>", "x").ok());
    EXPECT_EQ(p.part_names().back(), "xl/sharedStrings.xml");

    auto written = p.serialize();
    ASSERT_TRUE(written.ok()) << written.error().text;
    auto again = load_package_bytes(as_bytes(written.value()));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value().part_names(), p.part_names());
    EXPECT_EQ(again.value().read_part("xl/worksheets/sheet2.xml").value(), "<worksheet><sheetData/></worksheet>");
    EXPECT_EQ(again.value().read_part("xl/sharedStrings.xml").value(), "<sst/>");
    EXPECT_EQ(again.value().read_part("xl/worksheets/sheet1.xml").value(),
              p.read_part("xl/worksheets/sheet1.xml").value());
    const std::string types = again.value().read_part("[Content_Types].xml").value();
    EXPECT_NE(types.find("<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
                         "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"),
              std::string::npos)
        << types;
    EXPECT_TRUE(types.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>")) << types;
}

TEST(PackageWrite, ParsedDocumentWritesBackAsItCame) {
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                            "<sst xmlns=\"m\"><si><t xml:space=\"preserve\"> </t></si><si><t>a&amp;b</t></si></sst>";
    pugi::xml_document doc;
    ASSERT_TRUE(parse_xml("xl/sharedStrings.xml", xml, doc).ok());
    EXPECT_EQ(xml_bytes(doc), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                              "<sst xmlns=\"m\"><si><t xml:space=\"preserve\"> </t></si><si><t>a&amp;b</t></si></sst>");
    auto strings = read_shared_strings(doc, "xl/sharedStrings.xml");
    ASSERT_TRUE(strings.ok());
    EXPECT_EQ(strings.value().items, (std::vector<std::string>{" ", "a&b"}));
}

TEST(PackageWrite, TemplateRoundTripKeepsEveryPart) {
    auto package = load_package_bytes(template_workbook(TemplateKind::WordNumbered));
    ASSERT_TRUE(package.ok()) << package.error().text;
    auto written = package.value().serialize();
    ASSERT_TRUE(written.ok()) << written.error().text;
    auto again = load_package_bytes(as_bytes(written.value()));
    ASSERT_TRUE(again.ok()) << again.error().text;
    EXPECT_EQ(contents(again.value()), contents(package.value()));
}

// What the writer accepts, the reader reads back: a part that deflates better than the reader's
// ratio cap is stored instead of deflated, and a part or package beyond the reader's size caps is
// refused by the writer already.
TEST(PackageWrite, WrittenPackagesStayWithinWhatTheReaderAccepts) {
    PackageLimits limits;
    limits.ratio_grace_bytes = 1000;
    limits.max_inflate_ratio = 20;
    limits.max_part_bytes = 40000;
    limits.max_total_bytes = 60000;
    auto package = load_package_bytes(as_bytes(workbook_bytes(kSheets)), limits);
    ASSERT_TRUE(package.ok());
    Package& p = package.value();

    const std::string runs(30000, 'a');  // deflates about a thousandfold
    ASSERT_TRUE(p.replace_part("xl/worksheets/sheet2.xml", runs).ok());
    auto written = p.serialize();
    ASSERT_TRUE(written.ok()) << written.error().text;
    auto again = load_package_bytes(as_bytes(written.value()), limits);
    ASSERT_TRUE(again.ok()) << again.error().text;
    auto read = again.value().read_part("xl/worksheets/sheet2.xml");
    ASSERT_TRUE(read.ok()) << read.error().text;
    EXPECT_EQ(read.value(), runs);

    ASSERT_TRUE(p.replace_part("xl/worksheets/sheet2.xml", std::string(40001, 'a')).ok());
    auto too_large = p.serialize();
    ASSERT_FALSE(too_large.ok());
    EXPECT_EQ(too_large.error().text,
              "ZipError: the written xl/worksheets/sheet2.xml would be larger than 0 MiB, more than a workbook "
              "may hold to be read again");

    ASSERT_TRUE(p.replace_part("xl/worksheets/sheet2.xml", runs).ok());
    ASSERT_TRUE(p.replace_part("xl/worksheets/sheet1.xml", runs).ok());
    auto too_much = p.serialize();
    ASSERT_FALSE(too_much.ok());
    EXPECT_TRUE(too_much.error().text.starts_with("ZipError: the written package would inflate to more than"))
        << too_much.error().text;
}

// The container other programs read: every entry deflated or stored, names and sizes in the
// central directory as in the local headers, checked by libzip's own reading with checksums.
TEST(PackageWrite, WrittenArchiveIsAPlainZip) {
    auto package = load_package_bytes(template_workbook(TemplateKind::ByteNumbered));
    ASSERT_TRUE(package.ok());
    ASSERT_TRUE(package.value().replace_part("xl/worksheets/sheet1.xml", std::string(5u << 20, 'x') + "\r\n").ok());
    auto written = package.value().serialize();
    ASSERT_TRUE(written.ok()) << written.error().text;
    const std::string& bytes = written.value();
    zip_error_t error;
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    ASSERT_NE(archive, nullptr) << zip_error_strerror(&error);
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        ASSERT_EQ(zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st), 0);
        EXPECT_TRUE(st.comp_method == ZIP_CM_DEFLATE || st.comp_method == ZIP_CM_STORE) << st.name;
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        ASSERT_NE(file, nullptr) << st.name;
        std::string data(static_cast<std::size_t>(st.size), '\0');
        EXPECT_EQ(zip_fread(file, data.data(), data.size()), static_cast<zip_int64_t>(st.size)) << st.name;
        char more;
        EXPECT_EQ(zip_fread(file, &more, 1), 0) << st.name;  // the checksum is checked at the end
        zip_fclose(file);
    }
    zip_discard(archive);
}

}  // namespace
}  // namespace kestrel::workbook::testing
