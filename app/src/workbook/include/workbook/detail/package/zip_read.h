#pragma once
// An .xlsx/.xlsm package: the zip container and its parts, read with size caps that are checked
// while inflating, changed part by part, and written back with every untouched part copied in its
// compressed form. Failures start with the words of failures.h.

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

namespace kestrel::workbook::package {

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

// A part taken from a package and not inflated yet: the compressed bytes and what the archive
// says they inflate to, or the part's bytes themselves when they were ready at once. Inflating
// touches nothing but this and the archive's bytes, which the package never changes, so it may run
// on any thread while the package reads other parts. It must not outlive the package.
class TakenPart {
public:
    // The part's bytes; "ZipError: ... is damaged (...)" when the compressed bytes do not inflate
    // to exactly the declared size and checksum.
    kestrel::Result<std::string> inflate() &&;

private:
    friend class Package;
    std::string name_;
    std::string bytes_;  // compressed, or the part itself when ready_
    // The compressed bytes where the archive holds them as they are, in place of bytes_.
    std::string_view compressed_;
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

    // How the archive is read; known to zip_read.cpp alone.
    struct Archive;
    // The archive's directory is read without libzip when it is plain enough and plain_allowed.
    static kestrel::Result<Package> load(std::string bytes, const PackageLimits& limits, bool plain_allowed);

private:
    Package(std::unique_ptr<Archive> archive, std::vector<std::string> names, PackageLimits limits);

    std::unique_ptr<Archive> archive_;
    std::vector<std::string> names_;
    std::map<std::string, std::string, std::less<>> changed_;  // replaced or added parts
    PackageLimits limits_;
    mutable std::uint64_t inflated_total_ = 0;
};

// Loads a package from bytes in memory (copied). Only the central directory is read here; parts
// are inflated when read.
kestrel::Result<Package> load_package_bytes(std::span<const std::uint8_t> bytes, const PackageLimits& limits = {});
// The same with every archive read through libzip, as archives that are not plain always are: the
// two must give the same package, or the same failure.
kestrel::Result<Package> load_package_bytes_with_libzip(std::span<const std::uint8_t> bytes,
                                                        const PackageLimits& limits = {});
// Reads the whole file, then loads it. A missing or unreadable file gives "IoError: " and the
// system's text, for example "IoError: No such file or directory (os error 2)".
kestrel::Result<Package> load_package_file(const std::string& path, const PackageLimits& limits = {});

}  // namespace kestrel::workbook::package
