#pragma once
// The parts of the file dialogs that do not need a window.

#include <string>
#include <string_view>
#include <vector>

#include "desktop-window/files.h"

namespace kestrel {

// The first filter's first pattern, when it is "*." and an extension without wildcards:
// "*.xlsx;*.xlsm" gives "xlsx". Empty when there is none.
std::string default_extension(const std::vector<FileFilter>& filters);

// The path with "." and the extension added when its file name has no extension of its own.
std::string with_default_extension(const std::string& path, std::string_view extension);

// The chooser's patterns match case-sensitively, the system's file types do not:
// "*.xlsx" becomes "*.[xX][lL][sS][xX]".
std::string case_insensitive_pattern(std::string_view pattern);

// The patterns of a filter, split at ";", with blanks around them removed and empty ones skipped.
std::vector<std::string> split_patterns(std::string_view patterns);

}  // namespace kestrel
