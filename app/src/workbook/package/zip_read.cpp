#include "workbook/detail/package/zip_read.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include <libdeflate.h>
#include <zip.h>

#include "base/ascii.h"
#include "base/file_read.h"
#include "base/utf8.h"
#include "workbook/detail/package/failures.h"
#include "workbook/detail/package/xml_part.h"
#include "zip_write.h"

namespace kestrel::workbook::package {

using kestrel::Error;
using kestrel::Result;
using kestrel::Status;

namespace {

constexpr std::string_view kContentTypesPart = "[Content_Types].xml";

std::string libzip_text(zip_error_t* error) { return zip_error_strerror(error); }

std::string mib(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

// The archive bytes stay alive as long as the libzip handle that reads them.
struct Package::Archive {
    std::vector<std::uint8_t> bytes;
    zip_t* zip = nullptr;
    std::unordered_map<std::string, zip_uint64_t> index_of;          // exact names
    std::unordered_map<std::string, zip_uint64_t> index_of_lowered;  // part names ignore ASCII case

    ~Archive() {
        if (zip) zip_discard(zip);
    }

    std::optional<zip_uint64_t> find(std::string_view name) const {
        if (auto it = index_of.find(std::string(name)); it != index_of.end()) return it->second;
        if (auto it = index_of_lowered.find(ascii::lowered(name)); it != index_of_lowered.end()) return it->second;
        return std::nullopt;
    }
};

Package::Package(std::unique_ptr<Archive> archive, std::vector<std::string> names, PackageLimits limits)
    : archive_(std::move(archive)), names_(std::move(names)), limits_(limits) {}
Package::Package(Package&&) noexcept = default;
Package& Package::operator=(Package&&) noexcept = default;
Package::~Package() = default;

Result<Package> load_package_bytes(std::span<const std::uint8_t> bytes, const PackageLimits& limits) {
    if (bytes.size() > limits.max_file_bytes) {
        return zip_failure("the file is larger than " + mib(limits.max_file_bytes) +
                           ", far more than any I/O mapping workbook");
    }
    auto archive = std::make_unique<Package::Archive>();
    archive->bytes.assign(bytes.begin(), bytes.end());

    zip_error_t error;
    zip_error_init(&error);
    // libzip rejects a null pointer even for zero bytes.
    static const std::uint8_t kNothing = 0;
    const void* data = archive->bytes.empty() ? &kNothing : archive->bytes.data();
    zip_source_t* source = zip_source_buffer_create(data, archive->bytes.size(), 0, &error);
    if (!source) {
        std::string text = libzip_text(&error);
        zip_error_fini(&error);
        return zip_failure(text);
    }
    archive->zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive->zip) {
        zip_source_free(source);
        std::string text = libzip_text(&error);
        zip_error_fini(&error);
        return zip_failure("the file is not a workbook package (" + text + ")");
    }
    zip_error_fini(&error);

    const zip_int64_t count = zip_get_num_entries(archive->zip, 0);
    if (count < 0) return zip_failure("the archive's directory cannot be read");
    if (static_cast<std::uint64_t>(count) > limits.max_parts) {
        return zip_failure("the archive holds " + std::to_string(count) + " entries, more than " +
                           std::to_string(limits.max_parts) + " that any workbook needs");
    }
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive->zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!name) return zip_failure("entry " + std::to_string(i) + " of the archive has no readable name");
        std::string part(name);
        if (!utf8::is_valid(part)) return utf8_failure("an entry name of the archive is not UTF-8");
        archive->index_of.emplace(part, static_cast<zip_uint64_t>(i));
        archive->index_of_lowered.emplace(ascii::lowered(part), static_cast<zip_uint64_t>(i));
        names.push_back(std::move(part));
    }
    return Package(std::move(archive), std::move(names), limits);
}

Result<Package> load_package_file(const std::string& path, const PackageLimits& limits) {
    const FileBytes file = kestrel::read_whole_file(path, limits.max_file_bytes);
    if (file.fault == FileFault::TooLarge) {
        return zip_failure("the file is larger than " + mib(limits.max_file_bytes) +
                           ", far more than any I/O mapping workbook");
    }
    if (!file.ok()) return io_failure(file.error);
    return load_package_bytes(std::span(reinterpret_cast<const std::uint8_t*>(file.bytes.data()), file.bytes.size()),
                              limits);
}

bool Package::has_part(std::string_view name) const {
    return changed_.find(name) != changed_.end() || archive_->find(name).has_value();
}

std::optional<std::uint64_t> Package::declared_size(std::string_view name) const {
    if (auto it = changed_.find(name); it != changed_.end()) return it->second.size();
    const auto index = archive_->find(name);
    if (!index) return std::nullopt;
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat_index(archive_->zip, *index, 0, &info) != 0 || !(info.valid & ZIP_STAT_SIZE)) return std::nullopt;
    return info.size;
}

