#include "templates/templates.h"

#include <string_view>

namespace kestrel {

namespace embedded {
// Defined in sources generated at build time from the built template files.
std::string_view word_numbered();
std::string_view byte_numbered();
}  // namespace embedded

namespace {
std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
}  // namespace

std::span<const std::uint8_t> template_workbook(TemplateKind kind) {
    switch (kind) {
        case TemplateKind::ByteNumbered:
            return as_bytes(embedded::byte_numbered());
        case TemplateKind::WordNumbered:
            break;
    }
    return as_bytes(embedded::word_numbered());
}

}  // namespace kestrel
