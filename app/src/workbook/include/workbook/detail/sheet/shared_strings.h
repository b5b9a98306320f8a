#pragma once
// The workbook's shared string table, which sheet cells of type "s" index into.

#include <optional>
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

// The same in two steps, so that the table can be inflated and read while the package goes on
// with other parts: the table's part taken from the package (nullopt when the workbook has
// none), then read on whatever thread.
struct TakenStrings {
    std::string part;
    package::TakenPart taken;
};
kestrel::Result<std::optional<TakenStrings>> take_shared_strings(const package::Package& package,
                                                                 std::string_view workbook_part);
kestrel::Result<SharedStrings> read_taken_strings(TakenStrings strings);

}  // namespace kestrel::workbook::sheet
