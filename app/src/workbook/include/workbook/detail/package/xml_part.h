#pragma once
// The XML parts of a package: the checks every part passes before it is parsed, parsing with the
// options every reader of the module uses, writing a document back, and element and attribute
// names compared without their prefix.

#include <cstddef>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "base/result.h"

namespace kestrel::workbook::package {

// Parses XML bytes of the named part into doc: refuses bytes that are not UTF-8 ("Uft8Error: ")
// and any document type declaration (no workbook part has one; it is where entity tricks live),
// keeps whitespace-only text that is an element's only child (<t> </t>), and keeps the XML
// declaration so that a changed document can be written back as it came.
kestrel::Status parse_xml(std::string_view part_name, std::string_view bytes, pugi::xml_document& doc);
// The same without a second copy of the bytes: doc points into them, so they must stay alive and
// unchanged as long as doc is used; parsing overwrites them and appends a NUL.
kestrel::Status parse_xml_in_place(std::string_view part_name, std::string& bytes, pugi::xml_document& doc);
// The two steps of parse_xml_in_place one by one, for a part read in pieces: the checks of the
// whole text (on success, text is the part without its byte order mark), then parsing checked
// text in place with the same options. With fragment, the text may hold several elements side by
// side, such as a run of a sheet's rows. The text must end in a NUL that size counts.
kestrel::Status check_xml_part(std::string_view part_name, std::string_view& text);
// Whether check_xml_part passes a piece of a part's text (no byte order mark is taken off). A text
// cut into pieces after '>' characters passes as a whole exactly when every piece passes, so the
// pieces may be checked side by side.
bool xml_piece_passes(std::string_view piece);

// Where needle first occurs in text, or nullptr; as find_bytes, but a needle that holds a byte
// rare in workbook XML (an upper-case letter, '?' or '!') is looked for by that byte: a search
// for a needle's first byte stops at every '<' of a part, which comes every few bytes.
const char* find_markup(std::string_view text, std::string_view needle);
pugi::xml_parse_result parse_checked_xml(char* text, std::size_t size, pugi::xml_document& doc, bool fragment = false);

// A document as part bytes: no indentation, no BOM, declaration only if the document has one.
std::string xml_bytes(const pugi::xml_document& doc);
// One node as XML text without indentation, appended to out or returned.
void append_xml_text(std::string& out, pugi::xml_node node);
std::string xml_text(pugi::xml_node node);

// Element names compared without their prefix: user files may say <x:row>.
std::string_view local_name(const pugi::xml_node& node);
std::string_view local_name(const pugi::xml_attribute& attribute);
// Whether the node is an element with this local name.
bool is_element(const pugi::xml_node& node, std::string_view local);
// The first child element with this local name, or an empty node.
pugi::xml_node child_element(const pugi::xml_node& parent, std::string_view local);
// The attribute with this local name (r:id matches "id"), or an empty attribute.
pugi::xml_attribute attribute_named(const pugi::xml_node& element, std::string_view local);

}  // namespace kestrel::workbook::package
