/*
 * Turns the XML of worksheet strings into plain text, from pugixml nodes or from the raw
 * characters between two tags. string_item_text passes a lone text element through element_text
 * and otherwise joins the pieces in document order, decoding escapes once at the end. The two
 * functions that take a storage string return views into it or into their input, so both must
 * outlive the view. UTF-8 validity is not tested on the way; check_text does that as a separate
 * step.
 */
#include "texts.h"

#include <utility>

#include "base/utf8.h"
#include "workbook/detail/package/failures.h"
#include "workbook/detail/package/xml_part.h"
#include "workbook/detail/sheet/cell_value.h"

namespace kestrel::workbook::sheet {

namespace {

// The character data of a text element (<t>), CDATA sections included.
void append_element_text(const pugi::xml_node& element, std::string& out) {
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) out += child.value();
    }
}

}  // namespace

std::string_view element_text(const pugi::xml_node& element, std::string& storage) {
    const pugi::xml_node first = element.first_child();
    if (!first) return {};
    // The view points into the parsed document here and storage stays untouched. Text beside a
    // CDATA section or a comment makes more than one child and is joined in storage instead.
    if (!first.next_sibling() && (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata)) {
        return first.value();
    }
    storage.clear();
    append_element_text(element, storage);
    return storage;
}

std::string string_item_text(const pugi::xml_node& item) {
    // A plain item is one <t>.
    if (const pugi::xml_node only = item.first_child();
        only && !only.next_sibling() && package::is_element(only, "t")) {
        std::string storage;
        return decode_escapes(element_text(only, storage));
    }
    std::string raw;
    for (pugi::xml_node child = item.first_child(); child; child = child.next_sibling()) {
        if (package::is_element(child, "t")) {
            append_element_text(child, raw);
        } else if (package::is_element(child, "r")) {
            for (pugi::xml_node run_child = child.first_child(); run_child; run_child = run_child.next_sibling()) {
                if (package::is_element(run_child, "t")) {
                    append_element_text(run_child, raw);
                }
            }
        }
    }
    return decode_escapes(raw);
}

bool plain_character_data(std::string_view raw, std::string& storage, std::string_view& text) {
    if (raw.find('\r') != std::string_view::npos || raw.find("]]>") != std::string_view::npos) return false;
    std::size_t amp = raw.find('&');
    if (amp == std::string_view::npos) {
        text = raw;
        return true;
    }
    storage.clear();
    std::size_t from = 0;
    // Copies the stretch before each reference, then its character, and resumes behind the
    // reference, so decoded output is not scanned again: "&amp;lt;" gives '&', then "lt;" is
    // copied as it stands, which makes "&lt;".
    for (; amp != std::string_view::npos; amp = raw.find('&', from)) {
        storage.append(raw.substr(from, amp - from));
        const std::string_view rest = raw.substr(amp);
        static constexpr std::pair<std::string_view, char> kNamed[] = {
            {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
        bool named = false;
        for (const auto& [name, character] : kNamed) {
            if (rest.starts_with(name)) {
                storage.push_back(character);
                from = amp + name.size();
                named = true;
                break;
            }
        }
        // On this exit storage may hold a partial result and text is unchanged, so neither is
        // usable.
        if (!named) return false;
    }
    storage.append(raw.substr(from));
    text = storage;
    return true;
}

kestrel::Status check_text(std::string_view part, const std::string& text) {
    if (!utf8::is_valid(text)) {
        return package::utf8_failure(part, "holds a character reference to no valid character");
    }
    return {};
}

}  // namespace kestrel::workbook::sheet
