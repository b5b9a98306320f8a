/*
 * Tests the open and save handlers through real files in a temporary folder. Opening is checked by
 * which names reach the label file reader, saving by the bytes or the error text that come back.
 * The fixture's save() parses a request text, runs the handler on a fresh descriptor and reads the
 * result back by path.
 */
#include <gtest/gtest.h>

#include "test-support/temp_folder.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "handlers/generator.h"
#include "json/reader.h"
#include "main/label_file.h"

namespace kestrel {
namespace {

// The folder is a member, and GoogleTest builds a new fixture for each test, so files of one test
// are not seen by another.
class GeneratorTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& bytes) { return dir_.file(name, bytes); }

    // Runs the save handler into a fresh file and returns its text, or the error.
    Result<std::string> save(const std::string& request_text) {
        std::string path = (dir_ / "out").string();
        // O_TRUNC empties what an earlier save() in the same test left, as each call uses the same
        // "out" path.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        OutFile file{fd};
        // value() is taken without a check, so request_text must be valid JSON.
        Status saved = save_labels(file, parse_json(request_text).value());
        ::close(fd);
        // Looked at only after the close, so the descriptor is released on failure too.
        if (!saved) return saved.error();
        return testing::read_file(path);
    }

    testing::TempFolder dir_;
};

// The smallest useful input: one group, one entry, and no sDescription or sOriginalName.
constexpr const char* kLabelFile = R"({"AdLabels":{"LabelsArray":[{"nIndex":1,"sLabel":"a"}]}})";

TEST_F(GeneratorTest, OpenChoosesTheReaderByExtension) {
    for (const char* name : {"LABELS.JSN", "archive.old.jsn", "Labels.Jsn"}) {
        Result<Json> rows = open_labels(write(name, kLabelFile));
        ASSERT_TRUE(rows.ok()) << name << ": " << rows.error().text;
        EXPECT_EQ(rows.value().size(), 1u);
    }
    // These go to the workbook reader, which cannot read a JSON text.
    for (const char* name : {"labels.json", "Labels.jsn.bak", ".jsn", "noext"}) {
        // The bytes are a valid label file, so a failure here shows that the name alone decided.
        Result<Json> rows = open_labels(write(name, kLabelFile));
        ASSERT_FALSE(rows.ok()) << name;
        // Loose on purpose of the build: "IoError: this build cannot read workbooks" holds the
        // word as well.
        EXPECT_NE(rows.error().text.find("Error"), std::string::npos) << rows.error().text;
    }
}

TEST_F(GeneratorTest, SaveChecksRowsBeforeFormat) {
    struct Case {
        const char* request;
        const char* error;
    };
    for (const Case& c : {
             // No usable rows and a bad ext together: the answer is about the rows, which pins the
             // order of the two checks.
             Case{R"({"ext":"xlsm"})", "Missing entries"},
             Case{R"({"ext":"jsn","rows":{}})", "Missing entries"},
             Case{R"({"ext":"xlsm","rows":[]})", "Unsupported format"},
             Case{R"({"ext":"XLSX","rows":[]})", "Unsupported format"},
             Case{R"({"ext":".jsn","rows":[]})", "Unsupported format"},
             Case{R"({"ext":"","rows":[]})", "Unsupported format"},
             Case{R"({"ext":1,"rows":[]})", "Unsupported format"},
             Case{R"({"rows":[]})", "Unsupported format"},
         }) {
        Result<std::string> out = save(c.request);
        ASSERT_FALSE(out.ok()) << c.request;
        EXPECT_EQ(out.error().text, c.error) << c.request;
    }
}

TEST_F(GeneratorTest, SaveJsnIgnoresFormat) {
    Result<std::string> out = save(R"({"op":"save","ext":"jsn","format":5,"rows":[]})");
    ASSERT_TRUE(out.ok()) << out.error().text;
    // Compares with the text for no rows, in which the groups are still written, each with an
    // empty array.
    EXPECT_EQ(out.value(), label_file_text(Json::array()));
}

TEST_F(GeneratorTest, GeneratorInterfaceRunsTheSameHandlers) {
    auto generator = make_label_generator();
    Result<Json> rows = generator->open(write("Labels.jsn", kLabelFile));
    ASSERT_TRUE(rows.ok());
    // kLabelFile has no sOriginalName, and the reader turns a missing string into an empty one.
    EXPECT_EQ(rows.value()[0]["original"], "");
}

}  // namespace
}  // namespace kestrel
