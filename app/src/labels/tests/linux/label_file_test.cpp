// How the label file's read meets the Linux file system: missing files, pipes, devices, folders
// and files far too large.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include <nlohmann/json.hpp>

#include "labels/label_file.h"

namespace kestrel {
namespace {

TEST(LabelFile, MissingFileGivesSystemText) {
    Result<Json> rows = read_label_file("/nonexistent/Labels.jsn");
    ASSERT_FALSE(rows.ok());
    EXPECT_EQ(rows.error().text, "No such file or directory (os error 2)");
}

// Only regular files are read: a pipe without a writer would block for ever, a device such as
// /dev/zero would grow the text without end. Both, named directly or through a link, fail at once.
TEST(LabelFile, PipesDevicesAndFoldersAreRefusedAtOnce) {
    char tmpl[] = "/tmp/kestrel-label-file-XXXXXX";
    const std::filesystem::path dir = mkdtemp(tmpl);
    ASSERT_EQ(::mkfifo((dir / "pipe.jsn").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero.jsn");
    std::filesystem::create_directory(dir / "folder.jsn");
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"pipe.jsn", "the path names a device or a pipe, not a file"},
        {"zero.jsn", "the path names a device or a pipe, not a file"},
        {"folder.jsn", "Is a directory (os error 21)"},
    };
    for (const Case& c : cases) {
        std::future<Result<Json>> read =
            std::async(std::launch::async, [&] { return read_label_file((dir / c.name).string()); });
        ASSERT_EQ(read.wait_for(std::chrono::seconds(10)), std::future_status::ready) << c.name << " blocks";
        Result<Json> rows = read.get();
        ASSERT_FALSE(rows.ok()) << c.name;
        EXPECT_EQ(rows.error().text, c.text) << c.name;
    }
    std::filesystem::remove_all(dir);
}

TEST(LabelFile, FileAboveTheLimitIsRefusedUnread) {
    char tmpl[] = "/tmp/kestrel-label-file-XXXXXX";
    const std::filesystem::path dir = mkdtemp(tmpl);
    const std::string big = (dir / "big.jsn").string();
    {
        std::ofstream out(big, std::ios::binary);
        out << "{}";
    }
    // Sparse: the size counts, not the blocks.
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(kMaxLabelFileBytes) + 1), 0);
    Result<Json> rows = read_label_file(big);
    ASSERT_FALSE(rows.ok());
    EXPECT_EQ(rows.error().text, "the file is larger than 1 GiB, far more than any label file");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kestrel
