#pragma once
// The two template workbooks that every Excel save starts from. Their bytes are part of the
// program; nothing is read from disk.

#include <cstdint>
#include <span>

namespace kestrel {

enum class TemplateKind {
    WordNumbered,  // PLC numbers count words; the default for every label format
    ByteNumbered,  // PLC numbers count bytes; for formats ending in "_Byte"
};

// The complete .xlsx package of the template, valid for the life of the program.
std::span<const std::uint8_t> template_workbook(TemplateKind kind);

}  // namespace kestrel
