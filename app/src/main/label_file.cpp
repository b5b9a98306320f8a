/*
 * Turns a label file's bytes into a flat array of rows and such rows back into the file's fixed
 * text. Reading checks UTF-8, drops byte order marks, parses, then walks the groups in kKindOrder
 * and stops with an error at the first malformed group or entry. Writing is lenient instead: it
 * skips rows that are not objects or have no known kind, sorts the others within their group, and
 * numbers them anew. The stored nNumberOfLabels and nLabelId are not looked at on reading, since
 * writing derives both.
 */
#include "main/label_file.h"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/file_read.h"
#include "base/utf8.h"
#include "json/reader.h"
#include "json/writer.h"

namespace kestrel {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A member that must be a string; anything else reads as empty. The parsed file is ours, so its
// strings move into the rows.
std::string take_string_member(Json& entry, const char* name) {
    auto it = entry.find(name);
    if (it == entry.end() || !it->is_string()) return {};
    // Leaves the parsed entry's string moved from, so each member can be taken only once.
    return std::move(it->get_ref<std::string&>());
}

// Whether the index sorts by value, and the value.
bool sortable_index(const Json& row, std::uint64_t& value) {
    if (!row.is_object()) return false;
    auto it = row.find("index");
    if (it == row.end()) return false;
    if (it->is_number_unsigned()) {
        value = it->get<std::uint64_t>();
        return true;
    }
    // Json built from a signed C++ integer holds 5 as a signed number, so non-negative signed
    // values are accepted too. Negative numbers, fractions and strings do not sort by value.
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
        value = static_cast<std::uint64_t>(it->get<std::int64_t>());
        return true;
    }
    return false;
}

const Json& member_or_null(const Json& row, const char* name) {
    // Static because a reference to it is returned and has to outlive the call.
    static const Json null_value;
    auto it = row.find(name);
    return it == row.end() ? null_value : *it;
}

}  // namespace

