// The package layer: relationship targets, and changing and writing a package back.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <zip.h>

#include "test_workbooks.h"
#include "templates/templates.h"
#include "workbook/detail/package/relationships.h"
#include "workbook/detail/package/xml_part.h"
#include "workbook/detail/package/zip_read.h"

namespace kestrel::workbook::testing {
using namespace kestrel::workbook::package;

namespace {

// Covers the path rules of package relationships: a relative target starts from the source part's
// folder, a leading slash from the package root, and an empty source stands for the package
// itself.
TEST(PackageRelationships, TargetsResolveAgainstTheirSource) {
    EXPECT_EQ(relationships_part("xl/workbook.xml"), "xl/_rels/workbook.xml.rels");
    EXPECT_EQ(relationships_part(""), "_rels/.rels");
    EXPECT_EQ(resolve_target("xl/workbook.xml", "worksheets/sheet1.xml"), "xl/worksheets/sheet1.xml");
    EXPECT_EQ(resolve_target("xl/workbook.xml", "/xl/worksheets/sheet1.xml"), "xl/worksheets/sheet1.xml");
    EXPECT_EQ(resolve_target("xl/worksheets/sheet1.xml", "../drawings/d.xml"), "xl/drawings/d.xml");
    EXPECT_EQ(resolve_target("", "xl/workbook.xml"), "xl/workbook.xml");
    // Single dots and empty segments drop out of the path.
    EXPECT_EQ(resolve_target("xl/workbook.xml", "./a//b.xml"), "xl/a/b.xml");
    // The first step up from xl reaches the root and the second would leave the package, which
    // gives an empty result instead of being cut off at the root.
    EXPECT_EQ(resolve_target("xl/workbook.xml", "../../x.xml"), "");
}

// A small workbook shared by the tests below. The first sheet has a styled cell without a value
// and two merges besides its ordinary cells; the second is the one most tests replace, as
// sheet2.xml.
const std::vector<TestSheet> kSheets = {
    {"IO_Standard",
     row(3, {number_cell("E3", "0"), text_cell("F3", "Door")}) + row(9, {"<c r=\"Z9\" s=\"1\"/>"}),
     {"F3:F10", "A:A"}},
    {"B,R,D 변수", row(3, {number_cell("B3", "0")})},
};

// Every part's bytes, by name, through the layer under test.
std::vector<std::pair<std::string, std::string>> contents(const Package& package) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& name : package.part_names()) {
        auto bytes = package.read_part(name);
        EXPECT_TRUE(bytes.ok()) << name;
        // A part that cannot be read keeps its place with empty bytes, so the remaining parts are
        // still compared; the expectation above has already failed the test by then. The list
        // follows part_names, so comparing two of them also compares the order.
        out.emplace_back(name, bytes.ok() ? bytes.value() : "");
    }
    return out;
}

// The compressed size and checksum libzip records for each entry of an archive.
std::vector<std::pair<std::uint64_t, std::uint32_t>> compressed_entries(const std::string& bytes) {
    zip_error_t error;
    // The zero tells libzip not to free the buffer. It reads from the caller's string, which has
    // to outlive the archive.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    std::vector<std::pair<std::uint64_t, std::uint32_t>> out;
    // An archive that did not open skips the loop and gives an empty list.
    for (zip_int64_t i = 0; archive && i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
        out.emplace_back(st.comp_size, st.crc);
    }
    // Closes the archive without writing anything back.
    if (archive) zip_discard(archive);
    return out;
}

// Loads, writes and loads again, then compares twice: the inflated contents through the package
// layer, and the compressed entries through libzip alone.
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

// Follows replacing and adding from the package in memory to the one read back. Replacing needs an
// existing part and adding needs a new name; the opposite case fails in both.
TEST(PackageWrite, ReplacedAndAddedParts) {
    auto package = load_package_bytes(as_bytes(workbook_bytes(kSheets)));
    ASSERT_TRUE(package.ok());
    Package& p = package.value();
    const std::string types_before = p.read_part("[Content_Types].xml").value();

    ASSERT_TRUE(p.replace_part("xl/worksheets/sheet2.xml", "<worksheet><sheetData/></worksheet>").ok());
    EXPECT_FALSE(p.replace_part("xl/worksheets/sheet7.xml", "x").ok());
    // A replaced part keeps its content type, so the list of types must not change.
    EXPECT_EQ(p.read_part("[Content_Types].xml").value(), types_before);

    ASSERT_TRUE(p.add_part("xl/sharedStrings.xml", "<sst/>",
                           "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml")
                    .ok());
    EXPECT_FALSE(p.add_part("xl/sharedStrings.xml", "<sst/>", "x").ok());
    // New parts go to the end, and the written archive has to keep that order.
    EXPECT_EQ(p.part_names().back(), "xl/sharedStrings.xml");

    auto written = p.serialize();
    ASSERT_TRUE(written.ok()) << written.error().text;
    auto again = load_package_bytes(as_bytes(written.value()));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value().part_names(), p.part_names());
    EXPECT_EQ(again.value().read_part("xl/worksheets/sheet2.xml").value(), "<worksheet><sheetData/></worksheet>");
    EXPECT_EQ(again.value().read_part("xl/sharedStrings.xml").value(), "<sst/>");
    // A part nobody touched comes through the same write unchanged.
    EXPECT_EQ(again.value().read_part("xl/worksheets/sheet1.xml").value(),
              p.read_part("xl/worksheets/sheet1.xml").value());
    const std::string types = again.value().read_part("[Content_Types].xml").value();
    // The content type list names parts with a leading slash, unlike the part names used by the
    // package functions.
    EXPECT_NE(types.find("<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
                         "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"),
              std::string::npos)
        << types;
    // The new entry must leave the XML declaration at the very start of the part.
    EXPECT_TRUE(types.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>")) << types;
}

