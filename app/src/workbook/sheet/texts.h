#pragma once
// The texts of string items as the shared string table and inline cells hold them, and the check
// that a text is one UTF-8 can carry.

#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "base/result.h"

namespace kestrel::workbook::sheet {

// The element's character data (CDATA sections included), without copying it when it is a single
// text node, the usual case; storage holds it otherwise.
std::string_view element_text(const pugi::xml_node& element, std::string& storage);

// Text of a string item (<si> or <is>): its own <t> and the <t> of each run, escapes decoded;
// phonetic runs (<rPh>) are reading aids, not part of the text.
std::string string_item_text(const pugi::xml_node& item);

// The character data between two tags as parsing the text gives it, for data without markup:
// the five named references decoded, into storage when there is one. False for any other
// reference, a CR (which parsing turns into LF) or "]]>": such data is left to the parser.
bool plain_character_data(std::string_view raw, std::string& storage, std::string_view& text);

// Character references can produce what UTF-8 cannot carry (&#xD800;); such text is refused.
kestrel::Status check_text(std::string_view part, const std::string& text);

}  // namespace kestrel::workbook::sheet
