// The number and escape forms of cell values.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "workbook/detail/sheet/cell_value.h"

namespace kestrel::workbook::testing {
using namespace kestrel::workbook::sheet;

namespace {

// Runs tables of inputs through the conversions of cell values: a double to its decimal text, a
// text to the first number in it, and the _xHHHH_ escapes to characters and back. Where a
// conversion can be undone, the tests undo it and compare with the start.
TEST(CellValues, NumbersInShortestFormWithoutExponent) {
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
        // Reading the text back must give the very same double, which is why 0.1 + 0.2 keeps all
        // seventeen digits.
        EXPECT_EQ(std::strtod(format_number(value).c_str(), nullptr), value) << text;
    }
}

TEST(CellValues, CellNumberIsTheFirstDigitRun) {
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
        // The run must fit 32 bits: 4294967295 is taken, one more gives nothing, and a run that is
        // too long does not make way for the "1" after it.
        EXPECT_EQ(cell_number(text), number) << text;
    }
}

TEST(CellValues, EscapesDecodeAndEncodeBack) {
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
        // Decoded text is not decoded again: _x005F_ gives an underscore, and the x0041_ behind it
        // stays. A surrogate pair becomes one character, a lone half stays as written.
        EXPECT_EQ(decode_escapes(stored), text) << stored;
    }
    for (const std::string text :
         {"line\r\nbreak", "_x0041_ literal", "bell\x07", "tab\tand\nnewline", "\xEF\xBF\xBE"}) {
        EXPECT_EQ(decode_escapes(encode_escapes(text)), text);
    }
    // Line breaks stay as they are; only the control character is escaped.
    EXPECT_EQ(encode_escapes("a\r\nb\x01"), "a\r\nb_x0001_");
}

}  // namespace
}  // namespace kestrel::workbook::testing
