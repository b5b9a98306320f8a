/*
 * Routes an open to the label file reader or the workbook reader by the path's extension, and a
 * save by the request's `ext`. Saves and checks both start in target_of, which validates the
 * request and points at its rows, so a bad request fails with the same text in both and before any
 * byte is written. What the chosen writer left out then becomes the protocol's SaveReport, through
 * report_of for workbooks and label_file_report for label files. LabelGenerator only forwards to
 * these functions and holds no state.
 */
#include "handlers/open_and_save.h"

#include <nlohmann/json.hpp>

#include "base/ascii.h"
#include "base/file_name.h"
#include "labels/label_file.h"
#include "labels/label_model.h"
#include "no_rows_workbook.h"

#include "workbook/reader.h"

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
    Result<SaveReport> check(const Json& request) override { return check_labels(request); }
};

}  // namespace

std::optional<std::string_view> extension_of(std::string_view path) {
    const std::string_view name = file_name_of(path);
    // The last dot of ".." is at position 1, so without this test it would pass the check below
    // and yield an empty extension.
    if (name == "..") return std::nullopt;
    std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    // A name that ends in a dot, such as "labels.", has an empty extension here, which is not the
    // same as nullopt.
    return name.substr(dot + 1);
}

std::string lower_extension(std::string_view path) { return ascii::lowered(extension_of(path).value_or("")); }

bool is_label_file_path(std::string_view path) {
    auto ext = extension_of(path);
    return ext && ascii::lowered(*ext) == "jsn";
}

Result<Json> open_labels(const std::string& path) {
    if (is_label_file_path(path)) return read_label_file(path);
    // Whatever is not "jsn" lands here, names without an extension included, so their failures
    // carry the workbook reader's text.
    return workbook::read_workbook(path);
}

namespace {

NotHeldReason reason_of(workbook::NotHeldReason reason) {
    switch (reason) {
        case workbook::NotHeldReason::NoRow:
            return NotHeldReason::NoRow;
        case workbook::NotHeldReason::CoveredByDoubleWord:
            return NotHeldReason::Covered;
        case workbook::NotHeldReason::FoldedIntoBitRow:
            return NotHeldReason::Folded;
        case workbook::NotHeldReason::UnknownKind:
            return NotHeldReason::UnknownKind;
    }
    // Reached only by a value outside the enumerators above; leaving out a default lets compilers
    // warn when a new reason has no case.
    return NotHeldReason::NoRow;
}

// What a save request asks for, once its members have passed the checks.
struct SaveTarget {
    // Points into the request, which must outlive this target.
    const Json* rows = nullptr;
    bool workbook = false;
    std::string format;
};

Result<SaveTarget> target_of(const Json& request) {
    SaveTarget target;
    if (request.is_object()) {
        auto it = request.find("rows");
        if (it != request.end() && it->is_array()) target.rows = &*it;
    }
    // Rows are judged before `ext`, so a request with both faults reports the missing entries.
    if (!target.rows) return Error{std::string(texts::kMissingEntries)};
    auto ext = request.find("ext");
    if (ext != request.end() && ext->is_string()) {
        const std::string& name = ext->get_ref<const std::string&>();
        // The match is exact: "XLSX" and ".xlsx" are refused, although open ignores case.
        if (name == "xlsx") {
            auto format = request.find("format");
            target.workbook = true;
            // A missing or non-string format falls back to the default; any string, even an empty
            // one, is passed on as it is.
            target.format = format != request.end() && format->is_string() ? format->get<std::string>()
                                                                           : std::string(kDefaultFormat);
            return target;
        }
        if (name == "jsn") return target;
    }
    return Error{std::string(texts::kUnsupportedFormat)};
}

}  // namespace

SaveReport report_of(const workbook::SaveAccount& account) {
    SaveReport report;
    report.not_held.reserve(account.not_held.size());
    for (const workbook::NotHeldLabel& label : account.not_held) {
        report.not_held.push_back({label.kind, label.index, reason_of(label.reason), label.by_kind, label.by_index});
    }
    return report;
}

SaveReport label_file_report(const Json& rows) {
    SaveReport report;
    for (RowOfUnknownKind& row : rows_of_unknown_kinds(rows)) {
        // The loop owns the returned vector, so the kind can be moved out of it. No other row
        // takes the place of an unknown one, hence the empty kind and 0 at the end.
        report.not_held.push_back({std::move(row.kind), row.index, NotHeldReason::UnknownKind, std::string(), 0});
    }
    return report;
}

Status save_labels(OutFile& file, const Json& request, SaveReport* report) {
    Result<SaveTarget> target = target_of(request);
    if (!target) return target.error();
    const Json& rows = *target.value().rows;
    if (!target.value().workbook) {
        Status written = write_label_file(file, rows);
        // The report is written only after a successful save; on failure the caller's report stays
        // as it was.
        if (written && report) *report = label_file_report(rows);
        return written;
    }
    const std::string& format = target.value().format;
    workbook::SaveAccount account;
    if (rows.empty()) {
        // On nullopt, control falls through to the writer below, which fills the template with no
        // rows.
        if (std::optional<std::string_view> bytes = no_rows_workbook(is_byte_format(format))) {
            Status written = write_all(file, *bytes);
            // The caller may hand in a report with old entries, so it is replaced even though
            // nothing was left out.
            if (written && report) *report = SaveReport{};
            return written;
        }
    }
    Status written = workbook::write_workbook(file, rows, format, report ? &account : nullptr);
    if (written && report) *report = report_of(account);
    return written;
}

Result<SaveReport> check_labels(const Json& request) {
    Result<SaveTarget> target = target_of(request);
    if (!target) return target.error();
    const Json& rows = *target.value().rows;
    if (!target.value().workbook) return label_file_report(rows);
    // Matches save_labels, which reports nothing for no rows, and spares a run of the writer.
    if (rows.empty()) return SaveReport{};
    // The workbook is made as the save would make it, so that the account and the failures are
    // the save's own; only its bytes are not kept.
    workbook::SaveAccount account;
    Result<std::string> bytes = workbook::workbook_bytes(rows, target.value().format, &account);
    if (!bytes) return bytes.error();
    return report_of(account);
}

std::unique_ptr<Generator> make_label_generator() { return std::make_unique<LabelGenerator>(); }

}  // namespace kestrel
