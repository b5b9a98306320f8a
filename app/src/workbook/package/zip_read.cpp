/*
 * Loads a workbook package, hands out its parts, keeps edits in memory and writes the whole out
 * again. The archive's bytes are read through the plain directory or a libzip handle, and both sit
 * behind Archive's methods. Edits live in changed_, which is looked at before the archive; names_
 * starts with the archive's entries in their order and added parts follow, so a position there
 * doubles as an archive index. Reading takes two steps: take_part applies the limits and fetches
 * the bytes, then TakenPart::inflate decompresses and verifies them. inflated_total_ grows over
 * all reads from the archive, so the total cap covers the package and not a single part.
 */
#include "workbook/detail/package/zip_read.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include <libdeflate.h>

#include "base/ascii.h"
#include "base/file_read.h"
#include "base/utf8.h"
#include "workbook/detail/package/failures.h"
#include "workbook/detail/package/xml_part.h"
#include "workbook/detail/package/libzip_api.h"
#include "workbook/detail/package/zip_directory.h"
#include "zip_write.h"

namespace kestrel::workbook::package {

using kestrel::Error;
using kestrel::Result;
using kestrel::Status;

namespace {

constexpr std::string_view kContentTypesPart = "[Content_Types].xml";

// Rounds down to whole MiB: 1572864 bytes gives "1 MiB".
std::string mib(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

Error too_large_file(const PackageLimits& limits) {
    return zip_failure("the file is larger than " + mib(limits.max_file_bytes) +
                       ", far more than any I/O mapping workbook");
}

}  // namespace

// The archive bytes stay alive as long as the reader of them: the plain directory read here, or
// a libzip handle for any other archive.
struct Package::Archive {
    // Must not change or move once the archive is open, since libzip's source points into it and
    // plain entries hold offsets into it. Package owns the Archive through a pointer, so moving a
    // Package leaves this string where it is.
    std::string bytes;
    std::vector<PlainEntry> plain;
    const LibzipApi* libzip = nullptr;
    zip_t* zip = nullptr;
    std::unordered_map<std::string, zip_uint64_t> index_of;          // exact names
    std::unordered_map<std::string, zip_uint64_t> index_of_lowered;  // part names ignore ASCII case

    // The body runs before the members are destroyed, so libzip lets go of its handle while bytes
    // still exists. Discarding writes nothing. zip is null for a plain archive and after a failed
    // open.
    ~Archive() {
        if (zip) libzip->discard(zip);
    }

    // The exact spelling wins. With "A.xml" at 0 and "a.xml" at 1, "a.xml" gives 1, but "A.XML"
    // falls through to the lowered map and gives 0, the first entry put there.
    std::optional<zip_uint64_t> find(std::string_view name) const {
        if (auto it = index_of.find(std::string(name)); it != index_of.end()) return it->second;
        if (auto it = index_of_lowered.find(ascii::lowered(name)); it != index_of_lowered.end()) return it->second;
        return std::nullopt;
    }

    // Counts the archive's own entries and not added parts; serialize uses it to see where names_
    // goes beyond the archive.
    zip_uint64_t entry_count() const {
        return zip ? static_cast<zip_uint64_t>(libzip->get_num_entries(zip, 0)) : plain.size();
    }

    // What zip_stat_index gives; a plain entry has every field it is asked for here.
    bool stat(zip_uint64_t index, zip_stat_t& info) const {
        if (zip) {
            libzip->stat_init(&info);
            return libzip->stat_index(zip, index, 0, &info) == 0;
        }
        if (index >= plain.size()) return false;
        const PlainEntry& entry = plain[static_cast<std::size_t>(index)];
        info = zip_stat_t{};
        info.valid = ZIP_STAT_INDEX | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
        info.index = index;
        info.size = entry.size;
        info.comp_size = entry.compressed_size;
        info.crc = entry.crc;
        info.comp_method = entry.method;
        return true;
    }

    // A plain archive's stat fails just for an index out of range, for which libzip has no text to
    // give.
    std::string error_text() const { return zip ? libzip->strerror(zip) : std::string("Internal error"); }