Result<std::string> TakenPart::inflate() && {
    if (ready_) return std::move(bytes_);
    const auto damaged = [&](std::string why) { return zip_failure(name_ + " is damaged (" + why + ")"); };
    std::string out;
    // One byte more, so that parse_xml_in_place can end the text in a NUL without moving it.
    out.reserve(static_cast<std::size_t>(size_) + 1);
    out.resize(static_cast<std::size_t>(size_));
    struct DecompressorDeleter {
        void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
    };
    std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> inflater(libdeflate_alloc_decompressor());
    if (!inflater) return damaged("no memory to inflate it");
    std::size_t produced = 0;
    const libdeflate_result result =
        libdeflate_deflate_decompress(inflater.get(), bytes_.data(), bytes_.size(), out.data(), out.size(), &produced);
    std::string().swap(bytes_);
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
    if (auto it = changed_.find(name); it != changed_.end()) {
        taken.bytes_ = it->second;
        return taken;
    }
    const auto index = archive_->find(name);
    if (!index) return zip_failure("the package has no part '" + std::string(name) + "'");

    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat_index(archive_->zip, *index, 0, &info) != 0) {
        return zip_failure(std::string(name) + ": " + zip_strerror(archive_->zip));
    }
    const auto too_large = [&] {
        return zip_failure(std::string(name) +
                           " inflates to more than any workbook part (the archive looks like a zip bomb)");
    };
    if ((info.valid & ZIP_STAT_SIZE) && info.size > limits_.max_part_bytes) return too_large();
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
        if (info.size > limits_.ratio_grace_bytes &&
            info.size / std::max<std::uint64_t>(compressed, 1) > limits_.max_inflate_ratio) {
            return too_large();
        }
        if (inflated_total_ + info.size > limits_.max_total_bytes) {
            return zip_failure("the package inflates to more than " + mib(limits_.max_total_bytes) +
                               " (the archive looks like a zip bomb)");
        }
        zip_file_t* file = zip_fopen_index(archive_->zip, *index, ZIP_FL_COMPRESSED);
        if (!file) return zip_failure(std::string(name) + ": " + zip_strerror(archive_->zip));
        taken.bytes_.resize(static_cast<std::size_t>(info.comp_size));
        const zip_int64_t got = taken.bytes_.empty() ? 0 : zip_fread(file, taken.bytes_.data(), taken.bytes_.size());
        zip_fclose(file);
        if (got < 0 || static_cast<std::uint64_t>(got) != info.comp_size) {
            return zip_failure(std::string(name) + " is damaged (its compressed data end early)");
        }
        taken.size_ = info.size;
        taken.crc_ = info.crc;
        taken.ready_ = false;
        inflated_total_ += info.size;
        return taken;
    }

    zip_file_t* file = zip_fopen_index(archive_->zip, *index, 0);
    if (!file) return zip_failure(std::string(name) + ": " + zip_strerror(archive_->zip));
    struct FileCloser {
        zip_file_t* file;
        ~FileCloser() { zip_fclose(file); }
    } closer{file};

    std::string bytes;
    // One byte more, so that parse_xml_in_place can end the text in a NUL without moving it.
    if (info.valid & ZIP_STAT_SIZE)
        bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(info.size, 16u << 20)) + 1);
    char chunk[1 << 16];
    for (;;) {
        const zip_int64_t got = zip_fread(file, chunk, sizeof chunk);
        if (got < 0) return zip_failure(std::string(name) + " is damaged (" + zip_file_strerror(file) + ")");
        if (got == 0) break;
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

Status Package::add_part(std::string_view name, std::string bytes, std::string_view content_type) {
    if (name.empty() || name.front() == '/' || has_part(name)) {
        return zip_failure("the part '" + std::string(name) + "' cannot be added: it exists or is no part name");
    }
    pugi::xml_document types;
    if (auto parsed = parse_xml_part(kContentTypesPart, types); !parsed) return parsed;
    pugi::xml_node root = types.document_element();
    if (local_name(root) != "Types") return xml_failure(kContentTypesPart, "is not a content type list");
    pugi::xml_node override_node = root.append_child("Override");
    override_node.append_attribute("PartName").set_value(("/" + std::string(name)).c_str());
    override_node.append_attribute("ContentType").set_value(std::string(content_type).c_str());
    if (auto replaced = replace_part(kContentTypesPart, xml_bytes(types)); !replaced) return replaced;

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
    std::vector<std::string> copies(names_.size());
    const auto archived = static_cast<std::size_t>(zip_get_num_entries(archive_->zip, 0));
    for (std::size_t i = 0; i < names_.size(); ++i) {
        const std::string& name = names_[i];
        ZipMember member;
        member.name = name;
        if (auto it = changed_.find(name); it != changed_.end()) {
            member.bytes = it->second;
            if (member.bytes.size() > limits_.max_part_bytes) return too_large(name);
            total += member.bytes.size();
        } else if (i < archived) {
            // Copied as stored, without inflating it again.
            zip_stat_t info;
            zip_stat_init(&info);
            const zip_uint64_t index = static_cast<zip_uint64_t>(i);
            if (zip_stat_index(archive_->zip, index, 0, &info) != 0 || !(info.valid & ZIP_STAT_COMP_SIZE) ||
                !(info.valid & ZIP_STAT_SIZE) || !(info.valid & ZIP_STAT_CRC) || !(info.valid & ZIP_STAT_COMP_METHOD)) {
                return zip_failure("cannot copy " + name);
            }
            zip_file_t* file = zip_fopen_index(archive_->zip, index, ZIP_FL_COMPRESSED);
            if (!file) return zip_failure("cannot copy " + name + ": " + zip_strerror(archive_->zip));
            std::string& raw = copies[i];
            raw.resize(static_cast<std::size_t>(info.comp_size));
            const zip_int64_t got = raw.empty() ? 0 : zip_fread(file, raw.data(), raw.size());
            zip_fclose(file);
            if (got < 0 || static_cast<std::uint64_t>(got) != info.comp_size) return zip_failure("cannot copy " + name);
            member.copied = true;
            member.bytes = raw;
            member.method = info.comp_method;
            member.crc = info.crc;
            member.size = info.size;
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
    return write_zip(members, RatioLimit{limits_.ratio_grace_bytes, limits_.max_inflate_ratio});
}

}  // namespace kestrel::workbook::package
