/*
 * Lays out Json values as text, walking them recursively and appending to a string the caller
 * owns. append_compact_json and append_pretty_json handle arrays and objects themselves and leave
 * other values to append_scalar, so the two layouts differ only in blanks and line ends. Members
 * come out in the order the object holds them. write_compact_json builds on the compact layout and
 * passes a top-level array on in blocks.
 */
#include "json/writer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "plain_run.h"

namespace kestrel {

// text must not be a view into out: growing out may move its buffer before text is copied.
void append_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Most texts need no escape: they go out in one piece.
    const std::size_t plain = json_detail::plain_run(text.data(), text.size());
    if (plain == text.size()) {
        const std::size_t at = out.size();
        out.resize(at + text.size() + 2);
        char* to = out.data() + at;
        to[0] = '"';
        std::memcpy(to + 1, text.data(), text.size());
        to[text.size() + 1] = '"';
        return;
    }
    out.push_back('"');
    // Start of the bytes not yet written. It is 0 although the loop starts at plain, so the first
    // append brings the plain prefix along.
    std::size_t run = 0;
    for (std::size_t i = plain; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        out.push_back('\\');
        switch (c) {
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '\b':
                out.push_back('b');
                break;
            case '\t':
                out.push_back('t');
                break;
            case '\n':
                out.push_back('n');
                break;
            case '\f':
                out.push_back('f');
                break;
            case '\r':
                out.push_back('r');
                break;
            default:
                out.append("u00");
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 0xF]);
        }
    }
    out.append(text.data() + run, text.size() - run);
    out.push_back('"');
}

void append_json_double(std::string& out, double value) {
    // JSON has no infinity or NaN, so such a value reads back as null, not as a number.
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    // The sign is kept because the reader turns -0.0 back into a negative zero.
    if (value == 0) {
        out.append(std::signbit(value) ? "-0.0" : "0.0");
        return;
    }
    // The shortest digits that read back to the same value, then laid out the way the label
    // file has always been written: plain decimals for moderate exponents, else d.ddde-7.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    if (sci.front() == '-') {
        out.push_back('-');
        sci.remove_prefix(1);
    }
    std::size_t e = sci.find('e');
    std::string digits;
    digits.push_back(sci[0]);
    // 1e+02 has no point: e is 1, there are no more digits, and e - 2 would wrap.
    if (e > 1) digits.append(sci.substr(2, e - 2));
    int exp10 = std::atoi(std::string(sci.substr(e + 1)).c_str());
    int length = static_cast<int>(digits.size());
    int kk = exp10 + 1;  // position of the decimal point relative to the first digit
    int k = kk - length;
    // All digits stand before the point: 100 has digits 1, kk 3 and k 2, giving 100.0. The .0
    // makes it read back as a double. 1e15 is still written out, 1e16 is not.
    if (k >= 0 && kk <= 16) {
        out.append(digits);
        out.append(static_cast<std::size_t>(k), '0');
        out.append(".0");
    } else if (kk > 0 && kk <= 16) {
        // The point falls among the digits: 1234.5 has digits 12345 and kk 4.
        out.append(digits, 0, static_cast<std::size_t>(kk));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(kk));
    } else if (kk > -5 && kk <= 0) {
        // 0.00012 has digits 12 and kk -3, so three zeros follow the point. 0.00001 is still
        // written this way, 1e-6 is not.
        out.append("0.");
        out.append(static_cast<std::size_t>(-kk), '0');
        out.append(digits);
    } else {
        out.push_back(digits[0]);
        if (length > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('e');
        // kk - 1 is exp10 again, now without plus sign or leading zero: 1.5e-07 becomes 1.5e-7.
        out.append(std::to_string(kk - 1));
    }
}

namespace {

template <class Integer>
void append_integer(std::string& out, Integer value) {
    // The longest 64-bit integers take 20 characters, so to_chars has room; it adds no terminating
    // zero, hence the explicit length.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

void append_scalar(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            out.append("null");
            break;
        case Json::value_t::boolean:
            out.append(value.get<bool>() ? "true" : "false");
            break;
        case Json::value_t::number_integer:
            append_integer(out, value.get<std::int64_t>());
            break;
        // Kept apart from the signed case: 18446744073709551615 taken as int64_t would come out as
        // -1.
        case Json::value_t::number_unsigned:
            append_integer(out, value.get<std::uint64_t>());
            break;
        case Json::value_t::number_float:
            append_json_double(out, value.get<double>());
            break;
        case Json::value_t::string:
            append_json_string(out, value.get_ref<const std::string&>());
            break;
        default:
            out.append("null");
            break;  // binary and discarded values never occur here
    }
}

void append_indent(std::string& out, int level) { out.append(static_cast<std::size_t>(level) * 2, ' '); }

}  // namespace

void append_compact_json(std::string& out, const Json& value) {
    if (value.is_array()) {
        out.push_back('[');
        bool first = true;
        for (const Json& element : value) {
            if (!first) out.push_back(',');
            first = false;
            append_compact_json(out, element);
        }
        out.push_back(']');
    } else if (value.is_object()) {
        out.push_back('{');
        bool first = true;
        // Iterating over the Json itself would give the values without their names.
        for (const auto& [name, member] : value.get_ref<const Json::object_t&>()) {
            if (!first) out.push_back(',');
            first = false;
            append_json_string(out, name);
            out.push_back(':');
            append_compact_json(out, member);
        }
        out.push_back('}');
    } else {
        append_scalar(out, value);
    }
}

bool write_compact_json(const Json& value, const std::function<bool(std::string_view)>& sink, std::size_t block_bytes) {
    // Only a top-level array is split; another value, even a large object, is laid out whole and
    // sent once.
    if (!value.is_array()) return sink(to_compact_json(value));
    std::string block = "[";
    bool first = true;
    for (const Json& element : value) {
        if (!first) block.push_back(',');
        first = false;
        append_compact_json(block, element);
        // Tested after whole elements, so a block can exceed block_bytes. With a limit of 2, [1,2]
        // goes out as "[1", then ",2", then "]".
        if (block.size() >= block_bytes) {
            if (!sink(block)) return false;
            block.clear();
        }
    }
    // The closing bracket is still unsent, so the last call to sink is never empty; an empty array
    // sends "[]".
    block.push_back(']');
    return sink(block);
}

std::string to_compact_json(const Json& value) {
    std::string out;
    append_compact_json(out, value);
    return out;
}

// Writes the opening bracket where out ends, without indenting it, so that it can follow a
// member's name on the same line. Empty containers stay on one line.
void append_pretty_json(std::string& out, const Json& value, int indent) {
    if (value.is_array() && !value.empty()) {
        out.append("[\n");
        bool first = true;
        for (const Json& element : value) {
            if (!first) out.append(",\n");
            first = false;
            append_indent(out, indent + 1);
            append_pretty_json(out, element, indent + 1);
        }
        out.push_back('\n');
        append_indent(out, indent);
        out.push_back(']');
    } else if (value.is_object() && !value.empty()) {
        out.append("{\n");
        bool first = true;
        for (const auto& [name, member] : value.get_ref<const Json::object_t&>()) {
            if (!first) out.append(",\n");
            first = false;
            append_indent(out, indent + 1);
            append_json_string(out, name);
            out.append(": ");
            append_pretty_json(out, member, indent + 1);
        }
        out.push_back('\n');
        append_indent(out, indent);
        out.push_back('}');
    } else if (value.is_array()) {
        out.append("[]");
    } else if (value.is_object()) {
        out.append("{}");
    } else {
        append_scalar(out, value);
    }
}

}  // namespace kestrel
