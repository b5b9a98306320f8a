#pragma once
// Tags found in a part's text without parsing it, for splitting a worksheet's sheet data into
// pieces that are then parsed one by one (the reader's runs of rows, the writer's rows).

#include <cstddef>
#include <string_view>

namespace kestrel::workbook::sheet {

// Whether c ends an element's name inside a tag: white space, '>' or '/'.
bool ends_name(char c);

// The name of the start tag at text[lt] ('<'), as written ("x:sheetData").
std::string_view start_tag_name(std::string_view text, std::size_t lt);
// The same without its prefix: "x:sheetData" gives "sheetData".
std::string_view start_tag_local_name(std::string_view text, std::size_t lt);

// The end of the tag that starts at text[start] ('<'), past its '>'; quotes are respected, since
// an attribute value may hold a '>'. npos when the tag does not end.
std::size_t tag_end(std::string_view text, std::size_t start);

// The '<' of the first end tag of this name ("</row>", "</row >") that starts at or after from
// and before limit; npos when there is none.
std::size_t end_tag_at_or_after(std::string_view text, std::size_t from, std::string_view name, std::size_t limit);

}  // namespace kestrel::workbook::sheet
