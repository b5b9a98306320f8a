#pragma once
// The application's open and save handlers: the label file or the workbook, chosen by the file's
// extension on open and by the request's `ext` on save.

#include <memory>
#include <string>

#include "generator-window/generator.h"

namespace kestrel {

Result<Json> open_labels(const std::string& path);
// When report is given, it receives the rows the output had no place for (a workbook has none
// for analog labels, the byte-numbered template none for bits 2048 to 2559, ...).
Status save_labels(OutFile& file, const Json& request, SaveReport* report = nullptr);

// The handlers behind the request protocol's Generator interface.
std::unique_ptr<Generator> make_label_generator();

}  // namespace kestrel
