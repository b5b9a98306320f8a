#pragma once
// Where the application keeps its data, as the system the program runs on names that place.

#include <filesystem>
#include <string>

namespace kestrel {

// The per-user local data folder from the environment, or an empty path when it names none.
std::filesystem::path local_data_base();

// A path as the UTF-8 text that the file functions of base take.
std::string path_text(const std::filesystem::path& path);

}  // namespace kestrel
