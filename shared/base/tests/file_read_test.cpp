/*
 * Tests read_whole_file on temporary regular files: complete contents, and the exact edge of the
 * size limit.
 */
#include "base/file_read.h"

#include <gtest/gtest.h>

#include "test-support/temp_folder.h"

namespace kestrel {
namespace {

TEST(FileRead, ReadsARegularFileWhole) {
    testing::TempFolder dir;
    // The marker at the end shows that the tail arrived: 200000 + 3 bytes make 200003.
    const std::string path = dir.file("a.txt", std::string(200000, 'x') + "end");
    const FileBytes read = read_whole_file(path, 1 << 20);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.bytes.size(), 200003u);
    EXPECT_TRUE(read.bytes.ends_with("end"));
}

TEST(FileRead, StopsAtTheLimit) {
    testing::TempFolder dir;
    // The limit is inclusive: 1000 bytes pass, 1001 do not.
    const FileBytes at_limit = read_whole_file(dir.file("a", std::string(1000, 'a')), 1000);
    EXPECT_TRUE(at_limit.ok());
    const FileBytes over = read_whole_file(dir.file("b", std::string(1001, 'b')), 1000);
    EXPECT_EQ(over.fault, FileFault::TooLarge);
    // A refused file hands over no partial contents.
    EXPECT_TRUE(over.bytes.empty());
}

}  // namespace
}  // namespace kestrel
