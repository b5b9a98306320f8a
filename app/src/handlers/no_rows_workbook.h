#pragma once
// The workbook that a save of no rows writes: the same for every such save of one template, so
// the build makes it once with the writer and the handlers write it as it is.

#include <optional>
#include <string_view>

namespace kestrel {

// nullopt where the build could not run the writer (a cross build): the save then fills the
// template as any other.
std::optional<std::string_view> no_rows_workbook(bool byte_numbered);

}  // namespace kestrel