Result<Json> parse_label_file(std::string_view bytes) {
    // Checked on the whole input before anything is parsed, so bad bytes get their own error
    // instead of a JSON one.
    if (!utf8::is_valid(bytes)) return Error{std::string(texts::kInvalidUtf8)};
    while (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
    Result<Json> parsed = parse_valid_utf8_json(bytes);
    if (!parsed) return parsed.error();
    Json& top = parsed.value();

    if (!top.is_object()) return Error{std::string(texts::kInvalidLabelsJsn)};
    // One known group is enough. {"AdLabels":5} passes here and fails later as an invalid labels
    // array, while {} fails at once.
    bool any_group = std::any_of(kKindOrder.begin(), kKindOrder.end(), [&](LabelKind kind) {
        return top.contains(std::string(group_name(kind)));
    });
    if (!any_group) return Error{std::string(texts::kInvalidLabelsJsn)};

    Json rows = Json::array();
    // A first pass only counts entries, so that the rows array is allocated once. Malformed groups
    // are passed over here and reported by the second pass.
    std::size_t total = 0;
    for (LabelKind kind : kKindOrder) {
        auto group = top.find(std::string(group_name(kind)));
        if (group != top.end() && group->is_object()) {
            auto array = group->find("LabelsArray");
            if (array != group->end() && array->is_array()) total += array->size();
        }
    }
    rows.get_ref<Json::array_t&>().reserve(total);
    for (LabelKind kind : kKindOrder) {
        auto group = top.find(std::string(group_name(kind)));
        // An absent group adds no rows and is no error, unlike a group of the wrong shape.
        if (group == top.end()) continue;
        if (!group->is_object()) return Error{std::string(texts::kInvalidLabelsArray)};
        auto array = group->find("LabelsArray");
        if (array == group->end() || !array->is_array())
            return Error{std::string(texts::kInvalidLabelsArray)};
        // Not const, because the entry's strings are moved out into the row.
        for (Json& entry : *array) {
            if (!entry.is_object()) return Error{std::string(texts::kInvalidNIndex)};
            auto index = entry.find("nIndex");
            // Only a literal of digits reads as an unsigned integer; signs, fractions and
            // exponents read as other number types.
            if (index == entry.end() || !index->is_number_unsigned())
                return Error{std::string(texts::kInvalidNIndex)};
            rows.push_back(make_row(kind_id(kind), index->get<std::uint64_t>(),
                                    take_string_member(entry, "sLabel"),
                                    take_string_member(entry, "sDescription"),
                                    take_string_member(entry, "sOriginalName")));
        }
    }
    return rows;
}

Result<Json> read_label_file(const std::string& path) {
    const FileBytes file = read_whole_file(path, kMaxLabelFileBytes);
    // Tested before the general failure, to give this case its own wording instead of the text in
    // file.error.
    if (file.fault == FileFault::TooLarge) return Error{"the file is larger than 1 GiB, far more than any label file"};
    if (!file.ok()) return Error{file.error};
    return parse_label_file(file.bytes);
}

std::string label_file_text(const Json& rows) {
    // A row's sort key beside a pointer to it, so sorting moves small slots and not whole Json
    // rows. The pointers lead into the caller's rows, which stay unchanged throughout.
    struct Slot {
        bool sortable;
        std::uint64_t index;
        const Json* row;
    };
    std::vector<std::vector<Slot>> groups(kKindOrder.size());
    if (rows.is_array()) {
        for (const Json& row : rows) {
            if (!row.is_object()) continue;
            auto kind = row.find("kind");
            if (kind == row.end() || !kind->is_string()) continue;
            auto known = kind_from_id(kind->get_ref<const std::string&>());
            if (!known) continue;
            Slot slot{false, 0, &row};
            slot.sortable = sortable_index(row, slot.index);
            // The kind's numeric value picks the group here, while the output loop names group g
            // after kKindOrder[g]. The two agree only as long as each kind's value is its position
            // in kKindOrder.
            groups[static_cast<std::size_t>(*known)].push_back(slot);
        }
    }

    std::string out;
    // Only an estimate to save reallocations; longer text still grows the string.
    out.reserve(64 + rows.size() * 160);
    out.append("{\n");
    for (std::size_t g = 0; g < kKindOrder.size(); ++g) {
        auto& slots = groups[g];
        // Rows without a usable index come first, all in request order.
        std::stable_sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) {
            // True when only b is sortable, which puts a first. Indexes 7, "x", 3 come out as "x",
            // 3, 7.
            if (a.sortable != b.sortable) return !a.sortable;
            // Two rows without a usable index compare as equal, as do duplicate indexes, so the
            // stable sort keeps their request order.
            return a.sortable && a.index < b.index;
        });
        out.append("  ");
        append_json_string(out, group_name(kKindOrder[g]));
        out.append(": {\n    \"nNumberOfLabels\": ");
        out.append(std::to_string(slots.size()));
        out.append(",\n    \"LabelsArray\": ");
        if (slots.empty()) {
            out.append("[]");
        } else {
            out.append("[\n");
            for (std::size_t k = 0; k < slots.size(); ++k) {
                const Json& row = *slots[k].row;
                out.append("      {\n        \"nLabelId\": ");
                // The position after sorting, starting at 0 in each group; an id carried by the
                // row is not used.
                out.append(std::to_string(k));
                out.append(",\n        \"nIndex\": ");
                // The index is written as the row holds it, even when it could not be sorted by,
                // and a missing member becomes null.
                append_pretty_json(out, member_or_null(row, "index"), 4);
                out.append(",\n        \"sLabel\": ");
                append_pretty_json(out, member_or_null(row, "label"), 4);
                out.append(",\n        \"sDescription\": ");
                append_pretty_json(out, member_or_null(row, "desc"), 4);
                out.append(",\n        \"sOriginalName\": ");
                append_pretty_json(out, member_or_null(row, "original"), 4);
                out.append("\n      }");
                // JSON allows no comma after the last element, so it is left out there; the groups
                // below follow the same rule.
                if (k + 1 < slots.size()) out.push_back(',');
                out.push_back('\n');
            }
            out.append("    ]");
        }
        out.append("\n  }");
        if (g + 1 < kKindOrder.size()) out.push_back(',');
        out.push_back('\n');
    }
    // The text ends at this brace, without a final line break.
    out.push_back('}');
    return out;
}

Status write_label_file(OutFile& file, const Json& rows) {
    // The whole text is built in memory before the first byte is written.
    return write_all(file, label_file_text(rows));
}

}  // namespace kestrel
