#pragma once
// The images inside an icon file, for the window's icon list.

#include <cstdint>
#include <string_view>
#include <vector>

namespace kestrel::app {

// Each entry's stored image (PNG here) in directory order; a truncated or inconsistent directory
// gives the entries that lie wholly inside the file.
std::vector<std::vector<std::uint8_t>> icon_images(std::string_view icon_file);

}  // namespace kestrel::app
