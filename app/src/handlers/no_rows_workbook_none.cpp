/*
 * Always answers nullopt, so save_labels runs the workbook writer even for no rows.
 */
#include "no_rows_workbook.h"

namespace kestrel {

std::optional<std::string_view> no_rows_workbook(bool) { return std::nullopt; }

}  // namespace kestrel
