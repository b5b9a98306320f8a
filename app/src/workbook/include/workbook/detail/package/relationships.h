#pragma once
// How the parts of a package find each other: relationship parts and their targets, the workbook
// part, and the sheets the workbook lists. Nothing here reads a sheet.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "workbook/detail/package/zip_read.h"

namespace kestrel::workbook::package {

// One worksheet (or chart sheet) as the workbook part lists it.
struct SheetEntry {
    std::string name;         // the tab name, as stored
    std::string part;         // package path without leading '/', e.g. "xl/worksheets/sheet1.xml"
    std::string relation_id;  // r:id of the <sheet> element
};

// "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels"; "" (the package) -> "_rels/.rels".
std::string relationships_part(std::string_view source_part);
// A relationship target resolved against its source part: relative ("worksheets/sheet1.xml"),
// absolute ("/xl/worksheets/sheet1.xml"), with "." and ".." segments. Empty when it leaves the
// package.
std::string resolve_target(std::string_view source_part, std::string_view target);

// The internal target of the first relationship of source_part whose Type ends with
// "/" + type_suffix (e.g. "officeDocument", "sharedStrings", "styles"), resolved; nullopt when
// there is none (including when the relationships part itself is missing).
kestrel::Result<std::optional<std::string>> related_part(const Package& package, std::string_view source_part,
                                                         std::string_view type_suffix);

// The workbook part, found through _rels/.rels ("ZipError: " when there is none).
kestrel::Result<std::string> workbook_part(const Package& package);

// The sheets in the order of the workbook's <sheet> elements, with their parts found through the
// workbook's relationships, whatever the parts are called.
kestrel::Result<std::vector<SheetEntry>> list_sheets(const Package& package, std::string_view workbook_part);

}  // namespace kestrel::workbook::package
