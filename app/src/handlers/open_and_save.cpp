#include "handlers/open_and_save.h"

#include <nlohmann/json.hpp>

#include "base/ascii.h"
#include "base/file_name.h"
#include "labels/label_file.h"
#include "labels/label_model.h"
#include "no_rows_workbook.h"

#include "workbook/reader.h"
#include "workbook/writer.h"

namespace kestrel {

namespace {

class LabelGenerator final : public Generator {
public:
    Result<Json> open(const std::string& path) override { return open_labels(path); }
    Status save(OutFile& file, const Json& request) override { return save_labels(file, request); }
    Result<SaveReport> save_reporting(OutFile& file, const Json& request) override {
        SaveReport report;
        Status saved = save_labels(file, request, &report);
        if (!saved) return saved.error();
        return report;
    }
};

}  // namespace

std::optional<std::string_view> extension_of(std::string_view path) {
    const std::string_view name = file_name_of(path);
    if (name == "..") return std::nullopt;
    std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

std::string lower_extension(std::string_view path) { return ascii::lowered(extension_of(path).value_or("")); }

bool is_label_file_path(std::string_view path) {
    auto ext = extension_of(path);
    return ext && ascii::lowered(*ext) == "jsn";
}

Result<Json> open_labels(const std::string& path) {
    if (is_label_file_path(path)) return read_label_file(path);
    return workbook::read_workbook(path);
}

namespace {
// The account lists the known kinds in kind order, then any other identifiers in byte order.
SaveReport report_of(const workbook::SaveAccount& account) {
    SaveReport report;
    for (const workbook::NotHeldLabel& label : account.not_held) {
        ++report.unplaced;
        if (report.unplaced_kinds.empty() || report.unplaced_kinds.back() != label.kind) {
            report.unplaced_kinds.push_back(label.kind);
        }
    }
    return report;
}
}  // namespace

Status save_labels(OutFile& file, const Json& request, SaveReport* report) {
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
            std::string chosen = format != request.end() && format->is_string() ? format->get<std::string>()
                                                                                : std::string(kDefaultFormat);
            workbook::SaveAccount account;
            if (rows->empty()) {
                if (std::optional<std::string_view> bytes = no_rows_workbook(is_byte_format(chosen))) {
                    Status written = write_all(file, *bytes);
                    if (written && report) *report = report_of(account);
                    return written;
                }
            }
            Status written = workbook::write_workbook(file, *rows, chosen, report ? &account : nullptr);
            if (written && report) *report = report_of(account);
            return written;
        }
        if (name == "jsn") return write_label_file(file, *rows);
    }
    return Error{std::string(texts::kUnsupportedFormat)};
}

std::unique_ptr<Generator> make_label_generator() { return std::make_unique<LabelGenerator>(); }

}  // namespace kestrel
