/*
 * Reads a ZIP directory straight from memory, but accepts just the simplest shape of archive;
 * nullopt means "not plain", not "broken", and Package::load then turns to libzip. The reading
 * runs from the back: the end record in the last 22 bytes, then the central headers it points to,
 * then each entry's local header, which tells where the data start. The entries come out in
 * directory order and hold offsets into the caller's bytes, not the data, so those bytes must stay
 * as they are while the offsets are in use.
 */
#include "workbook/detail/package/zip_directory.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include <libdeflate.h>

namespace kestrel::workbook::package {

namespace {

constexpr std::size_t kEndRecordBytes = 22;
constexpr std::size_t kCentralHeaderBytes = 46;
constexpr std::size_t kLocalHeaderBytes = 30;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
// libzip looks for the end record this far back from the end, and picks among all it finds.
constexpr std::size_t kEndSearchBytes = 0xffff + kEndRecordBytes + 20;

// Built byte by byte, so neither alignment nor the host's byte order matters: 0x50 0x4b gives
// 0x4b50. The caller must have checked that the bytes exist.
std::uint16_t u16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }
std::uint32_t u32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

// Extra fields that change what libzip reads (ZIP64 sizes, a Unicode name, AES encryption) send
// the archive to libzip; so does a list of fields that does not add up.
bool plain_extra_fields(const std::uint8_t* at, std::size_t length) {
    // A field is a 4-byte head (id, size) and then size bytes. With 9 bytes left, a size of 5 fits
    // exactly and ends the loop at 0, while 6 is refused. Testing length < 4 first keeps length -
    // 4 from wrapping.
    while (length > 0) {
        if (length < 4) return false;
        const std::uint16_t id = u16(at);
        const std::size_t size = u16(at + 2);
        if (id == 0x0001 || id == 0x7075 || id == 0x6375 || id == 0x9901 || size > length - 4) return false;
        at += 4 + size;
        length -= 4 + size;
    }
    return true;
}

// Printable ASCII alone: libzip guesses other names' encoding and may convert them.
bool plain_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

}  // namespace

