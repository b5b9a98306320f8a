#pragma once

#include <string>

namespace kestrel::launcher {

struct RuntimeFolder {
    std::string path;      // UTF-8; wide at every system call
    bool cleaned = false;  // the clean-up has run
};

}  // namespace kestrel::launcher
