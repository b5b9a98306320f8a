#pragma once
// The vocabulary every conversion shares: the eleven label kinds in their fixed order, label rows
// as JSON objects, the label format chosen on the page, and the fixed error texts.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/reader.h"
#include "json/value.h"

namespace kestrel {

// In kind order: the order of this enumeration is the order of the groups in a label file.
enum class LabelKind : std::uint8_t {
    InputBit,
    InputByte,
    InputWord,
    OutputBit,
    OutputByte,
    OutputWord,
    Ad,
    Da,
    BVar,
    RVar,
    DVar,
};

inline constexpr std::array<LabelKind, 11> kKindOrder = {
    LabelKind::InputBit,   LabelKind::InputByte,  LabelKind::InputWord, LabelKind::OutputBit,
    LabelKind::OutputByte, LabelKind::OutputWord, LabelKind::Ad,        LabelKind::Da,
    LabelKind::BVar,       LabelKind::RVar,       LabelKind::DVar,
};

// "InputBit" ... "DVar": compared byte for byte everywhere.
std::string_view kind_id(LabelKind kind);
// The kind's identifier followed by "Labels": "InputBitLabels".
std::string_view group_name(LabelKind kind);
// The kind with exactly this identifier (same bytes, same case).
std::optional<LabelKind> kind_from_id(std::string_view id);

// A new label row with the five members in their fixed order.
Json make_row(std::string_view kind, std::uint64_t index, std::string label, std::string desc, std::string original);

// A format of at least five characters ending in "_Byte" picks the byte-numbered template;
// everything else, the empty text included, the word-numbered one.
bool is_byte_format(std::string_view format);

inline constexpr std::string_view kDefaultFormat = "20_Word";

namespace texts {
inline constexpr std::string_view kInvalidLabelsJsn = "Invalid Labels.jsn";
inline constexpr std::string_view kInvalidLabelsArray = "Invalid LabelsArray";
inline constexpr std::string_view kInvalidNIndex = "Invalid nIndex";
inline constexpr std::string_view kMissingEntries = "Missing entries";
inline constexpr std::string_view kUnsupportedFormat = "Unsupported format";
inline constexpr std::string_view kInvalidLabelType = "Invalid label type";
inline constexpr std::string_view kInvalidLabelIndex = "Invalid label index";
inline constexpr std::string_view kNumberTooLarge = "number too large to fit in target type";
inline constexpr std::string_view kInvalidUtf8 = kInvalidUtf8Text;
}  // namespace texts

// Duplicate "InputBit"[12]: the kind as JSON text, then the index in brackets.
std::string duplicate_text(std::string_view kind, std::uint64_t index);

}  // namespace kestrel