std::optional<std::vector<PlainEntry>> plain_zip_directory(std::span<const std::uint8_t> archive) {
    const std::size_t size = archive.size();
    // Must come before end_at, an unsigned subtraction that would wrap for shorter input.
    if (size < kEndRecordBytes) return std::nullopt;
    const std::uint8_t* bytes = archive.data();
    const std::size_t end_at = size - kEndRecordBytes;
    const std::uint8_t* end = bytes + end_at;
    // The one end record, right at the end with no comment, and no ZIP64 locator before it.
    if (u32(end) != kEndSignature || u16(end + 20) != 0) return std::nullopt;
    // With 100000 bytes the search starts at 100000 - 65577 = 34423; a small archive is searched
    // from 0. A signature that turns up by chance inside some entry's data also ends in nullopt.
    // The 4-byte compare stays in range because 22 bytes follow end.
    const std::size_t search_from = size > kEndSearchBytes ? size - kEndSearchBytes : 0;
    static constexpr std::uint8_t kSignature[4] = {'P', 'K', 5, 6};
    for (const std::uint8_t* p = bytes + search_from; p < end;) {
        p = static_cast<const std::uint8_t*>(std::memchr(p, 'P', static_cast<std::size_t>(end - p)));
        if (!p) break;
        if (std::memcmp(p, kSignature, sizeof kSignature) == 0) {
            return std::nullopt;
        }
        ++p;
    }
    if (end_at >= 20 && u32(end - 20) == kZip64LocatorSignature) return std::nullopt;
    const std::uint16_t disk = u16(end + 4);
    const std::uint16_t directory_disk = u16(end + 6);
    const std::uint16_t count_here = u16(end + 8);
    const std::uint16_t count = u16(end + 10);
    const std::uint32_t directory_size = u32(end + 12);
    const std::uint32_t directory_offset = u32(end + 16);
    // The directory must fill the space up to the end record exactly: with end_at 1000 and offset
    // 900, its size must be 100. The sum is taken in 64 bits so that it cannot wrap, and it proves
    // directory_offset <= end_at, which the subtraction end_at - at in the loop relies on.
    if (disk != 0 || directory_disk != 0 || count_here != count || count == 0 || count == 0xffff ||
        directory_size == 0xffffffff || directory_offset == 0xffffffff ||
        static_cast<std::uint64_t>(directory_offset) + directory_size != end_at) {
        return std::nullopt;
    }

    std::vector<PlainEntry> entries;
    entries.reserve(count);
    std::size_t at = directory_offset;
    for (std::uint16_t i = 0; i < count; ++i) {
        if (end_at - at < kCentralHeaderBytes) return std::nullopt;
        const std::uint8_t* header = bytes + at;
        if (u32(header) != kCentralSignature) return std::nullopt;
        const std::uint16_t flags = u16(header + 8);
        const std::uint16_t method = u16(header + 10);
        const std::uint32_t crc = u32(header + 16);
        const std::uint32_t compressed = u32(header + 20);
        const std::uint32_t inflated = u32(header + 24);
        const std::size_t name_length = u16(header + 28);
        const std::size_t extra_length = u16(header + 30);
        const std::size_t comment_length = u16(header + 32);
        const std::uint16_t start_disk = u16(header + 34);
        const std::uint32_t local_offset = u32(header + 42);
        const std::size_t length = kCentralHeaderBytes + name_length + extra_length + comment_length;
        if (end_at - at < length) return std::nullopt;
        // Encrypted (bit 0, bit 6) or masked (bit 13) entries, other methods, ZIP64 sizes.
        if ((flags & 0x2041) != 0 || (method != kStoredMethod && method != kDeflatedMethod) || start_disk != 0 ||
            compressed == 0xffffffff || inflated == 0xffffffff || local_offset == 0xffffffff) {
            return std::nullopt;
        }
        // A deflated entry that declares no content is refused because take_part inflates in one
        // step only when the size is above 0, and treats any other plain entry as stored.
        if (method == kStoredMethod ? compressed != inflated : inflated == 0) return std::nullopt;
        const std::string_view name(reinterpret_cast<const char*>(header + kCentralHeaderBytes), name_length);
        if (!plain_name(name) || !plain_extra_fields(header + kCentralHeaderBytes + name_length, extra_length)) {
            return std::nullopt;
        }
        at += length;

        // The local header names where the bytes start; they must end before the directory.
        if (local_offset > directory_offset || directory_offset - local_offset < kLocalHeaderBytes) {
            return std::nullopt;
        }
        const std::uint8_t* local = bytes + local_offset;
        if (u32(local) != kLocalSignature || (u16(local + 6) & 0x2041) != 0) return std::nullopt;
        // The local header has its own name and extra lengths, which may differ from the central
        // ones. A header at 100 with a 10-byte name and no extra field puts the data at 140.
        const std::uint64_t data_offset =
            static_cast<std::uint64_t>(local_offset) + kLocalHeaderBytes + u16(local + 26) + u16(local + 28);
        if (data_offset > directory_offset || directory_offset - data_offset < compressed) return std::nullopt;
        // Stored bytes are checked now, since take_part hands them out with no further check; the
        // checksum of deflated ones waits for TakenPart::inflate.
        if (method == kStoredMethod &&
            libdeflate_crc32(0, bytes + data_offset, static_cast<std::size_t>(compressed)) != crc) {
            return std::nullopt;
        }
        entries.push_back(PlainEntry{std::string(name), method, crc, compressed, inflated, data_offset});
    }
    // The counted headers must use up the directory exactly; bytes left over mean that the count
    // and the size disagree.
    if (at != end_at) return std::nullopt;
    return entries;
}

}  // namespace kestrel::workbook::package
