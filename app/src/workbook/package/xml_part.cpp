#include "workbook/detail/package/xml_part.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <variant>

#include "base/ascii.h"
#include "base/bytes.h"
#include "base/utf8.h"
#include "workbook/detail/package/failures.h"

namespace kestrel::workbook::package {

using kestrel::Status;

namespace {

// Bytes that need a look before parsing: controls other than tab, LF and CR, and '&'.
constexpr auto kNeedsLook = [] {
    std::array<bool, 256> table{};
    for (std::size_t b = 0; b < 0x20; ++b) table[b] = b != '\t' && b != '\n' && b != '\r';
    table[static_cast<std::size_t>('&')] = true;
    return table;
}();

// Whether text[at] lies inside a comment, a CDATA section or a processing instruction, where
// '&' is an ordinary character. Only asked about a '&' that starts no reference, so rarely.
bool in_literal_section(std::string_view text, std::size_t at) {
    std::size_t pos = 0;
    while ((pos = text.find('<', pos)) != std::string_view::npos && pos < at) {
        std::string_view close;
        if (text.compare(pos, 4, "<!--") == 0) {
            close = "-->";
        } else if (text.compare(pos, 9, "<![CDATA[") == 0) {
            close = "]]>";
        } else if (text.compare(pos, 2, "<?") == 0) {
            close = "?>";
        } else {
            ++pos;
            continue;
        }
        const std::size_t end = text.find(close, pos + 2);
        if (end == std::string_view::npos || end + close.size() > at) return true;
        pos = end + close.size();
    }
    return false;
}

// The length of the reference at text[at] ('&'), or the reason it is none. pugixml would read a
// character reference to U+0000 as the end of the text, keep an undefined entity as literal text
// and accept a bare '&'; none of them is XML. References to surrogates and beyond U+10FFFF are
// left to the UTF-8 check that follows parsing.
std::variant<std::size_t, const char*> reference_at(std::string_view text, std::size_t at) {
    std::string_view rest = text.substr(at + 1);
    for (std::string_view name : {"lt;", "gt;", "amp;", "quot;", "apos;"}) {
        if (rest.starts_with(name)) return name.size() + 1;
    }
    if (rest.starts_with('#')) {
        const bool hex = rest.size() > 1 && rest[1] == 'x';
        std::size_t pos = hex ? 2 : 1;
        std::uint64_t value = 0;
        const std::size_t first_digit = pos;
        for (; pos < rest.size() && pos < first_digit + 12; ++pos) {
            const char c = rest[pos];
            const int digit = hex ? ascii::hex_value(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
            if (digit < 0) break;
            value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
        }
        if (pos == first_digit || pos >= rest.size() || rest[pos] != ';') return "a malformed character reference";
        if (value < 0x20 && value != 0x9 && value != 0xA && value != 0xD) {
            return "a reference to a character XML cannot carry";
        }
        return pos + 2;
    }
    std::size_t pos = 0;
    while (pos < rest.size() && pos < 64 &&
           (std::isalnum(static_cast<unsigned char>(rest[pos])) || rest[pos] == '_' || rest[pos] == '-' ||
            rest[pos] == '.' || rest[pos] == ':' || static_cast<unsigned char>(rest[pos]) >= 0x80)) {
        ++pos;
    }
    if (pos > 0 && pos < rest.size() && rest[pos] == ';') return "an undefined entity";
    return "a bare '&'";
}

// Characters and references that make a part ill-formed XML although pugixml would accept them.
Status check_xml_characters(std::string_view part_name, std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    const auto failure = [&](const char* what, std::size_t at) {
        return xml_failure(part_name,
                           "is not well-formed XML (" + std::string(what) + " at offset " + std::to_string(at) + ")");
    };
    std::size_t i = 0;
    while (true) {
        // Eight bytes at a time while none is below 0x20 or '&': nearly all of a part.
        constexpr std::uint64_t kOnes = 0x0101010101010101ull;
        constexpr std::uint64_t kHighs = 0x8080808080808080ull;
        while (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            const std::uint64_t amp = word ^ (kOnes * '&');
            if ((((word - kOnes * 0x20) & ~word) | ((amp - kOnes) & ~amp)) & kHighs) break;
            i += 8;
        }
        const std::size_t stop = std::min(size, i + 8);
        while (i < stop && !kNeedsLook[bytes[i]]) ++i;
        if (i >= size) return {};
        if (i == stop) continue;
        if (bytes[i] != '&') return failure("a control character", i);
        auto reference = reference_at(text, i);
        if (std::holds_alternative<std::size_t>(reference)) {
            i += std::get<std::size_t>(reference);
        } else if (in_literal_section(text, i)) {
            ++i;
        } else {
            return failure(std::get<const char*>(reference), i);
        }
    }
}

}  // namespace

const char* find_markup(std::string_view text, std::string_view needle) {
    std::size_t rare = 0;
    while (rare < needle.size() &&
           !((needle[rare] >= 'A' && needle[rare] <= 'Z') || needle[rare] == '?' || needle[rare] == '!')) {
        ++rare;
    }
    if (rare == needle.size()) return find_bytes(text.data(), text.size(), needle.data(), needle.size());
    if (needle.size() > text.size()) return nullptr;
    // The rare byte's place in a match lies in [first, last].
    const char* at = text.data() + rare;
    const char* last = text.data() + (text.size() - needle.size()) + rare;
    while (at <= last) {
        at = static_cast<const char*>(std::memchr(at, needle[rare], static_cast<std::size_t>(last - at) + 1));
        if (at == nullptr) return nullptr;
        if (std::memcmp(at - rare, needle.data(), needle.size()) == 0) return at - rare;
        ++at;
    }
    return nullptr;
}

Status check_xml_part(std::string_view part_name, std::string_view& text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (!utf8::is_valid(text)) {
        return utf8_failure(
            part_name, "is not valid UTF-8 (invalid byte at offset " + std::to_string(utf8::first_invalid(text)) + ")");
    }
    // pugixml parses declarations recursively, so a crafted one could exhaust the stack; workbook
    // parts never carry one.
    static constexpr std::string_view kDoctype = "<!DOCTYPE";
    if (find_markup(text, kDoctype) != nullptr) {
        return xml_failure(part_name, "declares a document type, which no workbook part does");
    }
    return check_xml_characters(part_name, text);
}

bool xml_piece_passes(std::string_view piece) {
    std::string_view text = piece;
    // A piece that starts with what looks like a byte order mark is checked with the whole part.
    if (text.starts_with("\xEF\xBB\xBF")) return false;
    return check_xml_part({}, text).ok();
}

namespace {
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_declaration;
}  // namespace

pugi::xml_parse_result parse_checked_xml(char* text, std::size_t size, pugi::xml_document& doc, bool fragment) {
    return doc.load_buffer_inplace(text, size, kParseOptions | (fragment ? pugi::parse_fragment : 0u),
                                   pugi::encoding_utf8);
}

namespace {

Status parse_outcome(std::string_view part_name, const pugi::xml_parse_result& result, const pugi::xml_document& doc) {
    if (!result) {
        return xml_failure(part_name, std::string("is not well-formed XML (") + result.description() + " at offset " +
                                          std::to_string(result.offset) + ")");
    }
    if (!doc.document_element()) return xml_failure(part_name, "has no root element");
    return {};
}

}  // namespace

Status parse_xml(std::string_view part_name, std::string_view bytes, pugi::xml_document& doc) {
    std::string_view text = bytes;
    if (Status checked = check_xml_part(part_name, text); !checked) return checked;
    return parse_outcome(part_name, doc.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8), doc);
}

Status parse_xml_in_place(std::string_view part_name, std::string& bytes, pugi::xml_document& doc) {
    std::string_view text = bytes;
    if (Status checked = check_xml_part(part_name, text); !checked) return checked;
    const std::size_t skipped = bytes.size() - text.size();
    // load_buffer parses a copy that ends in a NUL, and that last character decides how a
    // truncated document fails and at which offset: the same NUL here gives the same results.
    bytes.push_back('\0');
    char* const start = bytes.data() + skipped;
    const std::size_t size = bytes.size() - skipped;
    return parse_outcome(part_name, parse_checked_xml(start, size, doc), doc);
}

namespace {
// pugixml writes a carriage return in text as it is, and every XML reader turns a raw CR (and
// CR LF) into LF. The character reference keeps it: parsed documents hold no raw CR of their own
// (parsing normalised them), so every CR here is one that a changed text carries.
struct StringWriter : pugi::xml_writer {
    std::string& out;
    explicit StringWriter(std::string& target) : out(target) {}
    void write(const void* data, std::size_t size) override {
        std::string_view text(static_cast<const char*>(data), size);
        for (std::size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r')) {
            out.append(text.substr(0, cr));
            out.append("&#13;");
            text.remove_prefix(cr + 1);
        }
        out.append(text);
    }
};
}  // namespace

std::string xml_bytes(const pugi::xml_document& doc) {
    std::string out;
    StringWriter writer(out);
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out;
}

void append_xml_text(std::string& out, pugi::xml_node node) {
    StringWriter writer(out);
    node.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
}

std::string xml_text(pugi::xml_node node) {
    std::string out;
    append_xml_text(out, node);
    return out;
}

namespace {
std::string_view after_prefix(const char* name) {
    std::string_view text(name);
    const auto colon = text.find(':');
    return colon == std::string_view::npos ? text : text.substr(colon + 1);
}
}  // namespace

std::string_view local_name(const pugi::xml_node& node) { return after_prefix(node.name()); }
std::string_view local_name(const pugi::xml_attribute& attribute) { return after_prefix(attribute.name()); }

namespace {
bool name_is(const char* name, std::string_view local) {
    return std::strncmp(name, local.data(), local.size()) == 0 && name[local.size()] == '\0';
}
}  // namespace

bool is_element(const pugi::xml_node& node, std::string_view local) {
    if (node.type() != pugi::node_element) return false;
    const char* name = node.name();
    if (name_is(name, local)) return true;
    const char* colon = std::strchr(name, ':');
    return colon && name_is(colon + 1, local);
}

pugi::xml_node child_element(const pugi::xml_node& parent, std::string_view local) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (is_element(child, local)) return child;
    }
    return {};
}

pugi::xml_attribute attribute_named(const pugi::xml_node& element, std::string_view local) {
    for (pugi::xml_attribute attribute = element.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        if (local_name(attribute) == local) return attribute;
    }
    return {};
}

}  // namespace kestrel::workbook::package
