/*
 * Opens and closes a test's output file through POSIX calls, keeping the descriptor in
 * OutFile.handle.
 */
#include "test-support/out_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace kestrel::testing {

OutFile open_for_writing(const std::string& path) {
    return OutFile{::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
}

void close_file(OutFile& file) {
    if (file.handle >= 0) ::close(static_cast<int>(file.handle));
    // A second close then does nothing.
    file.handle = -1;
}

}  // namespace kestrel::testing
