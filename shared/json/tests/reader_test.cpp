/*
 * Checks parse_json from both sides: which texts it refuses and with what exact message, and which
 * value, type and member order it builds from texts it accepts. A table of broken texts feeds one
 * parameterised test, while the plain tests below it cover encoding, nesting depth, numbers,
 * strings and duplicate keys. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "json/reader.h"
#include "test-support/case_name.h"

namespace kestrel {
namespace {

// One refused text with its full expected message. The text is a std::string so that a case can
// build it, as the 128 brackets for the depth limit do.
struct SyntaxCase {
    const char* what;
    std::string text;
    std::string error;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SyntaxCase; without it a report would show the struct's raw bytes.
void PrintTo(const SyntaxCase& c, std::ostream* os) { *os << c.what; }

class JsonSyntaxError : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(JsonSyntaxError, NamesMessageLineAndColumn) {
    Result<Json> parsed = parse_json(GetParam().text);
    // ASSERT leaves the test when the text is accepted, so error() is read only from a failed
    // result.
    ASSERT_FALSE(parsed.ok()) << GetParam().text;
    EXPECT_EQ(parsed.error().text, GetParam().error) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, JsonSyntaxError,
    ::testing::Values(
        SyntaxCase{"empty text", "", "EOF while parsing a value at line 1 column 0"},
        SyntaxCase{"only white space", "  \n", "EOF while parsing a value at line 2 column 0"},
        SyntaxCase{"open list", "[", "EOF while parsing a list at line 1 column 1"},
        SyntaxCase{"list without its end", "[1", "EOF while parsing a list at line 1 column 2"},
        SyntaxCase{"list ending in a comma", "[1,", "EOF while parsing a value at line 1 column 3"},
        SyntaxCase{"open object", "{", "EOF while parsing an object at line 1 column 1"},
        SyntaxCase{"object ending after a key", "{\"a\"", "EOF while parsing an object at line 1 column 4"},
        SyntaxCase{"object ending after the colon", "{\"a\":", "EOF while parsing a value at line 1 column 5"},
        SyntaxCase{"object ending after a comma", "{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
        SyntaxCase{"unclosed string", "\"abc", "EOF while parsing a string at line 1 column 4"},
        SyntaxCase{"string ending in a backslash", "\"\\", "EOF while parsing a string at line 1 column 2"},
        SyntaxCase{"string ending inside a hex escape", "\"\\u12", "EOF while parsing a string at line 1 column 5"},
        SyntaxCase{"missing colon", "{\"a\" 1}", "expected `:` at line 1 column 6"},
        SyntaxCase{"missing comma in a list", "[1 2]", "expected `,` or `]` at line 1 column 4"},
        SyntaxCase{"missing comma in an object", "{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        SyntaxCase{"cut null", "nul", "EOF while parsing a value at line 1 column 3"},
        SyntaxCase{"misspelt null", "nulx", "expected ident at line 1 column 4"},
        SyntaxCase{"cut true", "tru", "EOF while parsing a value at line 1 column 3"},
        SyntaxCase{"misspelt false", "fals3", "expected ident at line 1 column 5"},
        SyntaxCase{"closing bracket first", "]", "expected value at line 1 column 1"},
        SyntaxCase{"list starting with a comma", "[,1]", "expected value at line 1 column 2"},
        SyntaxCase{"unknown escape", "\"\\x\"", "invalid escape at line 1 column 3"},
        SyntaxCase{"hex escape with a letter past F", "\"\\u12G4\"", "invalid escape at line 1 column 6"},
        SyntaxCase{"leading zero", "01", "invalid number at line 1 column 2"},
        SyntaxCase{"minus without digits", "-a", "invalid number at line 1 column 2"},
        SyntaxCase{"minus alone", "-", "EOF while parsing a value at line 1 column 1"},
        SyntaxCase{"point at the end", "1.", "EOF while parsing a value at line 1 column 2"},
        SyntaxCase{"point without fraction digits", "1.x", "invalid number at line 1 column 3"},
        SyntaxCase{"exponent without digits at the end", "1e", "EOF while parsing a value at line 1 column 2"},
        SyntaxCase{"signed exponent without digits", "1e+x", "invalid number at line 1 column 4"},
        SyntaxCase{"number out of range", "1e400", "number out of range at line 1 column 5"},
        SyntaxCase{"line break in a string", "\"a\nb\"",
                   "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        SyntaxCase{"tab in a string", "\"\t\"",
                   "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
        SyntaxCase{"number as key", "{1:2}", "key must be a string at line 1 column 2"},
        SyntaxCase{"object starting with a comma", "{,}", "key must be a string at line 1 column 2"},
        SyntaxCase{"lone trailing surrogate", "\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        SyntaxCase{"leading surrogate before another escape", "\"\\ud800\\u0041\"",
                   "lone leading surrogate in hex escape at line 1 column 13"},
        SyntaxCase{"leading surrogate before plain text", "\"\\ud800x\"",
                   "unexpected end of hex escape at line 1 column 7"},
        SyntaxCase{"trailing comma in a list", "[1,]", "trailing comma at line 1 column 4"},
        SyntaxCase{"trailing comma in an object", "{\"a\":1,}", "trailing comma at line 1 column 8"},
        SyntaxCase{"text after the value", "{} x", "trailing characters at line 1 column 4"},
        SyntaxCase{"second value", "1 2", "trailing characters at line 1 column 3"},
        SyntaxCase{"nesting too deep", std::string(128, '['), "recursion limit exceeded at line 1 column 128"},
        SyntaxCase{"line and column on a later line", "{\n  \"a\": [\n    1,\n    2\n  ]\n  \"b\"\n}",
                   "expected `,` or `}` at line 6 column 3"},
        // Columns count bytes, so a Hangul syllable before the fault counts three.
        SyntaxCase{"columns count bytes", "[\"\xEA\xB0\x80\" x]", "expected `,` or `]` at line 1 column 8"}),
    kestrel::testing::NameFromWhat{});

TEST(JsonReader, RefusesInvalidUtf8) {
    // In order: a byte that never occurs in UTF-8, an overlong slash, an encoded surrogate
    // (U+D800), and a three-byte sequence that is cut short and has a bad second byte. The message
    // carries no position, unlike the syntax errors.
    for (std::string bad :
         {std::string("\xFF"), std::string("\"\xC0\xAF\""), std::string("\"\xED\xA0\x80\""), std::string("\xE0\x80")}) {
        Result<Json> parsed = parse_json(bad);
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error().text, "stream did not contain valid UTF-8");
    }
}

TEST(JsonReader, NestsUpTo127Levels) {
    std::string text = std::string(127, '[') + std::string(127, ']');
    Result<Json> parsed = parse_json(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error().text;
    // Deep nesting of objects counts the same way.
    std::string objects;
    // Each round adds five bytes, so 127 objects take 635 and the brace of the 128th is byte 636.
    // The objects can stay unclosed because the error comes at that brace.
    for (int i = 0; i < 128; ++i) objects += "{\"a\":";
    EXPECT_EQ(parse_json(objects).error().text, "recursion limit exceeded at line 1 column 636");
}

TEST(JsonReader, NumberTypesFollowTheLiteral) {
    struct Case {
        const char* text;
        Json::value_t type;
    };
    // A literal without point or exponent stays an integer while it fits, up to 2^64-1 unsigned
    // and down to -2^63 signed; one step past either gives a double. -0 is a double because an
    // integer has no negative zero. A point or exponent makes a double even of whole values such
    // as 3.0 and 1e2.
    for (const Case& c : {
             Case{"0", Json::value_t::number_unsigned},
             Case{"18446744073709551615", Json::value_t::number_unsigned},
             Case{"18446744073709551616", Json::value_t::number_float},
             Case{"-1", Json::value_t::number_integer},
             Case{"-9223372036854775808", Json::value_t::number_integer},
             Case{"-9223372036854775809", Json::value_t::number_float},
             Case{"-0", Json::value_t::number_float},
             Case{"3.0", Json::value_t::number_float},
             Case{"1e2", Json::value_t::number_float},
             Case{"1E-2", Json::value_t::number_float},
         }) {
        Result<Json> parsed = parse_json(c.text);
        ASSERT_TRUE(parsed.ok()) << c.text;
        EXPECT_EQ(parsed.value().type(), c.type) << c.text;
    }
    EXPECT_EQ(parse_json("18446744073709551615").value().get<std::uint64_t>(), 18446744073709551615ull);
    EXPECT_DOUBLE_EQ(parse_json("-12.5e-1").value().get<double>(), -1.25);
    // Too small a number becomes zero, whereas 1e400 is refused as out of range. This exponent
    // would not even fit a 32-bit integer.
    EXPECT_EQ(parse_json("1e-999999999999").value().get<double>(), 0.0);
}

TEST(JsonReader, StringsDecodeEscapesAndKeepUtf8) {
    // The raw literal leaves its backslashes for the parser to decode; the ordinary literal after
    // it supplies real UTF-8 bytes and the closing quote. The last two escapes are a surrogate
    // pair: 0x10000 + (0x3D << 10) + 0x200 = U+1F600, the bytes F0 9F 98 80 in the expected text.
    Result<Json> parsed = parse_json(R"("a\"\\\/\b\f\n\r\t\u0041\u00e9\uac00\ud83d\ude00)"
                                     "\xEA\xB0\x80\"");
    ASSERT_TRUE(parsed.ok()) << parsed.error().text;
    EXPECT_EQ(parsed.value().get<std::string>(), "a\"\\/\b\f\n\r\tA\xC3\xA9\xEA\xB0\x80\xF0\x9F\x98\x80\xEA\xB0\x80");
}

TEST(JsonReader, ObjectsKeepOrderAndTheLaterDuplicateWins) {
    Result<Json> parsed = parse_json(R"({"b":1,"a":2,"b":3})");
    ASSERT_TRUE(parsed.ok());
    // The second b replaces the value but keeps the first b's place, so b is still written before
    // a.
    EXPECT_EQ(parsed.value().dump(), R"({"b":3,"a":2})");

    // Past the size where members are indexed by name, the same rules hold.
    std::string text = "{";
    for (int i = 0; i < 100; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    // Each member above ends in a comma, so the repeated k5 can follow directly. It overwrites the
    // 5 and adds no member, which leaves 100, not 101.
    text += "\"k5\":\"again\"}";
    Result<Json> big = parse_json(text);
    ASSERT_TRUE(big.ok());
    EXPECT_EQ(big.value().size(), 100u);
    EXPECT_EQ(big.value()["k5"], "again");
    EXPECT_EQ(big.value().begin().key(), "k0");
}

}  // namespace
}  // namespace kestrel
