// Paths that name no readable workbook on Linux: each fails with the text a user sees, and a pipe
// without a writer fails at once.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <string>

#include "test-support/temp_folder.h"
#include "test_workbooks.h"
#include "workbook/reader.h"

namespace kestrel::workbook::testing {
namespace {

std::string starts(const std::string& text, std::size_t n) { return text.substr(0, n); }

const std::vector<TestSheet> kOneSheet = {{"IO_Standard", row(3, {number_cell("E3", "0"), text_cell("F3", "x")})}};

class ReaderFiles : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& bytes) { return dir_.file(name, bytes); }
    kestrel::testing::TempFolder dir_{"reader"};
};

TEST_F(ReaderFiles, FileErrors) {
    const std::string text_file = write("x.xlsx", "Door open, lamp\n");
    auto rows = read_workbook(text_file);
    ASSERT_FALSE(rows.ok());
    EXPECT_EQ(starts(rows.error().text, 10), "ZipError: ");

    rows = read_workbook((dir_ / "missing.xlsx").string());
    ASSERT_FALSE(rows.ok());
    EXPECT_EQ(rows.error().text, "IoError: No such file or directory (os error 2)");

    rows = read_workbook(dir_.path().string());
    ASSERT_FALSE(rows.ok());
    EXPECT_EQ(starts(rows.error().text, 9), "IoError: ");

    const std::string pipe = (dir_ / "pipe.xlsx").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    rows = read_workbook(pipe);  // no writer: must not wait for one
    ASSERT_FALSE(rows.ok());
    EXPECT_EQ(starts(rows.error().text, 9), "IoError: ");

    rows = read_workbook(write("empty.xlsx", ""));
    ASSERT_FALSE(rows.ok());
    EXPECT_EQ(starts(rows.error().text, 10), "ZipError: ");

    rows = read_workbook(write("good.xlsm", workbook_bytes(kOneSheet)));
    ASSERT_TRUE(rows.ok()) << rows.error().text;
    EXPECT_EQ(rows.value().size(), 1u);
}

}  // namespace
}  // namespace kestrel::workbook::testing
