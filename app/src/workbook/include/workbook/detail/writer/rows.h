#pragma once
// The rows of a save request, checked and grouped by kind and index before anything is written.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.h"
#include "json/members.h"
#include "labels/label_model.h"

namespace kestrel::workbook::writer {

// One kind's rows by index. The rows point into the request, which outlives the write.
using LabelGroup = std::map<std::uint32_t, const Json*>;

struct LabelGroups {
    std::unordered_map<std::string, LabelGroup> by_kind;

    // The group of a kind identifier, or nullptr when no row of that kind came in.
    const LabelGroup* find(std::string_view kind) const;
};

// Checks every row in request order; the first row that fails decides the error text. Rows of
// kinds that a workbook never holds are checked like all others.
Result<LabelGroups> check_rows(const Json& rows);

}  // namespace kestrel::workbook::writer
