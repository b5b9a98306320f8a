/*
 * Views the last component of a path: "a/b/" gives "b", "/" an empty name.
 */
#include "base/file_name.h"

namespace kestrel {

std::string_view file_name_of(std::string_view path) {
    while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace kestrel
