#include "workbook/detail/package/zip_read.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <variant>

#include <libdeflate.h>
#include <zip.h>

#include "base/ascii.h"
#include "base/file_read.h"
#include "base/out_file.h"
#include "base/system_error.h"
#include "base/utf8.h"
#include "zip_write.h"

namespace kestrel::workbook {

using kestrel::Error;
using kestrel::Result;
using kestrel::Status;

namespace {

constexpr std::string_view kContentTypesPart = "[Content_Types].xml";

Error zip_failure(std::string text) { return Error{"ZipError: " + std::move(text)}; }

std::string libzip_text(zip_error_t* error) { return zip_error_strerror(error); }

std::string mib(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

// The archive bytes stay alive as long as the libzip handle that reads them.
struct Package::Archive {
    std::vector<std::uint8_t> bytes;
    zip_t* zip = nullptr;
    std::unordered_map<std::string, zip_uint64_t> index_of;           // exact names
    std::unordered_map<std::string, zip_uint64_t> index_of_lowered;   // part names ignore ASCII case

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
        if (!utf8::is_valid(part)) return Error{"Uft8Error: an entry name of the archive is not UTF-8"};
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
    if (!file.ok()) return Error{"IoError: " + file.error};
    return load_package_bytes(
        std::span(reinterpret_cast<const std::uint8_t*>(file.bytes.data()), file.bytes.size()), limits);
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
        return zip_failure(std::string(name) + " inflates to more than any workbook part (the archive looks like a zip bomb)");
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
        if (info.size > limits_.ratio_grace_bytes && info.size / std::max<std::uint64_t>(compressed, 1) > limits_.max_inflate_ratio) {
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
    if (info.valid & ZIP_STAT_SIZE) bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(info.size, 16u << 20)) + 1);
    char chunk[1 << 16];
    for (;;) {
        const zip_int64_t got = zip_fread(file, chunk, sizeof chunk);
        if (got < 0) return zip_failure(std::string(name) + " is damaged (" + zip_file_strerror(file) + ")");
        if (got == 0) break;
        const std::uint64_t size = bytes.size() + static_cast<std::uint64_t>(got);
        // Checked on what actually comes out of the inflater, not on the declared sizes.
        if (size > limits_.max_part_bytes) return too_large();
        if (size > limits_.ratio_grace_bytes && size / std::max<std::uint64_t>(compressed, 1) > limits_.max_inflate_ratio) {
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
    if (local_name(root) != "Types") return Error{"XmlError: [Content_Types].xml is not a content type list"};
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

// ---------------------------------------------------------------------------------------------
// XML parts

namespace {

// Bytes that need a look before parsing: controls other than tab, LF and CR, and '&'.
constexpr auto kNeedsLook = [] {
    std::array<bool, 256> table{};
    for (std::size_t b = 0; b < 0x20; ++b) table[b] = b != '\t' && b != '\n' && b != '\r';
    table[static_cast<std::size_t>('&')] = true;
    return table;
}();

// Whether text[at] lies inside a comment, a CDATA section or a processing instruction, where
// '&' is an ordinary character. Only asked about a '&' that starts no reference, so rarely.
bool in_literal_section(std::string_view text, std::size_t at) {
    std::size_t pos = 0;
    while ((pos = text.find('<', pos)) != std::string_view::npos && pos < at) {
        std::string_view close;
        if (text.compare(pos, 4, "<!--") == 0) {
            close = "-->";
        } else if (text.compare(pos, 9, "<![CDATA[") == 0) {
            close = "]]>";
        } else if (text.compare(pos, 2, "<?") == 0) {
            close = "?>";
        } else {
            ++pos;
            continue;
        }
        const std::size_t end = text.find(close, pos + 2);
        if (end == std::string_view::npos || end + close.size() > at) return true;
        pos = end + close.size();
    }
    return false;
}

// The length of the reference at text[at] ('&'), or the reason it is none. pugixml would take a
// character reference to U+0000 as the end of the text, keep an undefined entity as literal text
// and accept a bare '&'; none of them is XML. References to surrogates and beyond U+10FFFF are
// left to the UTF-8 check that follows parsing.
std::variant<std::size_t, const char*> reference_at(std::string_view text, std::size_t at) {
    std::string_view rest = text.substr(at + 1);
    for (std::string_view name : {"lt;", "gt;", "amp;", "quot;", "apos;"}) {
        if (rest.starts_with(name)) return name.size() + 1;
    }
    if (rest.starts_with('#')) {
        const bool hex = rest.size() > 1 && rest[1] == 'x';
        std::size_t pos = hex ? 2 : 1;
        std::uint64_t value = 0;
        const std::size_t first_digit = pos;
        for (; pos < rest.size() && pos < first_digit + 12; ++pos) {
            const char c = rest[pos];
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            if (digit < 0) break;
            value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
        }
        if (pos == first_digit || pos >= rest.size() || rest[pos] != ';') return "a malformed character reference";
        if (value < 0x20 && value != 0x9 && value != 0xA && value != 0xD) {
            return "a reference to a character XML cannot carry";
        }
        return pos + 2;
    }
    std::size_t pos = 0;
    while (pos < rest.size() && pos < 64 &&
           (std::isalnum(static_cast<unsigned char>(rest[pos])) || rest[pos] == '_' || rest[pos] == '-' ||
            rest[pos] == '.' || rest[pos] == ':' || static_cast<unsigned char>(rest[pos]) >= 0x80)) {
        ++pos;
    }
    if (pos > 0 && pos < rest.size() && rest[pos] == ';') return "an undefined entity";
    return "a bare '&'";
}

// Characters and references that make a part ill-formed XML although pugixml would take them.
Status check_xml_characters(std::string_view part_name, std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    const auto failure = [&](const char* what, std::size_t at) {
        return Error{"XmlError: " + std::string(part_name) + " is not well-formed XML (" + what + " at offset " +
                     std::to_string(at) + ")"};
    };
    std::size_t i = 0;
    while (true) {
        // Eight bytes at a time while none is below 0x20 or '&': nearly all of a part.
        constexpr std::uint64_t kOnes = 0x0101010101010101ull;
        constexpr std::uint64_t kHighs = 0x8080808080808080ull;
        while (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            const std::uint64_t amp = word ^ (kOnes * '&');
            if ((((word - kOnes * 0x20) & ~word) | ((amp - kOnes) & ~amp)) & kHighs) break;
            i += 8;
        }
        const std::size_t stop = std::min(size, i + 8);
        while (i < stop && !kNeedsLook[bytes[i]]) ++i;
        if (i >= size) return {};
        if (i == stop) continue;
        if (bytes[i] != '&') return failure("a control character", i);
        auto reference = reference_at(text, i);
        if (std::holds_alternative<std::size_t>(reference)) {
            i += std::get<std::size_t>(reference);
        } else if (in_literal_section(text, i)) {
            ++i;
        } else {
            return failure(std::get<const char*>(reference), i);
        }
    }
}

}  // namespace

Status check_xml_part(std::string_view part_name, std::string_view& text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (!utf8::is_valid(text)) {
        return Error{"Uft8Error: " + std::string(part_name) + " is not valid UTF-8 (invalid byte at offset " +
                     std::to_string(utf8::first_invalid(text)) + ")"};
    }
    // pugixml parses declarations recursively, so a crafted one could exhaust the stack; workbook
    // parts never carry one.
    // A part holds a '<' every few bytes, so a search that stops at each of them is slow.
    static constexpr std::string_view kDoctype = "<!DOCTYPE";
    if (memmem(text.data(), text.size(), kDoctype.data(), kDoctype.size()) != nullptr) {
        return Error{"XmlError: " + std::string(part_name) + " declares a document type, which no workbook part does"};
    }
    return check_xml_characters(part_name, text);
}

namespace {
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_declaration;
}  // namespace

pugi::xml_parse_result parse_checked_xml(char* text, std::size_t size, pugi::xml_document& doc, bool fragment) {
    return doc.load_buffer_inplace(text, size, kParseOptions | (fragment ? pugi::parse_fragment : 0u),
                                   pugi::encoding_utf8);
}

namespace {

Status parse_outcome(std::string_view part_name, const pugi::xml_parse_result& result, const pugi::xml_document& doc) {
    if (!result) {
        return Error{"XmlError: " + std::string(part_name) + " is not well-formed XML (" + result.description() +
                     " at offset " + std::to_string(result.offset) + ")"};
    }
    if (!doc.document_element()) return Error{"XmlError: " + std::string(part_name) + " has no root element"};
    return {};
}

}  // namespace

Status parse_xml(std::string_view part_name, std::string_view bytes, pugi::xml_document& doc) {
    std::string_view text = bytes;
    if (Status checked = check_xml_part(part_name, text); !checked) return checked;
    return parse_outcome(part_name, doc.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8), doc);
}

Status parse_xml_in_place(std::string_view part_name, std::string& bytes, pugi::xml_document& doc) {
    std::string_view text = bytes;
    if (Status checked = check_xml_part(part_name, text); !checked) return checked;
    const std::size_t skipped = bytes.size() - text.size();
    // load_buffer parses a copy that ends in a NUL, and that last character decides how a
    // truncated document fails and at which offset: the same NUL here gives the same results.
    bytes.push_back('\0');
    char* const start = bytes.data() + skipped;
    const std::size_t size = bytes.size() - skipped;
    return parse_outcome(part_name, parse_checked_xml(start, size, doc), doc);
}

namespace {
// pugixml writes a carriage return in text as it is, and every XML reader turns a raw CR (and
// CR LF) into LF. The character reference keeps it: parsed documents hold no raw CR of their own
// (parsing normalised them), so every CR here is one that a changed text carries.
struct StringWriter : pugi::xml_writer {
    std::string& out;
    explicit StringWriter(std::string& target) : out(target) {}
    void write(const void* data, std::size_t size) override {
        std::string_view text(static_cast<const char*>(data), size);
        for (std::size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r')) {
            out.append(text.substr(0, cr));
            out.append("&#13;");
            text.remove_prefix(cr + 1);
        }
        out.append(text);
    }
};
}  // namespace

std::string xml_bytes(const pugi::xml_document& doc) {
    std::string out;
    StringWriter writer(out);
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out;
}

void append_xml_text(std::string& out, pugi::xml_node node) {
    StringWriter writer(out);
    node.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
}

std::string xml_text(pugi::xml_node node) {
    std::string out;
    append_xml_text(out, node);
    return out;
}

namespace {
std::string_view after_prefix(const char* name) {
    std::string_view text(name);
    const auto colon = text.find(':');
    return colon == std::string_view::npos ? text : text.substr(colon + 1);
}
}  // namespace

std::string_view local_name(const pugi::xml_node& node) { return after_prefix(node.name()); }
std::string_view local_name(const pugi::xml_attribute& attribute) { return after_prefix(attribute.name()); }

namespace {
bool name_is(const char* name, std::string_view local) {
    return std::strncmp(name, local.data(), local.size()) == 0 && name[local.size()] == '\0';
}
}  // namespace

bool is_element(const pugi::xml_node& node, std::string_view local) {
    if (node.type() != pugi::node_element) return false;
    const char* name = node.name();
    if (name_is(name, local)) return true;
    const char* colon = std::strchr(name, ':');
    return colon && name_is(colon + 1, local);
}

pugi::xml_node child_element(const pugi::xml_node& parent, std::string_view local) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (is_element(child, local)) return child;
    }
    return {};
}

pugi::xml_attribute attribute_named(const pugi::xml_node& element, std::string_view local) {
    for (pugi::xml_attribute attribute = element.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        if (local_name(attribute) == local) return attribute;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Relationships

std::string relationships_part(std::string_view source_part) {
    const auto slash = source_part.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? std::string_view{} : source_part.substr(0, slash + 1);
    const std::string_view file = slash == std::string_view::npos ? source_part : source_part.substr(slash + 1);
    return std::string(folder) + "_rels/" + std::string(file) + ".rels";
}

std::string resolve_target(std::string_view source_part, std::string_view target) {
    std::string joined;
    if (target.starts_with('/')) {
        joined = target.substr(1);
    } else {
        const auto slash = source_part.rfind('/');
        if (slash != std::string_view::npos) joined = source_part.substr(0, slash + 1);
        joined += target;
    }
    std::vector<std::string_view> segments;
    std::string_view rest = joined;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") {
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
    if (!package.has_part(rels)) return out;
    pugi::xml_document doc;
    if (auto parsed = package.parse_xml_part(rels, doc); !parsed) return parsed.error();
    const pugi::xml_node root = doc.document_element();
    if (local_name(root) != "Relationships") return Error{"XmlError: " + rels + " is not a relationship list"};
    for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element || local_name(node) != "Relationship") continue;
        Relationship relationship;
        relationship.id = attribute_named(node, "Id").value();
        relationship.type = attribute_named(node, "Type").value();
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
    if (!found.value() || !package.has_part(*found.value())) {
        return zip_failure("the package holds no workbook (_rels/.rels names no workbook part that it contains)");
    }
    return *found.value();
}

Result<std::vector<SheetEntry>> list_sheets(const Package& package, std::string_view workbook) {
    pugi::xml_document doc;
    if (auto parsed = package.parse_xml_part(workbook, doc); !parsed) return parsed.error();
    const pugi::xml_node root = doc.document_element();
    if (local_name(root) != "workbook") return Error{"XmlError: " + std::string(workbook) + " is not a workbook part"};

    auto relationships = read_relationships(package, workbook);
    if (!relationships) return relationships.error();

    // By id, the first of equal ids counting: a hostile file may list very many of both.
    std::unordered_map<std::string_view, const std::string*> part_of;
    for (const auto& relationship : relationships.value()) part_of.emplace(relationship.id, &relationship.part);

    std::vector<SheetEntry> sheets;
    const pugi::xml_node list = child_element(root, "sheets");
    for (pugi::xml_node node = list.first_child(); node; node = node.next_sibling()) {
        if (!is_element(node, "sheet")) continue;
        SheetEntry entry;
        entry.name = attribute_named(node, "name").value();
        entry.relation_id = attribute_named(node, "id").value();
        if (const auto it = part_of.find(entry.relation_id); it != part_of.end()) entry.part = *it->second;
        if (entry.part.empty()) {
            return Error{"XmlError: " + std::string(workbook) + ": the sheet '" + entry.name +
                         "' refers to no part of the package (relationship '" + entry.relation_id + "')"};
        }
        sheets.push_back(std::move(entry));
    }
    return sheets;
}

}  // namespace kestrel::workbook
