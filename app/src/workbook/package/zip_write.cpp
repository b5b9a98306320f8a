/*
 * Builds a ZIP archive in memory. First each member's final bytes are settled: copied ones pass
 * through as they are, new ones are deflated, the large ones on helper threads. Once the threads
 * are joined, the sizes are checked, and then the local headers with their data, the central
 * directory and the end record are written in one pass. Since sizes and checksums are known before
 * any header is written, nothing is patched afterwards. The format stays within 32-bit fields, and
 * what does not fit is refused.
 */
#include "zip_write.h"

#include "workbook/detail/package/failures.h"

#include <libdeflate.h>

#include <memory>
#include <system_error>
#include <thread>

namespace kestrel::workbook::package {

namespace {

// Level 2 deflates sheet XML to the size that zlib's level 2 did, in a fraction of the time.
constexpr int kDeflateLevel = 2;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kVersionNeeded = 20;  // deflate
constexpr std::uint16_t kUtf8Names = 1u << 11;
// 1980-01-01 00:00, the first DOS date: the same parts give the same bytes on every run.
constexpr std::uint16_t kDosDate = (0u << 9) | (1u << 5) | 1u;
constexpr std::uint16_t kDosTime = 0;
// Parts larger than this are deflated on threads of their own.
constexpr std::size_t kThreadedPartBytes = 1u << 20;

// Low byte first, whatever the host's byte order, as ZIP requires.
void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One member as it goes into the archive.
struct Stored {
    std::uint16_t method = kStored;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    // bytes may point into this string, so a filled Stored must stay where it is; a move could
    // leave the view dangling for a short string.
    std::string deflated;    // the new bytes when deflated here
    std::string_view bytes;  // what is written: into deflated, or the member's own bytes
    bool failed = false;
};

// Sets the member up as stored and switches to deflated at the very end, so the early returns for
// empty or incompressible data leave a valid result. It writes to its own slot alone, which lets
// several calls run at once.
void deflate_member(const ZipMember& member, RatioLimit ratio, Stored& stored) {
    stored.size = member.bytes.size();
    stored.crc = static_cast<std::uint32_t>(libdeflate_crc32(0, member.bytes.data(), member.bytes.size()));
    stored.bytes = member.bytes;
    stored.method = kStored;
    if (member.bytes.empty()) return;
    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(libdeflate_alloc_compressor(kDeflateLevel));
    if (!compressor) {
        stored.failed = true;
        return;
    }
    // Room for the worst case, so a lack of space cannot make compression fail; the string is cut
    // to the real length afterwards.
    stored.deflated.resize(libdeflate_deflate_compress_bound(compressor.get(), member.bytes.size()));
    const std::size_t got = libdeflate_deflate_compress(compressor.get(), member.bytes.data(), member.bytes.size(),
                                                        stored.deflated.data(), stored.deflated.size());
    // Nothing gained, or a ratio a careful reader refuses: the part goes in stored.
    if (got == 0 || got >= member.bytes.size() ||
        (member.bytes.size() > ratio.grace_bytes && member.bytes.size() / got > ratio.max_ratio)) {
        // bytes still views the member's own data, so dropping the output is all that is needed.
        stored.deflated.clear();
        return;
    }
    stored.deflated.resize(got);
    stored.bytes = stored.deflated;
    stored.method = kDeflated;
}

bool is_ascii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// These 26 bytes are the same in both headers. The local one adds its signature (4 + 26 = 30), the
// central one its signature, maker and trailing fields (46 in all). A copied member gets fresh
// flags too, not those of its old archive.
void put_header_fields(std::string& out, const ZipMember& member, const Stored& stored) {
    put16(out, kVersionNeeded);
    put16(out, is_ascii(member.name) ? 0 : kUtf8Names);
    put16(out, stored.method);
    put16(out, kDosTime);
    put16(out, kDosDate);
    put32(out, stored.crc);
    put32(out, static_cast<std::uint32_t>(stored.bytes.size()));
    put32(out, static_cast<std::uint32_t>(stored.size));
    put16(out, static_cast<std::uint16_t>(member.name.size()));
    put16(out, 0);  // extra field
}

}  // namespace

kestrel::Result<std::string> write_zip(const std::vector<ZipMember>& members, RatioLimit ratio) {
    // Sized once, because the helper threads hold references to its elements.
    std::vector<Stored> stored(members.size());
    // Declared after stored, so that if an exception leaves the function, the threads are joined
    // before their slots are destroyed.
    std::vector<std::jthread> helpers;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const ZipMember& member = members[i];
        if (member.copied) {
            // Method, checksum and size are taken on the caller's word; the bytes are neither
            // inflated nor checked.
            stored[i] = Stored{member.method, member.crc, member.size, {}, member.bytes, false};
        } else if (member.bytes.size() >= kThreadedPartBytes) {
            try {
                helpers.emplace_back([&member, &slot = stored[i], ratio] { deflate_member(member, ratio, slot); });
            } catch (const std::system_error&) {
                deflate_member(member, ratio, stored[i]);  // no thread to be had: here, then
            }
        } else {
            deflate_member(member, ratio, stored[i]);
        }
    }
    // Must precede the loop below, which reads failed and bytes from slots that the threads may
    // still be filling.
    helpers.clear();  // joins