    // A plain entry's bytes as stored; nullopt when libzip reads the archive.
    std::optional<std::string_view> plain_bytes(zip_uint64_t index) const {
        // The index is not checked here; callers have already had a successful stat for it. The
        // view points into bytes and lasts no longer than the Archive.
        if (zip) return std::nullopt;
        const PlainEntry& entry = plain[static_cast<std::size_t>(index)];
        return std::string_view(bytes).substr(static_cast<std::size_t>(entry.data_offset),
                                              static_cast<std::size_t>(entry.compressed_size));
    }
};

Package::Package(std::unique_ptr<Archive> archive, std::vector<std::string> names, PackageLimits limits)
    : archive_(std::move(archive)), names_(std::move(names)), limits_(limits) {}
// Defaulted here, where Archive is a complete type, because unique_ptr must be able to delete it.
Package::Package(Package&&) noexcept = default;
Package& Package::operator=(Package&&) noexcept = default;
Package::~Package() = default;

namespace {

// The names of an archive that libzip reads, in its order; the failure otherwise.
Result<std::vector<std::string>> open_with_libzip(Package::Archive& archive, const PackageLimits& limits) {
    std::string why;
    const LibzipApi* libzip = libzip_api(why);
    if (!libzip) return zip_failure("the file is not a workbook package (" + why + ")");
    // Set before zip, because ~Archive calls through it whenever zip is set. If a later step here
    // fails, the caller's Archive closes the handle.
    archive.libzip = libzip;
    zip_error_t error;
    libzip->error_init(&error);
    const auto failure = [&](std::string before, std::string after) {
        // The text belongs to the error object, so it is copied before error_fini releases it.
        std::string text = libzip->error_strerror(&error);
        libzip->error_fini(&error);
        return zip_failure(before + text + after);
    };
    // libzip rejects a null pointer even for zero bytes.
    static const std::uint8_t kNothing = 0;
    const void* data = archive.bytes.empty() ? &kNothing : static_cast<const void*>(archive.bytes.data());
    // The 0 tells libzip not to free the data: the buffer stays the Archive's own, and libzip
    // reads from it in place.
    zip_source_t* source = libzip->source_buffer_create(data, archive.bytes.size(), 0, &error);
    if (!source) return failure("", "");
    archive.zip = libzip->open_from_source(source, ZIP_RDONLY, &error);
    if (!archive.zip) {
        // A failed open leaves the source with the caller, whereas a successful one takes it over,
        // so it is freed on this path alone.
        libzip->source_free(source);
        return failure("the file is not a workbook package (", ")");
    }
    libzip->error_fini(&error);

    const zip_int64_t count = libzip->get_num_entries(archive.zip, 0);
    if (count < 0) return zip_failure("the archive's directory cannot be read");
    // Checked before the names are reserved and read, so a huge count costs no memory.
    if (static_cast<std::uint64_t>(count) > limits.max_parts) {
        return zip_failure("the archive holds " + std::to_string(count) + " entries, more than " +
                           std::to_string(limits.max_parts) + " that any workbook needs");
    }
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = libzip->get_name(archive.zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        // A bad name fails the whole load instead of being skipped: a gap would shift the later
        // positions in names away from libzip's indexes.
        if (!name) return zip_failure("entry " + std::to_string(i) + " of the archive has no readable name");
        std::string part(name);
        if (!utf8::is_valid(part)) return utf8_failure("an entry name of the archive is not UTF-8");
        names.push_back(std::move(part));
    }
    return names;
}

}  // namespace

Result<Package> Package::load(std::string bytes, const PackageLimits& limits, bool plain_allowed) {
    if (bytes.size() > limits.max_file_bytes) return too_large_file(limits);
    auto archive = std::make_unique<Package::Archive>();
    // The bytes reach their final place before either reader sees them, because both keep
    // positions or pointers into them.
    archive->bytes = std::move(bytes);

    std::vector<std::string> names;
    std::optional<std::vector<PlainEntry>> plain;
    if (plain_allowed) {
        plain = plain_zip_directory(
            std::span(reinterpret_cast<const std::uint8_t*>(archive->bytes.data()), archive->bytes.size()));
    }
    if (plain) {
        if (plain->size() > limits.max_parts) {
            return zip_failure("the archive holds " + std::to_string(plain->size()) + " entries, more than " +
                               std::to_string(limits.max_parts) + " that any workbook needs");
        }
        names.reserve(plain->size());
        for (const PlainEntry& entry : *plain) names.push_back(entry.name);
        archive->plain = std::move(*plain);
    } else {
        Result<std::vector<std::string>> read = open_with_libzip(*archive, limits);
        if (!read) return read.error();
        names = std::move(read).value();
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        // emplace keeps the first of equal names. If "a.xml" stands at 2 and 5, find gives 2, and
        // entry 5 is reached just by its position, as serialize does.
        archive->index_of.emplace(names[i], static_cast<zip_uint64_t>(i));
        archive->index_of_lowered.emplace(ascii::lowered(names[i]), static_cast<zip_uint64_t>(i));
    }
    return Package(std::move(archive), std::move(names), limits);
}

// The size is tested before the copy, so an oversized span is never duplicated.
Result<Package> load_package_bytes(std::span<const std::uint8_t> bytes, const PackageLimits& limits) {
    if (bytes.size() > limits.max_file_bytes) return too_large_file(limits);
    return Package::load(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), limits, true);
}

// Leaves out the plain directory, so libzip reads even an archive that the plain reader would
// accept.
Result<Package> load_package_bytes_with_libzip(std::span<const std::uint8_t> bytes, const PackageLimits& limits) {
    if (bytes.size() > limits.max_file_bytes) return too_large_file(limits);
    return Package::load(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), limits, false);
}

