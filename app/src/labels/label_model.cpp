#include "labels/label_model.h"

#include <nlohmann/json.hpp>

#include "json/writer.h"

namespace kestrel {

namespace {
constexpr std::array<std::string_view, 11> kIds = {
    "InputBit", "InputByte", "InputWord", "OutputBit", "OutputByte", "OutputWord", "Ad", "Da", "BVar", "RVar", "DVar",
};
constexpr std::array<std::string_view, 11> kGroups = {
    "InputBitLabels", "InputByteLabels", "InputWordLabels", "OutputBitLabels", "OutputByteLabels", "OutputWordLabels",
    "AdLabels",       "DaLabels",        "BVarLabels",      "RVarLabels",      "DVarLabels",
};
}  // namespace

std::string_view kind_id(LabelKind kind) { return kIds[static_cast<std::size_t>(kind)]; }

std::string_view group_name(LabelKind kind) { return kGroups[static_cast<std::size_t>(kind)]; }

std::optional<LabelKind> kind_from_id(std::string_view id) {
    for (LabelKind kind : kKindOrder) {
        if (kind_id(kind) == id) return kind;
    }
    return std::nullopt;
}

Json make_row(std::string_view kind, std::uint64_t index, std::string label, std::string desc, std::string original) {
    // Built member by member at the end, without looking names up: readers make one per label.
    Json row = Json::object();
    auto& members = row.get_ref<Json::object_t&>();
    members.reserve(5);
    members.emplace_back("kind", std::string(kind));
    members.emplace_back("index", index);
    members.emplace_back("label", std::move(label));
    members.emplace_back("desc", std::move(desc));
    members.emplace_back("original", std::move(original));
    return row;
}

bool is_byte_format(std::string_view format) { return format.size() >= 5 && format.ends_with("_Byte"); }

std::string duplicate_text(std::string_view kind, std::uint64_t index) {
    // The kind is written as JSON text, so quotes and controls in it come out escaped.
    std::string text = "Duplicate ";
    append_json_string(text, kind);
    text += "[" + std::to_string(index) + "]";
    return text;
}

}  // namespace kestrel
