// The command line: at most one file, and the direction a file's kind opens in.
#include <gtest/gtest.h>

#include "command_line.h"

namespace kestrel::app {
namespace {

TEST(CommandLine, NoneOrOneFileIsTaken) {
    CommandLineError error;
    std::optional<CommandLine> none = parse_command_line({}, "ko", error);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->open_path, "");
    // Whatever the one argument looks like, it is a file name: the page reports what it cannot open.
    for (const char* argument : {"Labels.jsn", "/a b/io-map.xlsx", "--help", ""}) {
        std::optional<CommandLine> one = parse_command_line({argument}, "ko", error);
        ASSERT_TRUE(one.has_value()) << argument;
        EXPECT_EQ(one->open_path, argument);
    }
}

TEST(CommandLine, MoreThanOneFileIsRefusedInThePagesLanguage) {
    struct Case {
        const char* language;
        const char* text;
    };
    for (const Case& c : {
             Case{"ko", "Error: 한 번에 파일 하나만 열 수 있습니다. 파일 3개가 주어졌습니다"},
             Case{"en", "Error: only one file can be opened at a time, 3 were given"},
             Case{"zh", "Error: 一次只能打开一个文件，但给出了 3 个"},
             Case{"vi", "Error: mỗi lần chỉ mở được một tệp, nhưng đã có 3 tệp"},
         }) {
        CommandLineError error;
        EXPECT_FALSE(parse_command_line({"a.jsn", "b.jsn", "c.xlsx"}, c.language, error).has_value());
        EXPECT_EQ(error.text, c.text) << c.language;
        // The window's notice says the same without the terminal's "Error: ", as a sentence.
        std::string sentence = std::string(c.text).substr(7);
        if (sentence[0] >= 'a' && sentence[0] <= 'z') sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
        EXPECT_EQ(error.notice, sentence) << c.language;
    }
}

TEST(CommandLine, AFilesKindPicksTheDirectionItOpensIn) {
    struct Case {
        const char* path;
        const char* direction;  // nullptr: the page is left as it is
    };
    for (const Case& c : {
             Case{"Labels.jsn", "jsn"},
             Case{"/x/LABELS.JSN", "jsn"},
             Case{"io.xlsx", "xlsx"},
             Case{"/x y/io.XLSM", "xlsx"},
             Case{"io.xls", nullptr},
             Case{"notes.txt", nullptr},
             Case{"/a.jsn/folder", nullptr},
             Case{"", nullptr},
             Case{"jsn", nullptr},
         }) {
        const std::string script = direction_script(c.path);
        if (!c.direction) {
            EXPECT_EQ(script, "") << c.path;
            continue;
        }
        EXPECT_NE(script.find(std::string("mode.value = '") + c.direction + "'"), std::string::npos) << c.path;
        EXPECT_EQ(script.find(c.path), std::string::npos) << "the path never becomes script: " << c.path;
    }
}

}  // namespace
}  // namespace kestrel::app
