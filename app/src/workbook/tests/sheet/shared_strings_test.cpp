// A shared string table as parsed: written back as it came, read as its texts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <pugixml.hpp>

#include "test_workbooks.h"
#include "workbook/detail/package/xml_part.h"
#include "workbook/detail/package/zip_read.h"
#include "workbook/detail/sheet/shared_strings.h"

namespace kestrel::workbook::testing {
using namespace kestrel::workbook::package;
using namespace kestrel::workbook::sheet;

namespace {

// Checks the two ways to the items of a shared string table against each other:
// read_shared_strings on a parsed document, and load_shared_strings on a package. The first test
// settles what parsing keeps and writes back; the second then uses the parsed document as the
// measure for the loader, over tables that are plain, unusual or broken.
TEST(SharedStrings, ParsedDocumentWritesBackAsItCame) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<sst xmlns=\"m\"><si><t xml:space=\"preserve\"> </t></si><si><t>a&amp;b</t></si></sst>";
    pugi::xml_document doc;
    ASSERT_TRUE(parse_xml("xl/sharedStrings.xml", xml, doc).ok());
    // The line break after the declaration is gone, while the single blank inside the first item
    // must survive both parsing and writing, or a text of blanks would be lost. The ampersand is
    // escaped again on the way out.
    EXPECT_EQ(xml_bytes(doc),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
              "<sst xmlns=\"m\"><si><t xml:space=\"preserve\"> </t></si><si><t>a&amp;b</t></si></sst>");
    auto strings = read_shared_strings(doc, "xl/sharedStrings.xml");
    ASSERT_TRUE(strings.ok());
    EXPECT_EQ(strings.value().items, (std::vector<std::string>{" ", "a&b"}));
}

// The items (joined by '|') or the failure text of a table.
std::string items_or_error(const kestrel::Result<SharedStrings>& strings) {
    if (!strings) return "error: " + strings.error().text;
    std::string joined;
    // The bar follows each item instead of standing between them, so an empty item still shows:
    // "a", " b " and "" give "a| b ||", and an empty table gives an empty text.
    for (const std::string& item : strings.value().items) joined += item + "|";
    return joined;
}

// A table laid out plainly is read straight from its text; every table, plain or not, gives the
// items or the failure that parsing it as a document gives.
TEST(SharedStrings, LoadedTableIsTheParsedDocumentsItems) {
    const std::string d = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
    // The count stays 3 however many items a case holds, so no result may depend on it.
    const std::string root = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"3\">";
    const std::string cases[] = {
        d + root + "<si><t>a</t></si><si><t xml:space=\"preserve\"> b </t></si><si><t></t></si></sst>",
        d + root + "<si><t>&lt;&gt;&amp;&quot;&apos;x&amp;</t></si><si><t>_x000D__x005F_x_</t></si></sst>",
        d + root + "</sst>",
        d + "<sst/>",
        // Items that look like needing a closer look, or just do not.
        d + root + "<si><t>a_b_</t></si><si><t>ends_x</t></si><si><t>a]b_X0041_</t></si><si><t>x_x0041_</t></si></sst>",
        d + root + "<si><t>a]]b</t></si></sst>",
        d + "<sst uniqueCount=\"4000000000\"><si><t>a count far beyond the items</t></si></sst>",
        root + "<si><t>no declaration</t></si></sst>",
        // Not plain: each goes to the document's parse.
        d + root + "<si><t>a\r\nb\rc</t></si></sst>",
        d + root + "<si><t>&#65;&#x42;</t></si></sst>",
        d + root + "<si><t>&#xD800;</t></si></sst>",
        d + root + "<si><t>a</t></si><si><r><t>b</t></r><r><rPr/><t>c</t></r><rPh><t>no</t></rPh></si></sst>",
        d + root + "<si><t>a</t></si>\n<si><t>b</t></si></sst>",
        d + root + "<si><t/></si><si><t>]]></t></si></sst>",
        d + root + "<si><t><![CDATA[<x>]]></t></si></sst>",
        d + "<x:sst xmlns:x=\"m\"><x:si><x:t>p</x:t></x:si></x:sst>",
        d + "<!-- <sst> --><sst><si><t>after a comment</t></si></sst><!-- </sst> -->",
        d + "<sst a=\"></sst>\"><si><t>q</t></si></sst>",
        d + "<sstx><si><t>r</t></si></sstx>",
        d + "<other><si><t>s</t></si></other>",
        d + root + "<si><t>unclosed</t></si>",
        d + root + "<si><t>a</t></si></sst><si>",
        d + root + "<si><t>&nbsp;</t></si></sst>",
        d + root + "<si><t>bad<t></si></sst>",
    };
    for (const std::string& table : cases) {
        std::vector<ZipEntry> entries = workbook_entries({{"Sheet1", ""}}, {"<t>x</t>"});
        for (ZipEntry& entry : entries) {
            // The table is swapped before the archive is built, so everything around it is an
            // ordinary workbook and only the table differs from case to case.
            if (entry.name == "xl/sharedStrings.xml") entry.bytes = table;
        }
        const std::string zip = zip_bytes(entries);
        auto package = load_package_bytes(as_bytes(zip));
        ASSERT_TRUE(package.ok()) << package.error().text;
        const auto loaded = load_shared_strings(package.value(), "xl/workbook.xml");

        pugi::xml_document doc;
        const Status parsed = parse_xml("xl/sharedStrings.xml", table, doc);
        // A table can fail while being parsed or while its items are read, and both failures get
        // the same prefix as in items_or_error. The loader must therefore agree on the failure
        // text as well, not just on the fact that it failed.
        const std::string expected =
            parsed ? items_or_error(read_shared_strings(doc, "xl/sharedStrings.xml")) : "error: " + parsed.error().text;
        EXPECT_EQ(items_or_error(loaded), expected) << table;
    }
}

}  // namespace
}  // namespace kestrel::workbook::testing
