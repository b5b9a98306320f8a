// The file the program was started with: handed to the page as the drop of a stand-in, whose
// post the host answers with the file's path, once.

#include <gtest/gtest.h>

#include <string>

#include "windows/open_drop.h"

namespace kestrel::open_drop {
namespace {

using Objects = std::optional<std::vector<MessageObject>>;
using Paths = std::optional<std::vector<std::string>>;

Objects objects(std::vector<MessageObject> list) { return Objects(std::move(list)); }
Paths paths(std::vector<std::string> list) { return Paths(std::move(list)); }

TEST(OpenDrop, ThePendingFileGoesToTheFirstMessageWithObjectsWhenItsOneObjectIsTheStandIn) {
    const std::string file = R"(C:\cell 4\Labels.jsn)";
    struct Case {
        const char* name;
        Objects objects;
        Paths paths;
        bool still_pending;
    };
    const Case cases[] = {
        // Messages without objects (a language change) leave it waiting.
        {"no objects", std::nullopt, std::nullopt, true},
        {"the stand-in", objects({std::nullopt}), paths({file}), false},
        // A real drop wins, and the file the program was started with is no longer waited for.
        {"a dropped file", objects({"D:\\other.jsn"}), paths({"D:\\other.jsn"}), false},
        {"two objects, neither a file", objects({std::nullopt, std::nullopt}), paths({}), false},
        {"a file beside a non-file", objects({std::nullopt, "D:\\a.jsn"}), paths({"D:\\a.jsn"}), false},
    };
    for (const Case& c : cases) {
        std::string pending = file;
        EXPECT_EQ(dropped_paths(c.objects, pending), c.paths) << c.name;
        EXPECT_EQ(pending.empty(), !c.still_pending) << c.name;
    }
}

TEST(OpenDrop, OnceTakenOrWithoutAFileNoObjectEverBecomesAPath) {
    std::string pending = "C:\\Labels.jsn";
    EXPECT_EQ(dropped_paths(objects({std::nullopt}), pending), paths({"C:\\Labels.jsn"}));
    EXPECT_EQ(dropped_paths(objects({std::nullopt}), pending), paths({}));
    std::string none;
    EXPECT_EQ(dropped_paths(objects({std::nullopt, "C:\\a.jsn", std::nullopt, "C:\\b.jsn"}), none),
              paths({"C:\\a.jsn", "C:\\b.jsn"}));
    EXPECT_EQ(dropped_paths(std::nullopt, none), std::nullopt);
}

TEST(OpenDrop, TheStandInIsNamedAfterThePathsLastComponent) {
    const std::pair<const char*, const char*> cases[] = {
        {R"(C:\cell 4\Labels.jsn)", "Labels.jsn"},
        {"C:/data/io-map.xlsx", "io-map.xlsx"},
        {R"(\\server\share\book.xlsm)", "book.xlsm"},
        {"Labels.jsn", "Labels.jsn"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(file_name(path), name) << path;
}

TEST(OpenDrop, TheNameStaysAStringInTheScript) {
    const std::string script = drop_script(R"(a"); alert(1); ("b\c.jsn)");
    EXPECT_NE(script.find(R"(new File([], "a\"); alert(1); (\"b\\c.jsn");)"), std::string::npos) << script;
    EXPECT_EQ(script.find(R"(alert(1); ("b)"), std::string::npos);
    // The events a drag brings, and the page's post back afterwards.
    for (const char* part : {"'dragenter', 'dragover', 'drop'", "object === standIn ? null : object",
                             "delete webview.postMessageWithAdditionalObjects"}) {
        EXPECT_NE(script.find(part), std::string::npos) << part;
    }
}

}  // namespace
}  // namespace kestrel::open_drop
