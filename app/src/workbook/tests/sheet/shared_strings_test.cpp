// A shared string table as parsed: written back as it came, read as its texts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <pugixml.hpp>

#include "workbook/detail/package/xml_part.h"
#include "workbook/detail/sheet/shared_strings.h"

namespace kestrel::workbook::testing {
using namespace kestrel::workbook::package;
using namespace kestrel::workbook::sheet;

namespace {

TEST(SharedStrings, ParsedDocumentWritesBackAsItCame) {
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

}  // namespace
}  // namespace kestrel::workbook::testing
