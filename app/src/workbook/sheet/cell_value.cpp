/*
 * Turns cell values into text and numbers, and converts text to and from the _xHHHH_ escape form.
 * A number becomes plain decimal text without an exponent. Reading a number out of a cell goes
 * through that same text, except for whole numbers that fit 32 bits, which take a direct way to
 * the same result. Encoding and decoding share one test for what counts as an escape, so text that
 * merely looks like one survives being written and read back.
 */
#include "workbook/detail/sheet/cell_value.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "base/ascii.h"
#include "base/utf8.h"

namespace kestrel::workbook::sheet {

std::string format_number(double value) {
    if (!std::isfinite(value)) return value != value ? "NaN" : (value < 0 ? "-inf" : "inf");
    // The shortest round-trip digits in scientific form, then written out in full.
    char buffer[64];
    // 1234.5 gives "1.2345e+03" and 0.00025 gives "2.5e-04"; the steps below split off digits and
    // exponent and place the point anew.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (ec != std::errc{}) return "0";
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    std::string out;
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    const auto e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    // from_chars refuses a leading '+', so that sign is stepped over; a '-' is left for it to
    // read.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    // The decimal point sits after digit number (exponent + 1).
    const int point = exponent + 1;
    if (point <= 0) {
        // For 0.00025 the digits are "25" and point is -3, so three zeros go between "0." and
        // "25".
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        // 1e21 has the single digit "1" and point 22, so 21 zeros follow it. Zero also comes here,
        // with point 1 and nothing to add.
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        // For 1234.5 the digits "12345" are cut at point 4.
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

std::string cell_text(const CellValue& value) {
    switch (value.kind) {
        case CellValueKind::Empty:
            return {};
        case CellValueKind::Text:
        case CellValueKind::Error:
            // A shared string read without its table carries only its number in `shared`, which is
            // not consulted here; its text is empty until filled in.
            return value.text;
        case CellValueKind::Number:
            return format_number(value.number);
        case CellValueKind::Boolean:
            return value.boolean ? "TRUE" : "FALSE";
    }
    return {};
}

// Takes the first run of digits wherever it stands and ignores what surrounds it, signs included:
// "A-12.5" gives 12.
std::optional<std::uint32_t> cell_number(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && !(text[i] >= '0' && text[i] <= '9')) ++i;
    if (i == text.size()) return std::nullopt;
    std::uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the run is.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> cell_number(const CellValue& value) {
    // A whole number from 0 to 4294967295 is written as just its digits.
    if (value.kind == CellValueKind::Number && value.number >= 0 && value.number <= 4294967295.0 &&
        value.number == static_cast<double>(static_cast<std::uint32_t>(value.number))) {
        // The range test has to come before this cast, since converting a double that uint32_t
        // cannot hold is undefined. NaN fails that test too.
        return static_cast<std::uint32_t>(value.number);
    }
    if (value.kind == CellValueKind::Empty) return std::nullopt;
    // 2.5 becomes "2.5" and gives 2; a boolean's text has no digits and gives nothing.
    return cell_number(cell_text(value));
}

namespace {

// The code unit of an escape "_xHHHH_" at text[pos], or -1.
long escape_at(std::string_view text, std::size_t pos) {
    // The length test comes first because decode_escapes may ask about a position at the very end
    // of the text.
    if (pos + 7 > text.size() || text[pos] != '_' || text[pos + 1] != 'x' || text[pos + 6] != '_') return -1;
    long value = 0;
    for (std::size_t k = 2; k < 6; ++k) {
        const int digit = ascii::hex_value(text[pos + k]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

std::string decode_escapes(std::string_view text) {
    if (text.find("_x") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const long unit = text[i] == '_' ? escape_at(text, i) : -1;
        if (unit < 0) {
            out += text[i++];
            continue;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // Characters above U+FFFF are written as two adjacent escapes: _xD83D__xDE00_ gives
            // 0x10000 + 0xF400 + 0x200, which is U+1F600.
            const long low = escape_at(text, i + 7);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                utf8::append(out, static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
                i += 14;
                continue;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            out.append(text.substr(i, 7));  // a lone surrogate is no character
        } else {
            utf8::append(out, static_cast<char32_t>(unit));
        }
        // Steps past the whole escape, so its result is never scanned again: "_x005F_x0041_" gives
        // the literal "_x0041_", not "A".
        i += 7;
    }
    return out;
}

std::string encode_escapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto escape = [&out](unsigned unit) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        out += "_x";
        // Writes four digits from the highest down, zeros included, as escape_at expects: 0x0B
        // gives _x000B_.
        for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
        out += '_';
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '_' && escape_at(text, i) >= 0) {
            escape('_');  // a literal "_xHHHH_" must not read back as an escape
            ++i;
        } else if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
            // A CR is written as the reference &#13; when the document is printed, which every
            // XML reader turns back into a CR; _x000D_ shows literally in some readers.
            escape(byte);
            ++i;
        } else if (byte == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xBE ||
                    static_cast<unsigned char>(text[i + 2]) == 0xBF)) {
            // U+FFFE and U+FFFF, three bytes each in UTF-8, are not allowed in XML 1.0 even as
            // references.
            escape(static_cast<unsigned char>(text[i + 2]) == 0xBE ? 0xFFFE : 0xFFFF);
            i += 3;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// The match is exact, case and punctuation included. The row reader refuses error cells whose code
// is not listed here.
bool is_known_error_code(std::string_view code) {
    // The classic seven, and those newer spreadsheet versions store for dynamic arrays, data
    // types and external data.
    static constexpr std::array<std::string_view, 15> kCodes = {
        "#NULL!",  "#DIV/0!", "#VALUE!", "#REF!",     "#NAME?",    "#NUM!",     "#N/A",   "#GETTING_DATA",
        "#SPILL!", "#CALC!",  "#FIELD!", "#BLOCKED!", "#CONNECT!", "#UNKNOWN!", "#BUSY!",
    };
    return std::find(kCodes.begin(), kCodes.end(), code) != kCodes.end();
}

}  // namespace kestrel::workbook::sheet