// Does the round trip with a full template, which is much larger than the small workbook above.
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
    // Caps far below real workbooks, so that small strings reach them. The same limits are used
    // for loading again, which makes the reader apply what the writer had to respect.
    PackageLimits limits;
    limits.ratio_grace_bytes = 1000;
    limits.max_inflate_ratio = 20;
    limits.max_part_bytes = 40000;
    limits.max_total_bytes = 60000;
    auto package = load_package_bytes(as_bytes(workbook_bytes(kSheets)), limits);
    ASSERT_TRUE(package.ok());
    Package& p = package.value();

    // Below the part cap of 40000 but above the 1000 bytes of grace. At a ratio of 20 it would
    // need about 1500 compressed bytes, and deflate gets far below that.
    const std::string runs(30000, 'a');  // deflates about a thousandfold
    ASSERT_TRUE(p.replace_part("xl/worksheets/sheet2.xml", runs).ok());
    auto written = p.serialize();
    ASSERT_TRUE(written.ok()) << written.error().text;
    auto again = load_package_bytes(as_bytes(written.value()), limits);
    ASSERT_TRUE(again.ok()) << again.error().text;
    auto read = again.value().read_part("xl/worksheets/sheet2.xml");
    ASSERT_TRUE(read.ok()) << read.error().text;
    EXPECT_EQ(read.value(), runs);

    // One byte over the part cap. Replacing still succeeds; the size is refused when the package
    // is serialized.
    ASSERT_TRUE(p.replace_part("xl/worksheets/sheet2.xml", std::string(40001, 'a')).ok());
    auto too_large = p.serialize();
    ASSERT_FALSE(too_large.ok());
    // The limit is shown in whole MiB, so 40000 bytes appear as 0.
    EXPECT_EQ(too_large.error().text,
              "ZipError: the written xl/worksheets/sheet2.xml would be larger than 0 MiB, more than a workbook "
              "may hold to be read again");

    // Puts sheet2 back under the part cap, so that the next refusal comes from the total. Two
    // parts of 30000 bytes use up the 60000 alone, and the remaining parts push the package over.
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
    // A part of 5 MiB and two bytes, so the archive mixes a large new entry with those taken over
    // from the template.
    ASSERT_TRUE(package.value().replace_part("xl/worksheets/sheet1.xml", std::string(5u << 20, 'x') + "\r\n").ok());
    auto written = package.value().serialize();
    ASSERT_TRUE(written.ok()) << written.error().text;
    // A reference is enough: written stays alive until the archive is closed, and libzip reads
    // from these bytes without taking them over.
    const std::string& bytes = written.value();
    zip_error_t error;
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    // ZIP_CHECKCONS makes opening fail when the directory and the local headers disagree.
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    ASSERT_NE(archive, nullptr) << zip_error_strerror(&error);
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        ASSERT_EQ(zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st), 0);
        EXPECT_TRUE(st.comp_method == ZIP_CM_DEFLATE || st.comp_method == ZIP_CM_STORE) << st.name;
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        ASSERT_NE(file, nullptr) << st.name;
        // Sized from the directory, so the read below confirms that the recorded size can really
        // be read.
        std::string data(static_cast<std::size_t>(st.size), '\0');
        EXPECT_EQ(zip_fread(file, data.data(), data.size()), static_cast<zip_int64_t>(st.size)) << st.name;
        char more;
        // At the end of the data a read gives 0, while a wrong checksum gives -1. Without this
        // extra read the mismatch could go unnoticed.
        EXPECT_EQ(zip_fread(file, &more, 1), 0) << st.name;  // the checksum is checked at the end
        zip_fclose(file);
    }
    zip_discard(archive);
}

}  // namespace
}  // namespace kestrel::workbook::testing

namespace kestrel::workbook::package {
namespace {

// find_markup gives what a plain search gives, whichever byte of the needle it looks for first.
TEST(PackageMarkup, FindMarkupFindsTheFirstOccurrenceAsAPlainSearch) {
    // In "?<<? <?" the first question mark has nothing before it, and the match is at offset 2,
    // not at the later one at 5. In the sheetData case the prefixed closing tag must be passed
    // over, which puts the match at offset 21.
    struct Case {
        std::string_view text, needle;
    } cases[] = {
        {"<a><?pi?></a>", "<?"},  // rare byte second
        {"?<<? <?", "<?"},        // the rare byte first seen where no match starts
        {"<?", "<?"},             // the whole text
        {"<", "<?"},              // a needle longer than the text
        {"", "<!DOCTYPE"},
        {"<!DOCTYP<!DOCTYPE x>", "<!DOCTYPE"},
        {"<!DOCTYPE", "<!DOCTYPE"},
        {"abc?>", "?>"},  // rare byte first, at the end
        {"<x:row></x:sheetData></sheetData>", "</sheetData"},
        {"</sheetDat", "</sheetData"},
        {"<row></row></row>", "</row"},  // no rare byte: a plain search
        {"no match here", "</row"},
    };
    for (const Case& c : cases) {
        // The standard search is the reference, so the table needs no offsets written by hand.
        const std::size_t plain = c.text.find(c.needle);
        const char* found = find_markup(c.text, c.needle);
        if (plain == std::string_view::npos) {
            EXPECT_EQ(found, nullptr) << c.text << " / " << c.needle;
        } else {
            // Compares addresses and not text, so a later occurrence of the same needle would
            // fail.
            EXPECT_EQ(found, c.text.data() + plain) << c.text << " / " << c.needle;
        }
    }
}

}  // namespace
}  // namespace kestrel::workbook::package
