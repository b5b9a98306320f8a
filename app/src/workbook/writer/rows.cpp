/*
 * Checks the JSON label rows and files them by kind and index, stopping at the first bad row with
 * its error. The groups hold pointers into the JSON array, so it must outlive them and stay
 * unchanged.
 */
#include "workbook/detail/writer/rows.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace kestrel::workbook::writer {

namespace {

const Json* member(const Json& row, std::string_view name) {
    // A row that is not an object has no members, so check_rows refuses it for its missing kind.
    if (!row.is_object()) return nullptr;
    auto it = row.find(name);
    return it == row.end() ? nullptr : &*it;
}

// A non-negative JSON integer that fits 32 bits. Numbers with a fraction or an exponent are
// floats to the JSON reader, so 3.0 fails here like -1 and "3".
Result<std::uint32_t> check_index(const Json* index) {
    if (index == nullptr) return Error{std::string(texts::kInvalidLabelIndex)};
    std::uint64_t value = 0;
    // Unsigned comes first because is_number_integer is true for unsigned values as well, and one
    // above the signed range would come out negative.
    if (index->is_number_unsigned()) {
        value = index->get<std::uint64_t>();
    } else if (index->is_number_integer()) {
        std::int64_t signed_value = index->get<std::int64_t>();
        if (signed_value < 0) return Error{std::string(texts::kInvalidLabelIndex)};
        value = static_cast<std::uint64_t>(signed_value);
    } else {
        return Error{std::string(texts::kInvalidLabelIndex)};
    }
    if (value > std::numeric_limits<std::uint32_t>::max()) {
        return Error{std::string(texts::kNumberTooLarge)};
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

const LabelGroup* LabelGroups::find(std::string_view kind) const {
    auto it = by_kind.find(std::string(kind));
    return it == by_kind.end() ? nullptr : &it->second;
}

Result<LabelGroups> check_rows(const Json& rows) {
    if (!rows.is_array()) return Error{std::string(texts::kMissingEntries)};
    LabelGroups groups;
    for (const Json& row : rows) {
        const Json* kind = member(row, "kind");
        if (kind == nullptr || !kind->is_string()) {
            return Error{std::string(texts::kInvalidLabelType)};
        }
        Result<std::uint32_t> index = check_index(member(row, "index"));
        if (!index) return index.error();
        const std::string& id = kind->get_ref<const std::string&>();
        // emplace leaves an existing entry alone, so a second Bit 5 is reported as a duplicate,
        // while Byte 5 next to Bit 5 is accepted.
        auto [it, inserted] = groups.by_kind[id].emplace(index.value(), &row);
        if (!inserted) return Error{duplicate_text(id, index.value())};
    }
    return groups;
}

}  // namespace kestrel::workbook::writer
