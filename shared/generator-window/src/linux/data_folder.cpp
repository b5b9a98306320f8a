/*
 * Finds the base folder for per-user data from the environment, treating an empty variable as
 * unset and returning an empty path as last resort.
 */
#include "data_folder.h"

#include <cstdlib>

namespace kestrel {

std::filesystem::path local_data_base() {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home && *data_home) return data_home;
    const char* home = std::getenv("HOME");
    if (home && *home) return std::filesystem::path(home) / ".local" / "share";
    return {};
}

std::string path_text(const std::filesystem::path& path) { return path.string(); }

}  // namespace kestrel
