#pragma once
// A worksheet part split for editing row by row: everything but the rows as a small document,
// and the rows as pieces of the part's text. Only one row is ever held as a document, so even
// the largest sheet costs little more memory than its text.

#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "base/result.h"

namespace kestrel::workbook::writer {

struct SplitSheet {
    std::string source;           // the part's bytes; the pieces point into it
    pugi::xml_document skeleton;  // the part with an empty <sheetData> holding a placeholder
    std::string prefix;           // the namespace prefix of the part's elements, with ':'
    // The children of <sheetData> in order: each a whole element (a row) or other markup
    // (white space, comments) that is copied as it is.
    std::vector<std::string_view> pieces;
};

// Fails ("XmlError: ...") when the part is not a worksheet with sheet data, or not well-formed.
Result<SplitSheet> split_sheet(std::string source, std::string_view part_name);

// The whole part again: the skeleton as it is now, with `rows` as the content of <sheetData>.
std::string join_sheet(const SplitSheet& sheet, std::string_view rows);

}  // namespace kestrel::workbook::writer
