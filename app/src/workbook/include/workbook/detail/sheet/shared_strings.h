#pragma once
// The workbook's shared string table, which sheet cells of type "s" index into.

#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "base/result.h"
#include "workbook/detail/package/zip_read.h"

namespace kestrel::workbook::sheet {

// One text per <si>, runs joined, phonetic runs (<rPh>) left out.
struct SharedStrings {
    std::vector<std::string> items;
};
kestrel::Result<SharedStrings> read_shared_strings(const pugi::xml_document& doc, std::string_view part_name);
// Through the workbook's relationships; an empty table when the workbook has none.
kestrel::Result<SharedStrings> load_shared_strings(const package::Package& package, std::string_view workbook_part);

}  // namespace kestrel::workbook::sheet