    // 22 bytes for the end record, and per member 30 + 46 for the headers, its name twice and its
    // data. One member with a 10-byte name and 100 bytes of data makes 22 + 76 + 20 + 100 = 218.
    std::size_t total = 22;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (stored[i].failed) return zip_failure("cannot compress " + members[i].name);
        const std::uint64_t limit = 0xFFFFFFFFull;
        // The limit itself is refused too, because 0xFFFFFFFF in a size field means that the real
        // value is in a ZIP64 field.
        if (stored[i].size >= limit || stored[i].bytes.size() >= limit || members[i].name.size() > 0xFFFF) {
            return zip_failure(members[i].name + " is too large for a workbook package");
        }
        total += 30 + 46 + 2 * members[i].name.size() + stored[i].bytes.size();
    }
    // With the total below this bound, the 32-bit casts of offsets and directory size further down
    // lose nothing.
    if (total >= 0xFFFFFFFFull || members.size() >= 0xFFFF) {
        return zip_failure("the package is too large for a workbook");
    }

    std::string out;
    out.reserve(total);
    std::vector<std::uint32_t> offsets(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        // Taken before the signature is written, since the directory must point to the start of
        // the local header.
        offsets[i] = static_cast<std::uint32_t>(out.size());
        put32(out, 0x04034b50);
        put_header_fields(out, members[i], stored[i]);
        out.append(members[i].name);
        out.append(stored[i].bytes);
    }
    const auto directory_start = static_cast<std::uint32_t>(out.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        put32(out, 0x02014b50);
        put16(out, kVersionNeeded);  // made by: MS-DOS attributes, version 2.0
        put_header_fields(out, members[i], stored[i]);
        put16(out, 0);  // comment
        put16(out, 0);  // disk
        put16(out, 0);  // internal attributes
        put32(out, 0);  // external attributes
        put32(out, offsets[i]);
        out.append(members[i].name);
    }
    // Measured before the end record is begun, so it covers the central headers alone.
    const auto directory_size = static_cast<std::uint32_t>(out.size() - directory_start);
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The count goes in twice, for this disk and for the whole archive; plain_zip_directory
    // insists that they agree.
    put16(out, static_cast<std::uint16_t>(members.size()));
    put16(out, static_cast<std::uint16_t>(members.size()));
    put32(out, directory_size);
    put32(out, directory_start);
    // With no comment the end record fills the last 22 bytes, where plain_zip_directory looks for
    // it.
    put16(out, 0);
    return out;
}

}  // namespace kestrel::workbook::package
