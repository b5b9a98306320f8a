#include "base/file_read.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test-support/temp_folder.h"

namespace kestrel {
namespace {

TEST(FileRead, ReadsARegularFileWhole) {
    testing::TempFolder dir;
    const std::string path = dir.file("a.txt", std::string(200000, 'x') + "end");
    const FileBytes read = read_whole_file(path, 1 << 20);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.bytes.size(), 200003u);
    EXPECT_TRUE(read.bytes.ends_with("end"));
}

TEST(FileRead, RefusesWhatIsNotARegularFileWithoutWaiting) {
    testing::TempFolder dir;
    const std::string fifo = (dir / "pipe.jsn").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero_link = (dir / "zero.jsn").string();
    ASSERT_EQ(::symlink("/dev/zero", zero_link.c_str()), 0);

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
        EXPECT_EQ(read.fault, c.fault) << c.what;
        EXPECT_EQ(read.error, c.error) << c.what;
    }
}

TEST(FileRead, StopsAtTheLimit) {
    testing::TempFolder dir;
    const FileBytes at_limit = read_whole_file(dir.file("a", std::string(1000, 'a')), 1000);
    EXPECT_TRUE(at_limit.ok());
    const FileBytes over = read_whole_file(dir.file("b", std::string(1001, 'b')), 1000);
    EXPECT_EQ(over.fault, FileFault::TooLarge);
    EXPECT_TRUE(over.bytes.empty());
}

}  // namespace
}  // namespace kestrel
