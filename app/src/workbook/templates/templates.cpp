#include "workbook/templates/templates.h"

#include "embedded_templates.h"

namespace kestrel {

std::span<const std::uint8_t> template_workbook(TemplateKind kind) {
    switch (kind) {
        case TemplateKind::ByteNumbered:
            return {embedded::byte_numbered, embedded::byte_numbered_size};
        case TemplateKind::WordNumbered:
            break;
    }
    return {embedded::word_numbered, embedded::word_numbered_size};
}

}  // namespace kestrel
