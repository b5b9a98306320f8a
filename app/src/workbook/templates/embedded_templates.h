#pragma once
// The template workbooks' bytes, defined in a source generated at build time.

#include <cstddef>
#include <cstdint>

namespace kestrel::embedded {

extern const std::uint8_t word_numbered[];
extern const std::size_t word_numbered_size;
extern const std::uint8_t byte_numbered[];
extern const std::size_t byte_numbered_size;

}  // namespace kestrel::embedded
