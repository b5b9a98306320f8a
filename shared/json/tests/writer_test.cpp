#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "json/reader.h"
#include "json/writer.h"
#include "plain_run.h"

namespace kestrel {
namespace {

TEST(JsonWriter, EscapesOnlyWhatMustBeEscaped) {
    std::string out;
    append_json_string(out, std::string("q\"b\\s/\b\t\n\f\r\x01\x1f\x7f\xEA\xB0\x80", 18));
    EXPECT_EQ(out, "\"q\\\"b\\\\s/\\b\\t\\n\\f\\r\\u0001\\u001f\x7f\xEA\xB0\x80\\u0000\"");
}

TEST(JsonWriter, DoublesInShortestForm) {
    struct Case {
        double value;
        const char* text;
    };
    for (const Case& c : {Case{0.1, "0.1"}, Case{3.0, "3.0"}, Case{100.0, "100.0"}, Case{-2.5, "-2.5"},
                          Case{0.0, "0.0"}, Case{-0.0, "-0.0"}, Case{1e300, "1e300"}, Case{1.5e-7, "1.5e-7"},
                          Case{0.0001, "0.0001"}, Case{0.00001, "0.00001"}, Case{0.000001, "1e-6"}, Case{1e16, "1e16"},
                          Case{1234567890123456.0, "1234567890123456.0"},
                          Case{1.8446744073709552e19, "1.8446744073709552e19"}, Case{12.34, "12.34"}}) {
        std::string out;
        append_json_double(out, c.value);
        EXPECT_EQ(out, c.text);
        // And it reads back to the same value.
        Result<Json> back = parse_json(out);
        ASSERT_TRUE(back.ok()) << out;
        EXPECT_EQ(back.value().get<double>(), c.value);
    }
}

TEST(JsonWriter, LayoutsCompactAndIndented) {
    Json value = parse_json(R"({"a":[1,{"b":null}],"c":{},"d":[],"e":true,"f":-3})").value();
    EXPECT_EQ(to_compact_json(value), R"({"a":[1,{"b":null}],"c":{},"d":[],"e":true,"f":-3})");
    std::string pretty;
    append_pretty_json(pretty, value);
    EXPECT_EQ(pretty,
              "{\n"
              "  \"a\": [\n"
              "    1,\n"
              "    {\n"
              "      \"b\": null\n"
              "    }\n"
              "  ],\n"
              "  \"c\": {},\n"
              "  \"d\": [],\n"
              "  \"e\": true,\n"
              "  \"f\": -3\n"
              "}");
}

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

// The eight-bytes-at-a-time scan must stop exactly where a byte-by-byte scan stops, wherever in
// a word the first byte to escape falls, whatever follows it in the word (a second one, high
// bytes) and whether or not the text ends within the word.
TEST(JsonPlainRun, StopsAtTheFirstByteThatNeedsAnEscape) {
    const std::string stoppers = std::string("\"\\\x1F\x01", 4) + std::string(1, '\0');
    for (char stopper : stoppers) {
        for (std::size_t at = 0; at < 19; ++at) {
            for (const char after : {'a', '"', '\x80', '\xFF'}) {
                std::string text(19, 'a');
                text.replace(0, 3, "\xC3\xA9 ");  // bytes from 0x80 up and the blank pass
                text[at] = stopper;
                if (at + 1 < text.size()) text[at + 1] = after;
                EXPECT_EQ(json_detail::plain_run(text.data(), text.size()), at)
                    << "byte " << static_cast<int>(static_cast<unsigned char>(stopper)) << " at " << at;
                EXPECT_EQ(json_detail::plain_run(text.data(), at), at);
            }
        }
    }
    const std::string plain = "\x7F\xFF\x80 ~!#[]{} Ti\xE1\xBA\xBFng Vi\xE1\xBB\x87t";
    EXPECT_EQ(json_detail::plain_run(plain.data(), plain.size()), plain.size());
}

}  // namespace
}  // namespace kestrel
