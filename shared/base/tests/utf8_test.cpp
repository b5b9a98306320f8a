/*
 * Pins the UTF-8 helpers with tables of literal bytes, each pairing an input with its exact
 * result. The first test fixes how many replacement characters a malformed run yields, and the
 * validity test then leans on it: a text counts as valid exactly when repair leaves it unchanged.
 * The UTF-16 cases run in both directions, with separate one-way checks for input that has no
 * counterpart in the other encoding. The last test covers the white-space property and the two
 * helpers that trim and join by it.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace kestrel {
namespace {

// U+FFFD as its three UTF-8 bytes; expected texts repeat it once per bad sequence.
const std::string kReplacement = "\xEF\xBF\xBD";

// A cut-off but so far legal prefix gives one replacement: E2 82 could still have become a
// character. E0 80 could not, since E0 needs A0 to BF next, so E0, 80 and AF are each replaced
// alone.
TEST(Utf8Repair, KeepsValidTextAndReplacesEachBadSequence) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain /tmp/Labels.jsn", "plain /tmp/Labels.jsn"},
        {"한국어 中文 Tiếng Việt \xF0\x9F\x98\x80", "한국어 中文 Tiếng Việt \xF0\x9F\x98\x80"},
        {"caf\xE9", "caf" + kReplacement},                                                // Latin-1 byte
        {"\xC0\xAF", kReplacement + kReplacement},                                        // overlong lead byte
        {"\xE0\x80\xAF", kReplacement + kReplacement + kReplacement},                     // overlong three-byte form
        {"\xED\xA0\x80", kReplacement + kReplacement + kReplacement},                     // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement},  // above U+10FFFF
        {"\xE2\x82", kReplacement},                                                       // truncated at the end
        {"\xE2\x82x", kReplacement + "x"},                                                // truncated before a letter
        {"\x80\xBF", kReplacement + kReplacement},                                        // lone continuation bytes
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(utf8::repaired(input), expected) << input;
}

TEST(Utf8, ValidityAgreesWithTheRepair) {
    // F4 8F BF BF is U+10FFFF, the last code point, and F4 90 80 80 lies just past it. The FF
    // after ten ASCII bytes checks that a long plain run does not hide a bad end.
    const std::string cases[] = {"",
                                 "abc",
                                 "\xC3\xA9",
                                 "\xC0\x80",
                                 "\xED\xA0\x80",
                                 "\xF4\x8F\xBF\xBF",
                                 "\xF4\x90\x80\x80",
                                 "0123456789\xFF",
                                 "\xE2\x82"};
    for (const std::string& text : cases) {
        EXPECT_EQ(utf8::is_valid(text), utf8::repaired(text) == text) << text;
    }
}

TEST(Utf8, Utf16RoundTripsEveryScriptAndRepairsWhatItCannotCarry) {
    const std::pair<std::string, std::u16string> cases[] = {
        {"", u""},
        {"C:\\라벨\\标签\\Tệp.jsn", u"C:\\라벨\\标签\\Tệp.jsn"},
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},  // outside the basic plane: a surrogate pair
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    // The pair in the table works out as U+1F600 less 0x10000 = 0xF600: its upper bits 0x3D give
    // D83D, its low ten bits 0x200 give DE00.
    for (const auto& [text, units] : cases) {
        EXPECT_EQ(utf8::to_utf16(text), units) << text;
        EXPECT_EQ(utf8::from_utf16(units), text) << text;
    }
    // One way only: the lone E9 becomes U+FFFD, so converting back could not return the input.
    EXPECT_EQ(utf8::to_utf16("caf\xE9"), u"caf\xFFFD");
    // Windows allows an unpaired surrogate in a file name; UTF-8 cannot hold one.
    const char16_t lone_high[] = {u'a', 0xD800, u'b', 0};
    // Here the text ends right after the surrogate; in the array above a letter follows, which
    // must survive. The closing 0 only ends the array's text.
    const char16_t lone_low_last[] = {u'a', 0xDC00, 0};
    EXPECT_EQ(utf8::from_utf16(lone_high), "a" + kReplacement + "b");
    EXPECT_EQ(utf8::from_utf16(lone_low_last), "a" + kReplacement);
}

TEST(Utf8, WhiteSpaceIsTheUnicodeProperty) {
    // U+180E lost the property in Unicode 6.3; U+0085 and U+3000 have it.
    EXPECT_FALSE(utf8::is_white_space(0x180E));
    EXPECT_FALSE(utf8::is_white_space(0x200B));
    EXPECT_TRUE(utf8::is_white_space(0x85));
    EXPECT_TRUE(utf8::is_white_space(0x3000));
    EXPECT_EQ(utf8::trim("\xE3\x80\x80 en\t\n"), "en");
    // A run of blanks gives one underscore and the outer ones give none; C2 A0 is the no-break
    // space, which also separates words.
    EXPECT_EQ(utf8::join_words("  Door\topen\xC2\xA0now "), "Door_open_now");
}

}  // namespace
}  // namespace kestrel
