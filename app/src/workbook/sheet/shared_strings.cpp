#include "workbook/detail/sheet/shared_strings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "texts.h"
#include "workbook/detail/sheet/cell_value.h"
#include "workbook/detail/sheet/markup.h"
#include "workbook/detail/package/failures.h"
#include "workbook/detail/package/relationships.h"
#include "workbook/detail/package/xml_part.h"

namespace kestrel::workbook::sheet {

using kestrel::Result;

namespace {

constexpr std::string_view kItemStart = "<si><t>";
constexpr std::string_view kPreservedItemStart = "<si><t xml:space=\"preserve\">";
constexpr std::string_view kItemEnd = "</t></si>";

// The items of a table laid out as spreadsheet applications write it, read from its checked text
// without parsing it as a whole: the root <sst> with nothing but <si><t>text</t></si> items in
// it, each <t> plain or with xml:space="preserve", their text plain character data. nullopt for
// anything else (rich text runs, phonetic runs, prefixes, blanks between items), which is then
// parsed as XML, with the same items.
// Whether an item's raw text may need more than taking it as it is: a reference, a CR, what
// might end a CDATA section, what might start an escape. Most items hold none of these, which is
// looked at eight bytes at a time.
bool may_need_decoding(std::string_view raw) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    const auto holds = [](std::uint64_t word, char c) {
        const std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
        return (x - kOnes) & ~x & kHighs;
    };
    std::size_t i = 0;
    for (; i + 8 <= raw.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, raw.data() + i, 8);
        if (holds(word, '&') | holds(word, '\r') | holds(word, ']') | holds(word, '_')) break;
    }
    for (; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '&' || c == '\r' || c == ']') return true;
        if (c == '_' && i + 1 < raw.size() && raw[i + 1] == 'x') return true;
    }
    return false;
}

struct PlainItems {
    std::vector<std::string> items;
    std::vector<std::size_t> decoded;  // the items whose escapes were decoded, in order
};

std::optional<PlainItems> plain_items(std::string_view text) {
    const std::size_t root = text.find("<sst");
    if (root == std::string_view::npos) return std::nullopt;
    const std::size_t root_end = tag_end(text, root);  // just after the start tag's '>'
    const std::size_t content_end = text.rfind("</sst>");
    if (root_end == std::string_view::npos || content_end == std::string_view::npos || content_end < root_end ||
        text[root_end - 2] == '/') {
        return std::nullopt;
    }
    const std::size_t content_begin = root_end - 1;
    // The prolog, the root's tags and what follows the root are checked as XML on their own; the
    // root must be the element split off.
    std::string skeleton;
    skeleton.reserve(content_begin + 1 + (text.size() - content_end) + 1);
    skeleton.append(text.substr(0, content_begin + 1)).append(text.substr(content_end)).push_back('\0');
    pugi::xml_document doc;
    if (!package::parse_checked_xml(skeleton.data(), skeleton.size(), doc)) return std::nullopt;
    const pugi::xml_node sst = doc.document_element();
    if (!sst || sst.first_child() || sst.offset_debug() != static_cast<std::ptrdiff_t>(root + 1) ||
        package::local_name(sst) != "sst") {
        return std::nullopt;
    }

    PlainItems out;
    std::vector<std::string>& items = out.items;
    // As many as the table says it holds, but no more than its text can: an item takes 16 bytes.
    items.reserve(std::min<std::size_t>(sst.attribute("uniqueCount").as_uint(), (content_end - content_begin) / 16));
    std::string storage;
    std::size_t at = content_begin + 1;
    while (at < content_end) {
        const std::string_view rest = text.substr(at, content_end - at);
        std::size_t start = 0;
        if (rest.starts_with(kItemStart))
            start = kItemStart.size();
        else if (rest.starts_with(kPreservedItemStart))
            start = kPreservedItemStart.size();
        else
            return std::nullopt;
        const std::size_t lt = rest.find('<', start);
        if (lt == std::string_view::npos || rest.compare(lt, kItemEnd.size(), kItemEnd) != 0) return std::nullopt;
        const std::string_view raw = rest.substr(start, lt - start);
        if (!may_need_decoding(raw)) {
            items.emplace_back(raw);
            at += lt + kItemEnd.size();
            continue;
        }
        std::string_view item;
        if (!plain_character_data(raw, storage, item)) return std::nullopt;
        // Without "_x" there is no escape to decode: the text is the item as it is.
        if (item.find("_x") == std::string_view::npos) {
            items.emplace_back(item);
        } else {
            out.decoded.push_back(items.size());
            items.push_back(decode_escapes(item));
        }
        at += lt + kItemEnd.size();
    }
    return out;
}

}  // namespace

Result<SharedStrings> read_shared_strings(const pugi::xml_document& doc, std::string_view part_name) {
    SharedStrings strings;
    const pugi::xml_node root = doc.document_element();
    if (package::local_name(root) != "sst") return package::xml_failure_in(part_name, "not a shared string table");
    for (pugi::xml_node item = root.first_child(); item; item = item.next_sibling()) {
        if (!package::is_element(item, "si")) continue;
        strings.items.push_back(string_item_text(item));
        if (auto checked = check_text(part_name, strings.items.back()); !checked) return checked.error();
    }
    return strings;
}

Result<std::optional<TakenStrings>> take_shared_strings(const package::Package& package,
                                                        std::string_view workbook_part) {
    auto part = package::related_part(package, workbook_part, "sharedStrings");
    if (!part) return part.error();
    if (!part.value() || !package.has_part(*part.value())) return std::optional<TakenStrings>();
    Result<package::TakenPart> taken = package.take_part(*part.value());
    if (!taken) return taken.error();
    return std::optional<TakenStrings>(TakenStrings{*part.value(), std::move(taken).value()});
}

Result<SharedStrings> read_taken_strings(TakenStrings strings) {
    const std::string& part = strings.part;
    Result<std::string> bytes = std::move(strings.taken).inflate();
    if (!bytes) return bytes.error();
    std::string_view text = bytes.value();
    if (auto checked = package::check_xml_part(part, text); !checked) return checked.error();
    if (std::optional<PlainItems> plain = plain_items(text)) {
        SharedStrings table{std::move(plain->items)};
        // The other items are bytes of the checked text (named references aside): valid UTF-8.
        for (const std::size_t index : plain->decoded) {
            if (auto checked = check_text(part, table.items[index]); !checked) return checked.error();
        }
        return table;
    }
    pugi::xml_document doc;
    if (auto parsed = package::parse_xml_in_place(part, bytes.value(), doc); !parsed) return parsed.error();
    return read_shared_strings(doc, part);
}

Result<SharedStrings> load_shared_strings(const package::Package& package, std::string_view workbook_part) {
    Result<std::optional<TakenStrings>> taken = take_shared_strings(package, workbook_part);
    if (!taken) return taken.error();
    if (!taken.value()) return SharedStrings{};
    return read_taken_strings(std::move(*taken.value()));
}

}  // namespace kestrel::workbook::sheet
