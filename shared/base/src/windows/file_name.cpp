/*
 * Views the last component of a Windows path, where either slash separates.
 */
#include "base/file_name.h"

namespace kestrel {

std::string_view file_name_of(std::string_view path) {
    while (path.size() > 1 && (path.ends_with('/') || path.ends_with('\\'))) path.remove_suffix(1);
    const std::size_t separator = path.find_last_of("/\\");
    // A separator settles it, so the drive rule below is reached only by paths without one.
    if (separator != std::string_view::npos) return path.substr(separator + 1);
    // "C:Labels.jsn" names Labels.jsn in drive C's current folder.
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        return path.substr(2);
    }
    return path;
}

}  // namespace kestrel
