/*
 * Walks an icon file's directory and copies out the stored bytes of each image that can be
 * reached.
 */
#include "icon_images.h"

namespace kestrel::app {

namespace {

std::uint32_t le(std::string_view bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

}  // namespace

std::vector<std::vector<std::uint8_t>> icon_images(std::string_view icon_file) {
    std::vector<std::vector<std::uint8_t>> images;
    if (icon_file.size() < 6 || le(icon_file, 0, 2) != 0 || le(icon_file, 2, 2) != 1) return images;
    std::uint32_t count = le(icon_file, 4, 2);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::size_t entry = 6 + 16 * std::size_t(i);
        // A cut-off directory has no further entries to read, whereas a bad entry below is only
        // skipped.
        if (entry + 16 > icon_file.size()) break;
        std::size_t size = le(icon_file, entry + 8, 4), offset = le(icon_file, entry + 12, 4);
        // Comparing size with the room left after offset avoids a sum that could wrap.
        if (offset > icon_file.size() || size > icon_file.size() - offset) continue;
        std::string_view image = icon_file.substr(offset, size);
        images.emplace_back(image.begin(), image.end());
    }
    return images;
}

}  // namespace kestrel::app
