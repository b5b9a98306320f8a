/*
 * Sends open and save requests to the code for label files or for workbooks. On open the path's
 * extension decides, in any letter case, and whatever is not "jsn" goes to the workbook branch. On
 * save the request's `ext` string decides, matched exactly, once the rows are known to be an
 * array. Workbook reading and writing are switched on separately at compile time, and without them
 * those branches return an error.
 */
#include "main/generator.h"

#include "main/label_file.h"
#include "main/label_model.h"

#if defined(KESTREL_HAVE_WORKBOOK) && __has_include("workbook/reader.h")
#include "workbook/reader.h"
#define KESTREL_READS_WORKBOOKS 1
#endif
#if defined(KESTREL_HAVE_WORKBOOK) && __has_include("workbook/writer.h")
#include "workbook/writer.h"
#define KESTREL_WRITES_WORKBOOKS 1
#endif

namespace kestrel {

namespace {

// The part of the path's last component after its last dot. A name without a dot, a name whose
// only dot is its first character (".jsn") and ".." have none.
std::optional<std::string_view> extension_of(std::string_view path) {
    while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
    std::size_t slash = path.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The last dot of ".." sits at position 1, so the test for position 0 below would let it
    // through with an empty extension.
    if (name == "..") return std::nullopt;
    std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Shifts only A to Z, whatever the locale: 'J' (74) becomes 'j' (106), other bytes compare
        // as they are.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

class LabelGenerator final : public Generator {
public:
    Result<Json> open(const std::string& path) override { return open_labels(path); }
    Status save(OutFile& file, const Json& request) override { return save_labels(file, request); }
};

}  // namespace

Result<Json> open_labels(const std::string& path) {
    auto ext = extension_of(path);
    if (ext && equals_ascii_nocase(*ext, "jsn")) return read_label_file(path);
#ifdef KESTREL_READS_WORKBOOKS
    return read_workbook(path);
#else
    return Error{"IoError: this build cannot read workbooks"};
#endif
}

Status save_labels(OutFile& file, const Json& request) {
    // Points into request, so the rows are not copied. It stays null unless request is an object
    // whose "rows" is an array.
    const Json* rows = nullptr;
    if (request.is_object()) {
        auto it = request.find("rows");
        if (it != request.end() && it->is_array()) rows = &*it;
    }
    if (!rows) return Error{std::string(texts::kMissingEntries)};

    auto ext = request.find("ext");
    if (ext != request.end() && ext->is_string()) {
        const std::string& name = ext->get_ref<const std::string&>();
        if (name == "xlsx") {
            auto format = request.find("format");
            // A missing or non-string format falls back to the default instead of failing the
            // save.
            std::string chosen = format != request.end() && format->is_string()
                                     ? format->get<std::string>()
                                     : std::string(kDefaultFormat);
#ifdef KESTREL_WRITES_WORKBOOKS
            return write_workbook(file, *rows, chosen);
#else
            return Error{"this build cannot write workbooks"};
#endif
        }
        if (name == "jsn") return write_label_file(file, *rows);
    }
    // Reached when ext is missing, not a string, or any other text, "JSN" included.
    return Error{std::string(texts::kUnsupportedFormat)};
}

std::unique_ptr<Generator> make_label_generator() { return std::make_unique<LabelGenerator>(); }

}  // namespace kestrel
