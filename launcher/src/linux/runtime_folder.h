#pragma once

#include <string>

namespace kestrel::launcher {

struct RuntimeFolder {
    std::string path;
    int fd = -1;  // the folder itself; files are made and removed relative to it
};

}  // namespace kestrel::launcher
