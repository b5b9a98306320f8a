#pragma once
// An .xlsx/.xlsm package: the zip container and its parts, read with size caps that are checked
// while inflating, changed part by part, and written back with every untouched part copied in its
// compressed form.
//
// Failure texts start with the word that tells the user what went wrong: "IoError: " (the file
// itself), "ZipError: " (not a zip container, a damaged one, or one that inflates to far more than
// any real workbook), "XmlError: " (a part that is not well-formed XML or not shaped like a
// workbook part), "Uft8Error: " (a part that is not UTF-8; the spelling is the product's own).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "base/result.h"

namespace kestrel::workbook {

// Caps against hostile packages. The defaults are far above any real I/O mapping workbook.
struct PackageLimits {
    std::uint64_t max_file_bytes = 256ull << 20;   // the archive itself
    std::uint64_t max_part_bytes = 128ull << 20;   // one part, inflated
    std::uint64_t max_total_bytes = 256ull << 20;  // all reads of one package together, inflated
    // Past this many inflated bytes of one part, its inflated size may be at most
    // max_inflate_ratio times its compressed size: that stops a few-kilobyte bomb after a few
    // megabytes instead of at max_part_bytes.
    std::uint64_t ratio_grace_bytes = 8ull << 20;
    std::uint64_t max_inflate_ratio = 250;
    std::uint64_t max_parts = 100000;
};

// One worksheet (or chart sheet) as the workbook part lists it.
struct SheetEntry {
    std::string name;         // the tab name, as stored
    std::string part;         // package path without leading '/', e.g. "xl/worksheets/sheet1.xml"
    std::string relation_id;  // r:id of the <sheet> element
};

// A part taken from a package and not inflated yet: the compressed bytes and what the archive
// says they inflate to, or the part's bytes themselves when they were ready at once. Inflating
// touches nothing but this, so it may run on any thread while the package reads other parts.
class TakenPart {
public:
    // The part's bytes; "ZipError: ... is damaged (...)" when the compressed bytes do not inflate
    // to exactly the declared size and checksum.
    kestrel::Result<std::string> inflate() &&;

private:
    friend class Package;
    std::string name_;
    std::string bytes_;  // compressed, or the part itself when ready_
    std::uint64_t size_ = 0;
    std::uint32_t crc_ = 0;
    bool ready_ = true;
};

// Not thread-safe: reads count against the package's total inflate budget.
class Package {
public:
    Package(Package&&) noexcept;
    Package& operator=(Package&&) noexcept;
    ~Package();

    // Part names in archive order; parts added by add_part follow at the end.
    const std::vector<std::string>& part_names() const { return names_; }
    bool has_part(std::string_view name) const;
    // The inflated size the archive's directory declares for a stored part (a replaced or added
    // part gives its new size); nullopt when there is no such part or no size. Only a hint: the
    // caps of read_part apply to what inflating yields.
    std::optional<std::uint64_t> declared_size(std::string_view name) const;

    // The part's current bytes (a replaced or added part gives its new bytes).
    kestrel::Result<std::string> read_part(std::string_view name) const;
    // The same in two steps: the caps are checked, and the part counted against the budget, when
    // it is taken; inflating it is left to the caller, on whatever thread.
    kestrel::Result<TakenPart> take_part(std::string_view name) const;

    // Reads the part and parses it as XML (see parse_xml below).
    kestrel::Status parse_xml_part(std::string_view name, pugi::xml_document& doc) const;

    // Replaces an existing part's bytes; fails when the package has no such part.
    kestrel::Status replace_part(std::string_view name, std::string bytes);
    // Adds a new part and registers its content type with an Override element in
    // [Content_Types].xml; fails when the part exists already.
    kestrel::Status add_part(std::string_view name, std::string bytes, std::string_view content_type);

    // The whole package as zip bytes. Unchanged parts are copied without inflating them again;
    // [Content_Types].xml stays byte for byte unless add_part changed it. What this package's
    // limits would refuse on reading is not written: a part or a whole too large fails, and a
    // part that deflates beyond the ratio cap is stored instead.
    kestrel::Result<std::string> serialize() const;

    const PackageLimits& limits() const { return limits_; }

private:
    struct Archive;
    Package(std::unique_ptr<Archive> archive, std::vector<std::string> names, PackageLimits limits);
    friend kestrel::Result<Package> load_package_bytes(std::span<const std::uint8_t> bytes,
                                                       const PackageLimits& limits);

    std::unique_ptr<Archive> archive_;
    std::vector<std::string> names_;
    std::map<std::string, std::string, std::less<>> changed_;  // replaced or added parts
    PackageLimits limits_;
    mutable std::uint64_t inflated_total_ = 0;
};

// Loads a package from bytes in memory (copied). Only the central directory is read here; parts
// are inflated when read.
kestrel::Result<Package> load_package_bytes(std::span<const std::uint8_t> bytes,
                                            const PackageLimits& limits = {});
// Reads the whole file, then loads it. A missing or unreadable file gives "IoError: " and the
// system's text, for example "IoError: No such file or directory (os error 2)".
kestrel::Result<Package> load_package_file(const std::string& path, const PackageLimits& limits = {});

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

// "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels"; "" (the package) -> "_rels/.rels".
std::string relationships_part(std::string_view source_part);
// A relationship target resolved against its source part: relative ("worksheets/sheet1.xml"),
// absolute ("/xl/worksheets/sheet1.xml"), with "." and ".." segments. Empty when it leaves the
// package.
std::string resolve_target(std::string_view source_part, std::string_view target);

// The internal target of the first relationship of source_part whose Type ends with
// "/" + type_suffix (e.g. "officeDocument", "sharedStrings", "styles"), resolved; nullopt when
// there is none (including when the relationships part itself is missing).
kestrel::Result<std::optional<std::string>> related_part(const Package& package,
                                                         std::string_view source_part,
                                                         std::string_view type_suffix);

// The workbook part, found through _rels/.rels ("ZipError: " when there is none).
kestrel::Result<std::string> workbook_part(const Package& package);

// The sheets in the order of the workbook's <sheet> elements, with their parts found through the
// workbook's relationships, whatever the parts are called.
kestrel::Result<std::vector<SheetEntry>> list_sheets(const Package& package, std::string_view workbook_part);

}  // namespace kestrel::workbook