Result<Package> load_package_file(const std::string& path, const PackageLimits& limits) {
    FileBytes file = kestrel::read_whole_file(path, limits.max_file_bytes);
    // Tested ahead of the general fault, so that an oversized file gives the same message as
    // oversized bytes.
    if (file.fault == FileFault::TooLarge) return too_large_file(limits);
    if (!file.ok()) return io_failure(file.error);
    return Package::load(std::move(file.bytes), limits, true);
}

bool Package::has_part(std::string_view name) const {
    return changed_.find(name) != changed_.end() || archive_->find(name).has_value();
}

// For a changed part this is the true length of its new bytes; for an archived one it is just what
// the directory claims, unproven until the part is read. nullopt stands for a missing part as well
// as for an undeclared size.
std::optional<std::uint64_t> Package::declared_size(std::string_view name) const {
    if (auto it = changed_.find(name); it != changed_.end()) return it->second.size();
    const auto index = archive_->find(name);
    if (!index) return std::nullopt;
    zip_stat_t info;
    if (!archive_->stat(*index, info) || !(info.valid & ZIP_STAT_SIZE)) return std::nullopt;
    return info.size;
}

// Uses the part up, hence the rvalue. Changed parts and those read in chunks are ready and come
// out as they are; the rest are inflated here without touching the Package's counters. For a plain
// archive compressed_ points into the Archive's bytes, so the Package must still be alive.
Result<std::string> TakenPart::inflate() && {
    if (ready_) return std::move(bytes_);
    const auto damaged = [&](std::string why) { return zip_failure(name_ + " is damaged (" + why + ")"); };
    std::string out;
    // One byte more, so that parse_xml_in_place can end the text in a NUL without moving it.
    out.reserve(static_cast<std::size_t>(size_) + 1);
    // take_part has already held size_ to the limits, so the full size can be allocated at once.
    out.resize(static_cast<std::size_t>(size_));
    struct DecompressorDeleter {
        void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
    };
    std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> inflater(libdeflate_alloc_decompressor());
    if (!inflater) return damaged("no memory to inflate it");
    std::size_t produced = 0;
    // A null pointer, not an empty view, marks the libzip case, where the compressed data were
    // copied into bytes_.
    const std::string_view compressed = compressed_.data() != nullptr ? compressed_ : std::string_view(bytes_);
    const libdeflate_result result = libdeflate_deflate_decompress(inflater.get(), compressed.data(), compressed.size(),
                                                                   out.data(), out.size(), &produced);
    // Frees the compressed copy at once; clear would keep its capacity while the checksum runs and
    // the result is returned.
    std::string().swap(bytes_);
    // The output buffer has exactly the declared size. If 100 bytes are declared, a stream of 101
    // runs out of space, and one of 99 succeeds but fails the comparison of produced with 100.
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE) return damaged("it inflates to more than its declared size");
    if (result != LIBDEFLATE_SUCCESS) return damaged("invalid compressed data");
    if (produced != out.size()) return damaged("it inflates to less than its declared size");
    if (libdeflate_crc32(0, out.data(), out.size()) != crc_) return damaged("CRC error");
    return out;
}

