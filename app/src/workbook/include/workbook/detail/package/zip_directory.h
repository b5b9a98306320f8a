#pragma once
// The directory of a zip container read straight from its bytes, for the archives spreadsheet
// applications and this tool write: no ZIP64, no encryption, every part stored or deflated, plain
// ASCII names. Those are read here without libzip, which is loaded only for any other archive:
// the general reader and the cryptographic library it brings cost more at start than reading a
// template's directory.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrel::workbook::package {

inline constexpr std::uint16_t kStoredMethod = 0;
inline constexpr std::uint16_t kDeflatedMethod = 8;

struct PlainEntry {
    std::string name;
    std::uint16_t method = kStoredMethod;
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;
    std::uint64_t data_offset = 0;  // where the stored bytes start in the archive
};

// The entries in directory order when the archive is plain enough that libzip would read the same
// names, sizes and bytes from it without a failure; nullopt for anything else, which is then left
// to libzip with its own texts. Every entry's bytes lie inside the archive; a stored entry's bytes
// have the checksum the directory gives, and a deflated entry inflates to at least one byte.
std::optional<std::vector<PlainEntry>> plain_zip_directory(std::span<const std::uint8_t> archive);

}  // namespace kestrel::workbook::package
