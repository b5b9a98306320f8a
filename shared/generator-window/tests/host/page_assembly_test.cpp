/*
 * Checks how the page is built as one text: the icon becomes an escaped data address, the language
 * a script statement, and the pieces replace placeholders in the template one after another. Each
 * step works on the text left by the step before, so the order decides what a piece's own
 * placeholders turn into.
 */
#include "generator-window/page_assembly.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrel {
namespace {

TEST(IconAddress, EscapesEveryByteInFileOrder) {
    // The length is given because the text starts with zero bytes, which would end a plain C
    // string at once. The literal is split since "\x00A" would be read as one hexadecimal escape.
    const std::string icon(
        "\x00\x00\x01\x00"
        "Az09%,\xFF",
        11);
    std::string address = icon_address(icon);
    EXPECT_EQ(address, "data:image/x-icon,%00%00%01%00%41%7A%30%39%25%2C%FF");
    // The prefix has 18 characters and each byte takes three, so 11 bytes give 51.
    EXPECT_EQ(address.size(), 18 + 3 * icon.size());
}

TEST(IconAddress, OfEmptyFileIsThePrefixAlone) { EXPECT_EQ(icon_address(""), "data:image/x-icon,"); }

TEST(LanguageLine, IsOneStatementWithTheQuotedCode) {
    for (const char* code : {"ko", "en", "zh", "vi"}) {
        EXPECT_EQ(language_line(code), std::string("const initialLanguage=\"") + code + "\";");
    }
}

struct ReplaceCase {
    std::string text, placeholder, piece, expected;
};

// The search goes on behind the inserted piece, so a piece holding its own placeholder cannot
// cause an endless loop. In "{{{x}}}" the match starts at the second brace, which leaves "{y}".
TEST(ReplaceAll, ReplacesEveryOccurrenceOnceWithoutRescanningThePiece) {
    const ReplaceCase cases[] = {
        {"a{{x}}b{{x}}c", "{{x}}", "-", "a-b-c"},
        {"none here", "{{x}}", "-", "none here"},
        {"{{x}}", "{{x}}", "{{x}}{{x}}", "{{x}}{{x}}"},  // a piece holding its own placeholder stays
        {"{{x}}{{x}}", "{{x}}", "", ""},
        {"{{{x}}}", "{{x}}", "y", "{y}"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        replace_all(text, c.placeholder, c.piece);
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST(AssemblePage, FillsTheSixPlaceholdersInOrderOnTheGrowingText) {
    PagePieces pieces{
        .page_template = "<{{icon}}|/* theme */|<!-- controls -->|/* language */\n/* common */\n/* program */\n>",
        // A piece that holds a later placeholder has it filled by the later step.
        .theme = "T/* program */",
        .controls = "C",
        .common_script = "S1\r\n",
        .program_script = "P2\r\n",
    };
    EXPECT_EQ(assemble_page(pieces, "I", "en"), "<I|TP2\r\n|C|const initialLanguage=\"en\";\nS1\r\n\nP2\r\n\n>");
}

TEST(AssemblePage, BeginAndFinishEqualTheWhole) {
    PagePieces pieces{"{{icon}}/* theme */<!-- controls -->/* language *//* common *//* program */", "t", "c", "s",
                      "p"};
    EXPECT_EQ(finish_page(begin_page(pieces, "i"), pieces, "vi"), assemble_page(pieces, "i", "vi"));
    // The first part fills icon, theme and controls, which do not depend on the language; the
    // language line and both scripts are left for finish_page.
    EXPECT_EQ(begin_page(pieces, "i"), "itc/* language *//* common *//* program */");
}

}  // namespace
}  // namespace kestrel