Result<std::string> Package::read_part(std::string_view name) const {
    Result<TakenPart> taken = take_part(name);
    if (!taken) return taken.error();
    return std::move(taken).value().inflate();
}

Result<TakenPart> Package::take_part(std::string_view name) const {
    TakenPart taken;
    taken.name_ = std::string(name);
    // New bytes win over the archive. They are copied, so the package keeps its own for serialize,
    // and they add nothing to inflated_total_.
    if (auto it = changed_.find(name); it != changed_.end()) {
        taken.bytes_ = it->second;
        return taken;
    }
    const auto index = archive_->find(name);
    if (!index) return zip_failure("the package has no part '" + std::string(name) + "'");

    zip_stat_t info;
    if (!archive_->stat(*index, info)) return zip_failure(std::string(name) + ": " + archive_->error_text());
    const auto too_large = [&] {
        return zip_failure(std::string(name) +
                           " inflates to more than any workbook part (the archive looks like a zip bomb)");
    };
    if ((info.valid & ZIP_STAT_SIZE) && info.size > limits_.max_part_bytes) return too_large();
    // An undeclared size counts as 0. The ratio tests below raise it to 1, which avoids a division
    // by zero and makes the ratio equal to the inflated size.
    const std::uint64_t compressed = (info.valid & ZIP_STAT_COMP_SIZE) ? info.comp_size : 0;
    // The directory's word alone must not decide how much is reserved: compressed data can never
    // be longer than the archive that holds it.
    if (compressed > archive_->bytes.size()) {
        return zip_failure(std::string(name) + " is damaged (its compressed size is larger than the archive)");
    }

    // A deflated part whose directory entry gives both sizes and the checksum is inflated in one
    // step into a buffer of exactly the declared size: the caps hold on that size, and an
    // inflater that would give more, or less, or other bytes, finds the part damaged.
    constexpr zip_uint64_t kKnown = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
    if ((info.valid & kKnown) == kKnown && info.comp_method == ZIP_CM_DEFLATE && info.size > 0) {
        // Parts up to the grace size are spared the ratio test, since small repetitive XML can
        // shrink a great deal. The division drops the remainder: 1000 bytes declared to become
        // 250999 give 250, which a limit of 250 accepts, while 251000 gives 251 and is refused.
        if (info.size > limits_.ratio_grace_bytes &&
            info.size / std::max<std::uint64_t>(compressed, 1) > limits_.max_inflate_ratio) {
            return too_large();
        }
        if (inflated_total_ + info.size > limits_.max_total_bytes) {
            return zip_failure("the package inflates to more than " + mib(limits_.max_total_bytes) +
                               " (the archive looks like a zip bomb)");
        }
        if (const std::optional<std::string_view> stored = archive_->plain_bytes(*index)) {
            taken.compressed_ = *stored;
        } else {
            const LibzipApi& libzip = *archive_->libzip;
            // This flag gives the raw deflated bytes, so libzip neither inflates nor checks them
            // here; size_ and crc_ go along for inflate to do both.
            zip_file_t* file = libzip.fopen_index(archive_->zip, *index, ZIP_FL_COMPRESSED);
            if (!file) return zip_failure(std::string(name) + ": " + archive_->error_text());
            taken.bytes_.resize(static_cast<std::size_t>(info.comp_size));
            const zip_int64_t got =
                taken.bytes_.empty() ? 0 : libzip.fread(file, taken.bytes_.data(), taken.bytes_.size());
            libzip.fclose(file);
            // A short read is an error, as the buffer would otherwise end in zero bytes that the
            // archive does not hold.
            if (got < 0 || static_cast<std::uint64_t>(got) != info.comp_size) {
                return zip_failure(std::string(name) + " is damaged (its compressed data end early)");
            }
        }
        taken.size_ = info.size;
        taken.crc_ = info.crc;
        // Tells inflate that the bytes are still compressed.
        taken.ready_ = false;
        // Counted when taken, not when inflated, so that several parts taken ahead of inflating
        // still share one total. Taking the same part twice counts it twice.
        inflated_total_ += info.size;
        return taken;
    }

    // Read as libzip gives it, a chunk at a time, so that the caps hold on what comes out. A plain
    // entry here is stored: its bytes are the part, their checksum checked with the directory.
    const std::optional<std::string_view> stored = archive_->plain_bytes(*index);
    const LibzipApi* libzip = archive_->libzip;
    zip_file_t* file = nullptr;
    if (!stored) {
        file = libzip->fopen_index(archive_->zip, *index, 0);
        if (!file) return zip_failure(std::string(name) + ": " + archive_->error_text());
    }
    // Closes the libzip file on each way out of the loop, including the refusals; for a stored
    // plain entry file is null and nothing happens.
    struct FileCloser {
        const LibzipApi* libzip;
        zip_file_t* file;
        ~FileCloser() {
            if (file) libzip->fclose(file);
        }
    } closer{libzip, file};

    // The declared size is a mere hint on this path: at most 16 MiB is reserved on its word, and a
    // longer part grows as its chunks arrive.
    std::string bytes;
    // One byte more, so that parse_xml_in_place can end the text in a NUL without moving it.
    if (info.valid & ZIP_STAT_SIZE)
        bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(info.size, 16u << 20)) + 1);
    char chunk[1 << 16];
    std::size_t stored_at = 0;
    for (;;) {
        zip_int64_t got = 0;
        if (stored) {
            // A stored part of 150000 bytes comes as 65536, 65536 and 18928, and then 0 ends the
            // loop, the same sign that libzip gives at the end of a file.
            got = static_cast<zip_int64_t>(std::min(sizeof chunk, stored->size() - stored_at));
            std::memcpy(chunk, stored->data() + stored_at, static_cast<std::size_t>(got));
            stored_at += static_cast<std::size_t>(got);
        } else {
            got = libzip->fread(file, chunk, sizeof chunk);
        }
        // A negative count can come from libzip's read alone, so libzip and file are set here.
        if (got < 0) return zip_failure(std::string(name) + " is damaged (" + libzip->file_strerror(file) + ")");
        if (got == 0) break;
        // Includes the chunk just read but not yet appended, so bytes itself never grows past a
        // limit.
        const std::uint64_t size = bytes.size() + static_cast<std::uint64_t>(got);
        // Checked on what actually comes out of the inflater, not on the declared sizes.
        if (size > limits_.max_part_bytes) return too_large();
        if (size > limits_.ratio_grace_bytes &&
            size / std::max<std::uint64_t>(compressed, 1) > limits_.max_inflate_ratio) {
            return too_large();
        }
        if (inflated_total_ + size > limits_.max_total_bytes) {
            return zip_failure("the package inflates to more than " + mib(limits_.max_total_bytes) +
                               " (the archive looks like a zip bomb)");
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    // Added once the whole part is in; a part refused midway leaves the total as it was.
    inflated_total_ += bytes.size();
    taken.bytes_ = std::move(bytes);
    return taken;
}

Status Package::parse_xml_part(std::string_view name, pugi::xml_document& doc) const {
    auto bytes = read_part(name);
    if (!bytes) return bytes.error();
    return parse_xml(name, bytes.value(), doc);
}

Status Package::replace_part(std::string_view name, std::string bytes) {
    // Looked up first because an added part exists in changed_ and not in the archive. Replacing a
    // part again drops the earlier replacement.
    if (auto it = changed_.find(name); it != changed_.end()) {
        it->second = std::move(bytes);
        return {};
    }
    const auto index = archive_->find(name);
    if (!index) return zip_failure("the package has no part '" + std::string(name) + "' to replace");
    // Keep the archive's own spelling so that serialize finds the entry again.
    changed_.emplace(names_[static_cast<std::size_t>(*index)], std::move(bytes));
    return {};
}

// The name comes without its leading slash. The content type list is updated first, so if that
// fails, neither names_ nor changed_ has gained the new part.
Status Package::add_part(std::string_view name, std::string bytes, std::string_view content_type) {
    if (name.empty() || name.front() == '/' || has_part(name)) {
        return zip_failure("the part '" + std::string(name) + "' cannot be added: it exists or is no part name");
    }
    pugi::xml_document types;
    // Read through take_part, so a list already changed by an earlier addition is the one extended
    // here.
    if (auto parsed = parse_xml_part(kContentTypesPart, types); !parsed) return parsed;
    pugi::xml_node root = types.document_element();
    if (local_name(root) != "Types") return xml_failure(kContentTypesPart, "is not a content type list");
    pugi::xml_node override_node = root.append_child("Override");
    // Part names in the list are absolute: "xl/a.xml" is entered as "/xl/a.xml".
    override_node.append_attribute("PartName").set_value(("/" + std::string(name)).c_str());
    override_node.append_attribute("ContentType").set_value(std::string(content_type).c_str());
    if (auto replaced = replace_part(kContentTypesPart, xml_bytes(types)); !replaced) return replaced;

    // Both entries are needed: has_part and take_part find an added part through changed_, while
    // serialize walks names_.
    changed_.emplace(std::string(name), std::move(bytes));
    names_.emplace_back(name);
    return {};
}

Result<std::string> Package::serialize() const {
    // What the reader refuses, the writer does not make: every part and the whole package stay
    // within the limits that this package was loaded with (the reader's defaults for a template).
    std::uint64_t total = 0;
    const auto too_large = [&](const std::string& name) {
        return zip_failure("the written " + name + " would be larger than " + mib(limits_.max_part_bytes) +
                           ", more than a workbook may hold to be read again");
    };
    std::vector<ZipMember> members;
    members.reserve(names_.size());
    // Holds the raw bytes that libzip reads until write_zip is done with them. It gets its full
    // size up front, because growing would move the strings while members refer to them.
    std::vector<std::string> copies(names_.size());
    const auto archived = static_cast<std::size_t>(archive_->entry_count());
    for (std::size_t i = 0; i < names_.size(); ++i) {
        const std::string& name = names_[i];
        ZipMember member;
        member.name = name;
        // Tested before the archive, so a replaced part is written with its new bytes at its old
        // position.
        if (auto it = changed_.find(name); it != changed_.end()) {
            member.bytes = it->second;
            if (member.bytes.size() > limits_.max_part_bytes) return too_large(name);
            total += member.bytes.size();
        } else if (i < archived) {
            // Copied as stored, without inflating it again.
            zip_stat_t info;
            const zip_uint64_t index = static_cast<zip_uint64_t>(i);
            // All four fields are required because they go into the new headers as they stand; a
            // copied part is not inflated to work them out again.
            if (!archive_->stat(index, info) || !(info.valid & ZIP_STAT_COMP_SIZE) || !(info.valid & ZIP_STAT_SIZE) ||
                !(info.valid & ZIP_STAT_CRC) || !(info.valid & ZIP_STAT_COMP_METHOD)) {
                return zip_failure("cannot copy " + name);
            }
            if (const std::optional<std::string_view> stored = archive_->plain_bytes(index)) {
                member.bytes = *stored;
            } else {
                const LibzipApi& libzip = *archive_->libzip;
                zip_file_t* file = libzip.fopen_index(archive_->zip, index, ZIP_FL_COMPRESSED);
                if (!file) return zip_failure("cannot copy " + name + ": " + archive_->error_text());
                std::string& raw = copies[i];
                raw.resize(static_cast<std::size_t>(info.comp_size));
                const zip_int64_t got = raw.empty() ? 0 : libzip.fread(file, raw.data(), raw.size());
                libzip.fclose(file);
                if (got < 0 || static_cast<std::uint64_t>(got) != info.comp_size) {
                    return zip_failure("cannot copy " + name);
                }
                member.bytes = raw;
            }
            member.copied = true;
            member.method = info.comp_method;
            member.crc = info.crc;
            member.size = info.size;
            // The total adds inflated sizes, not stored ones: a copied part of 1000 bytes that
            // inflates to 9000 counts as 9000, the way a reader would count it.
            total += info.size;
        } else {
            return zip_failure("cannot copy " + name);
        }
        members.push_back(std::move(member));
    }
    if (total > limits_.max_total_bytes) {
        return zip_failure("the written package would inflate to more than " + mib(limits_.max_total_bytes) +
                           ", more than a workbook may hold to be read again");
    }
    // Passing the ratio limit on makes the writer store a new part that would otherwise compress
    // too well to be read back under the same limits.
    return write_zip(members, RatioLimit{limits_.ratio_grace_bytes, limits_.max_inflate_ratio});
}

}  // namespace kestrel::workbook::package
