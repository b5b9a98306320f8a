/*
 * Follows the links between the parts of a package, from its root to the workbook and from there
 * to the sheets. For a source part, read_relationships() finds the matching .rels part, parses it
 * and resolves each internal target to a part name. related_part() picks one link by its type, and
 * list_sheets() joins the links to the workbook's sheet list by id. Elements and attributes are
 * matched by local name, so the namespace prefix a file uses does not matter.
 */
#include "workbook/detail/package/relationships.h"

#include <unordered_map>

#include "workbook/detail/package/failures.h"
#include "workbook/detail/package/xml_part.h"

namespace kestrel::workbook::package {

using kestrel::Error;
using kestrel::Result;

// The list sits in a _rels folder beside its source: "xl/workbook.xml" gives
// "xl/_rels/workbook.xml.rels". The empty name stands for the package itself and gives
// "_rels/.rels".
std::string relationships_part(std::string_view source_part) {
    const auto slash = source_part.rfind('/');
    const std::string_view folder =
        slash == std::string_view::npos ? std::string_view{} : source_part.substr(0, slash + 1);
    const std::string_view file = slash == std::string_view::npos ? source_part : source_part.substr(slash + 1);
    return std::string(folder) + "_rels/" + std::string(file) + ".rels";
}

// A target with a leading '/' counts from the package root, any other from the folder of the
// source part. From "xl/workbook.xml", both "worksheets/sheet1.xml" and
// "/xl/worksheets/sheet1.xml" give "xl/worksheets/sheet1.xml", and "../docs/a.xml" gives
// "docs/a.xml".
std::string resolve_target(std::string_view source_part, std::string_view target) {
    std::string joined;
    if (target.starts_with('/')) {
        joined = target.substr(1);
    } else {
        const auto slash = source_part.rfind('/');
        if (slash != std::string_view::npos) joined = source_part.substr(0, slash + 1);
        joined += target;
    }
    // The segments are views into `joined`, which must stay unchanged until `out` is built.
    std::vector<std::string_view> segments;
    std::string_view rest = joined;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") {
            // A path that climbs above the package root names no part; the empty result is what
            // callers treat as "no part".
            if (segments.empty()) return {};
            segments.pop_back();
            continue;
        }
        segments.push_back(segment);
    }
    std::string out;
    for (const auto& segment : segments) {
        if (!out.empty()) out += '/';
        out += segment;
    }
    return out;
}

namespace {
struct Relationship {
    std::string id;
    std::string type;
    std::string part;  // resolved; empty for external targets
};

Result<std::vector<Relationship>> read_relationships(const Package& package, std::string_view source_part) {
    const std::string rels = relationships_part(source_part);
    std::vector<Relationship> out;
    // A part without a .rels part simply has no relationships; that is an empty list, not a
    // failure.
    if (!package.has_part(rels)) return out;
    pugi::xml_document doc;
    if (auto parsed = package.parse_xml_part(rels, doc); !parsed) return parsed.error();
    const pugi::xml_node root = doc.document_element();
    if (local_name(root) != "Relationships") return xml_failure(rels, "is not a relationship list");
    for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element || local_name(node) != "Relationship") continue;
        Relationship relationship;
        relationship.id = attribute_named(node, "Id").value();
        relationship.type = attribute_named(node, "Type").value();
        // An absent TargetMode reads as an empty string and so counts as internal. External
        // targets are kept in the list with an empty part, so their ids are still known.
        if (std::string_view(attribute_named(node, "TargetMode").value()) != "External") {
            relationship.part = resolve_target(source_part, attribute_named(node, "Target").value());
        }
        out.push_back(std::move(relationship));
    }
    return out;
}
}  // namespace

Result<std::optional<std::string>> related_part(const Package& package, std::string_view source_part,
                                                std::string_view type_suffix) {
    auto relationships = read_relationships(package, source_part);
    if (!relationships) return relationships.error();
    // The slash makes the last segment of the type match as a whole: "officeDocument" fits a type
    // ending in "/officeDocument", whatever comes before it, but not one ending in
    // "/myofficeDocument".
    const std::string suffix = "/" + std::string(type_suffix);
    for (const auto& relationship : relationships.value()) {
        if (!relationship.part.empty() && std::string_view(relationship.type).ends_with(suffix)) {
            return std::optional<std::string>(relationship.part);
        }
    }
    return std::optional<std::string>();
}

Result<std::string> workbook_part(const Package& package) {
    auto found = related_part(package, "", "officeDocument");
    if (!found) return found.error();
    // related_part() returns the name a link gives without looking for the part, so its presence
    // is checked here.
    if (!found.value() || !package.has_part(*found.value())) {
        return zip_failure("the package holds no workbook (_rels/.rels names no workbook part that it contains)");
    }
    return *found.value();
}

Result<std::vector<SheetEntry>> list_sheets(const Package& package, std::string_view workbook) {
    pugi::xml_document doc;
    if (auto parsed = package.parse_xml_part(workbook, doc); !parsed) return parsed.error();
    const pugi::xml_node root = doc.document_element();
    if (local_name(root) != "workbook") return xml_failure(workbook, "is not a workbook part");

    auto relationships = read_relationships(package, workbook);
    if (!relationships) return relationships.error();

    // By id, the first of equal ids counting: a hostile file may list very many of both.
    std::unordered_map<std::string_view, const std::string*> part_of;
    // The map holds views of the ids and pointers to the part names inside `relationships`, so
    // that list must outlive the map and not change. emplace() leaves an existing key alone, which
    // is what makes the first id win.
    for (const auto& relationship : relationships.value()) part_of.emplace(relationship.id, &relationship.part);

    std::vector<SheetEntry> sheets;
    const pugi::xml_node list = child_element(root, "sheets");
    // Sheets come out in the order of the workbook's list. Without a <sheets> element the node is
    // null, the loop does not run and the result is an empty list.
    for (pugi::xml_node node = list.first_child(); node; node = node.next_sibling()) {
        if (!is_element(node, "sheet")) continue;
        SheetEntry entry;
        entry.name = attribute_named(node, "name").value();
        entry.relation_id = attribute_named(node, "id").value();
        if (const auto it = part_of.find(entry.relation_id); it != part_of.end()) entry.part = *it->second;
        // This catches an unknown id, an external target and a path that leaves the package alike.
        // One such sheet fails the whole list. Whether the package really contains the named part
        // is not checked here.
        if (entry.part.empty()) {
            return xml_failure_in(workbook, "the sheet '" + entry.name +
                                                "' refers to no part of the package (relationship '" +
                                                entry.relation_id + "')");
        }
        sheets.push_back(std::move(entry));
    }
    return sheets;
}

}  // namespace kestrel::workbook::package
