#pragma once
// The application's open and save handlers: the label file or the workbook, chosen by the file's
// extension on open and by the request's `ext` on save.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "generator-window/generator.h"
#include "workbook/writer.h"

namespace kestrel {

// The part of the path's last component after its last dot, as the open handler reads it: a name
// without a dot, a name whose only dot is its first character (".jsn") and ".." have none.
std::optional<std::string_view> extension_of(std::string_view path);
// The same in ASCII lower case, empty when there is none.
std::string lower_extension(std::string_view path);

// Whether open_labels reads the path as a label file (its extension is "jsn" in any case) and
// not as a workbook.
bool is_label_file_path(std::string_view path);
Result<Json> open_labels(const std::string& path);
// When report is given, it receives the labels the output does not hold as labels of their own
// (a workbook has no place for analog labels, the byte-numbered template none for bits 2048 to
// 2559; a label file none for rows of unknown kinds), with the reason for each.
Status save_labels(OutFile& file, const Json& request, SaveReport* report = nullptr);
// What save_labels would report for the request, or the error it would fail with; writes nothing.
Result<SaveReport> check_labels(const Json& request);

// The workbook writer's account as the request protocol carries it.
SaveReport report_of(const workbook::SaveAccount& account);
// What a label file save of rows leaves out: its rows of unknown kinds.
SaveReport label_file_report(const Json& rows);

// The handlers behind the request protocol's Generator interface.
std::unique_ptr<Generator> make_label_generator();

}  // namespace kestrel
