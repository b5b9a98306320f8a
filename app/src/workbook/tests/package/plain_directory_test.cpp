// Archives read without libzip: whatever the package layer gives for an archive (its part names,
// each part's bytes or failure, the package written back, or the failure to load it) must not
// depend on whether libzip or the plain directory reader read it.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "templates/templates.h"
#include "test_workbooks.h"
#include "workbook/detail/package/zip_directory.h"
#include "workbook/detail/package/zip_read.h"

namespace kestrel::workbook::testing {
using namespace kestrel::workbook::package;

namespace {

std::span<const std::uint8_t> span_of(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// All a package gives, as one text to compare; written back only when asked.
std::string outcome(Result<Package> loaded, bool write) {
    if (!loaded) return "load failed: " + loaded.error().text;
    const Package& package = loaded.value();
    std::string out;
    for (const std::string& name : package.part_names()) {
        Result<std::string> bytes = package.read_part(name);
        out += name + " (" + std::to_string(package.declared_size(name).value_or(~0ull)) + "): ";
        out += bytes ? bytes.value() : "failed: " + bytes.error().text;
        out += '\n';
    }
    if (!write) return out;
    Result<std::string> written = package.serialize();
    out += written ? "written: " + written.value() : "writing failed: " + written.error().text;
    return out;
}

// Writing back copies each entry as stored, as long as the directory says: of a damaged archive
// that only libzip reads, that may be gigabytes, so those are only read.
void expect_same_reads(const std::string& archive, const PackageLimits& limits = {}) {
    const bool write = plain_zip_directory(span_of(archive)).has_value();
    EXPECT_EQ(outcome(load_package_bytes(span_of(archive), limits), write),
              outcome(load_package_bytes_with_libzip(span_of(archive), limits), write));
}

// A small archive of every kind of entry the plain reader takes: deflated, stored, empty.
std::string mixed_archive() {
    return zip_bytes({{"[Content_Types].xml", "<Types/>", ZIP_CM_DEFLATE},
                      {"xl/stored.xml", "<stored>text</stored>", ZIP_CM_STORE},
                      {"xl/empty.bin", "", ZIP_CM_STORE},
                      {"xl/deflated.xml", std::string(300, 'x') + "<end/>", ZIP_CM_DEFLATE}});
}

std::string template_bytes() {
    const auto bytes = template_workbook(TemplateKind::WordNumbered);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(PackagePlainDirectory, ReadsTheTemplatesAndSmallArchivesWithoutLibzip) {
    for (const std::string& archive : {template_bytes(), mixed_archive(), workbook_bytes({{"IO", row(3, {})}})}) {
        const auto plain = plain_zip_directory(span_of(archive));
        ASSERT_TRUE(plain.has_value());
        auto package = load_package_bytes_with_libzip(span_of(archive));
        ASSERT_TRUE(package.ok());
        std::vector<std::string> names;
        for (const PlainEntry& entry : *plain) names.push_back(entry.name);
        EXPECT_EQ(names, package.value().part_names());
        expect_same_reads(archive);
    }
}

TEST(PackagePlainDirectory, ArchivesItDoesNotTakeAreLeftToLibzip) {
    const std::string archive = mixed_archive();
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string commented = archive;
    commented[commented.size() - 2] = 3;  // the end record's comment length
    commented += "abc";
    std::string deflated_empty = zip_bytes({{"a.xml", "", ZIP_CM_DEFLATE}});
    const std::vector<Case> cases = {
        {"an archive comment", commented},
        {"a deflated empty entry", deflated_empty},
        {"a name that is not plain ASCII", zip_bytes({{"xl/t\xc3\xa9st.xml", "<a/>", ZIP_CM_STORE}})},
        {"bytes before the archive", "prefix" + archive},
        {"cut short", archive.substr(0, archive.size() - 1)},
        {"no bytes", ""},
        {"nothing but an end record", std::string("PK\x05\x06", 4) + std::string(18, '\0')},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(plain_zip_directory(span_of(c.bytes)).has_value()) << c.what;
        expect_same_reads(c.bytes);
    }
}

// Every single damaged byte of a small archive, and the caps, give what libzip's reading gives.
TEST(PackagePlainDirectory, DamagedArchivesReadAsThroughLibzip) {
    const std::string archive = mixed_archive();
    // Small caps, so that a damaged size asks for little memory.
    PackageLimits limits;
    limits.max_part_bytes = 4096;
    limits.max_total_bytes = 16384;
    for (std::size_t at = 0; at < archive.size(); ++at) {
        for (const unsigned char flip : {0x01, 0x80, 0xff}) {
            std::string damaged = archive;
            damaged[at] = static_cast<char>(damaged[at] ^ flip);
            SCOPED_TRACE("byte " + std::to_string(at) + " ^ " + std::to_string(flip));
            expect_same_reads(damaged, limits);
        }
    }
    PackageLimits small;
    small.max_part_bytes = 100;
    small.max_total_bytes = 320;
    small.max_parts = 3;
    expect_same_reads(archive, small);
    small.max_parts = 4;
    expect_same_reads(archive, small);
    small.max_file_bytes = 10;
    expect_same_reads(archive, small);
}

}  // namespace
}  // namespace kestrel::workbook::testing
