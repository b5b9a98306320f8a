// What the guarded read refuses on Linux: pipes, devices, folders.
#include "base/file_read.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test-support/temp_folder.h"

namespace kestrel {
namespace {

// A regression may show as a hang here instead of a failed check.
TEST(FileRead, RefusesWhatIsNotARegularFileWithoutWaiting) {
    testing::TempFolder dir;
    const std::string fifo = (dir / "pipe.jsn").string();
    // Nobody opens the pipe for writing, so a blocking open for reading would wait forever.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero_link = (dir / "zero.jsn").string();
    // open follows the link, so the check must judge the device behind it, whose bytes have no
    // end.
    ASSERT_EQ(::symlink("/dev/zero", zero_link.c_str()), 0);

    // A folder and a missing file share the fault System, so the error text is compared as well to
    // tell them apart.
    struct Case {
        const char* what;
        std::string path;
        FileFault fault;
        std::string error;
    } cases[] = {
        {"a pipe without a writer", fifo, FileFault::NotRegular, kNotAFileText},
        {"a link to a device", zero_link, FileFault::NotRegular, kNotAFileText},
        {"a folder", dir.path().string(), FileFault::System, "Is a directory (os error 21)"},
        {"a missing file", (dir / "nope.jsn").string(), FileFault::System, "No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) {
        const FileBytes read = read_whole_file(c.path, 1 << 20);
        // EXPECT lets the remaining cases run after a failure, and what names the one that failed.
        EXPECT_EQ(read.fault, c.fault) << c.what;
        EXPECT_EQ(read.error, c.error) << c.what;
    }
}

}  // namespace
}  // namespace kestrel
