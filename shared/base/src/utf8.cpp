/*
 * Checks, repairs, decodes and encodes UTF-8, keeping no state between calls. repaired copies up
 * to the offset from first_invalid, asks sequence_at how many bytes to replace, and goes on behind
 * them. next does no checking, so to_utf16 repairs its text before decoding; for trim and
 * join_words the caller must see to valid text. from_utf16 builds its output through append.
 */
#include "base/utf8.h"

#include <cstring>

namespace kestrel::utf8 {

std::size_t first_invalid(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        // Whole words of ASCII first: most of a workbook's XML is ASCII.
        while (i + 8 <= size) {
            // memcpy reads the word without needing alignment. The mask tests the top bit of all
            // eight bytes at once, so byte order does not matter.
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= size) break;
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        char32_t min;
        char32_t value;
        // C0 and C1 could only start overlong forms, and F5 upwards only values above U+10FFFF, so
        // they fall through to invalid along with stray continuation bytes.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, min = 0x80, value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, min = 0x800, value = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, min = 0x10000, value = lead & 0x07;
        } else {
            return i;
        }
        // A sequence cut off by the end of the text is invalid from its lead byte; this also keeps
        // the loop below in bounds.
        if (i + length > size) return i;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next_byte = bytes[i + k];
            if ((next_byte & 0xC0) != 0x80) return i;
            value = (value << 6) | (next_byte & 0x3F);
        }
        // The bit pattern alone admits forbidden values: E0 80 80 decodes to 0, below min 0x800;
        // ED A0 80 to the surrogate 0xD800; F4 90 80 80 to 0x110000.
        if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return i;
        i += length;
    }
    return size;
}

namespace {

// Length of the valid sequence at `at`, or 0 with `bad` set to the length of the maximal invalid
// subsequence to replace (at least 1).
std::size_t sequence_at(std::string_view text, std::size_t at, std::size_t& bad) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    // At least one byte is replaced, which keeps the loop in repaired moving forward.
    bad = 1;
    if (first < 0x80) return 1;
    std::size_t length;
    // Range allowed for the second byte. The narrowed ranges below exclude overlong forms,
    // surrogates and values above U+10FFFF at that byte already, so ED A0 80 stops with bad at 1
    // and ends up as three U+FFFD.
    unsigned char low = 0x80, high = 0xBF;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        if (first == 0xE0) low = 0xA0;
        if (first == 0xED) high = 0x9F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        if (first == 0xF0) low = 0x90;
        if (first == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= text.size()) return 0;
        const unsigned char next_byte = byte(at + i);
        if (next_byte < low || next_byte > high) return 0;
        // Later continuation bytes have the full range again.
        low = 0x80;
        high = 0xBF;
        // Counts the bytes accepted so far: F0 9F 98 at the end of the text leaves bad at 3, so
        // the three become one U+FFFD.
        bad = i + 1;
    }
    return length;
}

}  // namespace

std::string repaired(std::string_view text) {
    std::string out;
    // A little spare room, as one bad byte grows to the three bytes of U+FFFD.
    out.reserve(text.size() + 8);
    std::size_t at = 0;
    while (at < text.size()) {
        // Copy the valid stretch whole, then replace what follows it.
        const std::size_t bad_at = at + first_invalid(text.substr(at));
        out.append(text.substr(at, bad_at - at));
        if (bad_at == text.size()) break;
        std::size_t bad = 1;
        // The returned length is not needed, because first_invalid already rejected this position.
        // Both functions must agree on what is valid, or a good character would be replaced.
        sequence_at(text, bad_at, bad);
        out += "\xEF\xBF\xBD";
        at = bad_at + bad;
    }
    return out;
}

// The lead byte takes the top bits, each further byte six more: U+20AC becomes E2 82 AC.
void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Needs pos < text.size() and pos at the start of a character; the lead byte alone decides the
// length.
char32_t next(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // Keeps the reads and the new pos inside the text.
    if (pos + length > text.size()) length = text.size() - pos;
    char32_t value = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (std::size_t k = 1; k < length; ++k) value = (value << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3F);
    pos += length;
    return value;
}

bool is_white_space(char32_t c) {
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    // Nothing from U+0021 to U+0084 is white space, so visible ASCII is settled here.
    if (c < 0x85) return false;
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim(std::string_view text) {
    // Most texts begin and end with a visible ASCII character.
    if (text.empty() ||
        (static_cast<unsigned char>(text.front()) > 0x20 && static_cast<unsigned char>(text.front()) < 0x80 &&
         static_cast<unsigned char>(text.back()) > 0x20 && static_cast<unsigned char>(text.back()) < 0x80)) {
        return text;
    }
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t pos = begin;
        if (!is_white_space(next(text, pos))) break;
        begin = pos;
    }
    // Characters are decoded forwards, so the end is found by remembering where the last visible
    // one stopped. In " a b " begin is 1 and end moves to 2, then 4, giving "a b". Text of white
    // space alone leaves end at begin, an empty view.
    std::size_t end = begin;
    for (std::size_t pos = begin; pos < text.size();) {
        if (!is_white_space(next(text, pos))) end = pos;
    }
    return text.substr(begin, end - begin);
}

std::string join_words(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool in_gap = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte > 0x20 && byte < 0x80) {  // visible ASCII, the bulk of most labels
            // The '_' is written when the next word starts, not when the gap does, so white space
            // at the end leaves none; the test of out drops it at the start.
            if (in_gap && !out.empty()) out += '_';
            in_gap = false;
            out += text[pos++];
            continue;
        }
        const std::size_t start = pos;
        if (is_white_space(next(text, pos))) {
            in_gap = true;
            continue;
        }
        if (in_gap && !out.empty()) out += '_';
        in_gap = false;
        // The character's bytes are copied as they stand, without encoding them again.
        out.append(text.substr(start, pos - start));
    }
    return out;
}

std::u16string to_utf16(std::string_view text) {
    std::u16string out;
    // Enough for the whole result: a character takes no more UTF-16 units than it has UTF-8 bytes.
    out.reserve(text.size());
    const std::string checked = is_valid(text) ? std::string() : repaired(text);
    // An empty checked means the text was valid, since repairing invalid text leaves at least one
    // U+FFFD. Valid text is thus read without a copy.
    const std::string_view valid = checked.empty() ? text : std::string_view(checked);
    for (std::size_t pos = 0; pos < valid.size();) {
        const char32_t c = next(valid, pos);
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            // A surrogate pair carries 20 bits, ten in each unit: U+1F600 less 0x10000 is 0xF600,
            // which gives D83D and DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

std::string from_utf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A high surrogate counts only with a low one right behind it; the pair then takes an
        // extra step of i.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            append(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                            (static_cast<char32_t>(text[i + 1]) - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // Consumes one unit, so the next is judged afresh: D800 D83D DE00 gives U+FFFD, then
            // U+1F600.
            append(out, 0xFFFD);
        } else {
            append(out, unit);
        }
    }
    return out;
}

}  // namespace kestrel::utf8
