#include "workbook/detail/sheet/shared_strings.h"

#include "texts.h"
#include "workbook/detail/package/failures.h"
#include "workbook/detail/package/relationships.h"
#include "workbook/detail/package/xml_part.h"

namespace kestrel::workbook::sheet {

using kestrel::Result;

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

Result<SharedStrings> load_shared_strings(const package::Package& package, std::string_view workbook_part) {
    auto part = package::related_part(package, workbook_part, "sharedStrings");
    if (!part) return part.error();
    if (!part.value() || !package.has_part(*part.value())) return SharedStrings{};
    pugi::xml_document doc;
    if (auto parsed = package.parse_xml_part(*part.value(), doc); !parsed) return parsed.error();
    return read_shared_strings(doc, *part.value());
}

}  // namespace kestrel::workbook::sheet
