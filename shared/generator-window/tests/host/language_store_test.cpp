/*
 * Checks how a language code is cleaned, stored in language.txt and read back, and where the
 * application's data folder lies. Text is normalised both when stored and when read, so a file
 * edited by hand gives a known code too. The caller's default is used when the file cannot be
 * read, not when its content is unknown. Tests of the real folder redirect the environment
 * variables and put them back afterwards.
 */
#include "generator-window/language_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "test-support/temp_folder.h"

namespace kestrel {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// Surrounding blanks are dropped, the part before the first hyphen or underscore is kept, and case
// is ignored: " Vi_vn\n" gives "vi". The part must match a code in full, so "eng" and the empty
// part of "-en" give "ko". The blanks include the no-break space, bytes C2 A0, and the ideographic
// space, bytes E3 80 80.
TEST(NormaliseLanguage, KeepsTheFourCodesAndGivesKoreanForTheRest) {
    const std::pair<const char*, const char*> cases[] = {
        {"en", "en"},
        {"en-US", "en"},
        {"en-GB", "en"},
        {"ZH_cn", "zh"},
        {"vi", "vi"},
        {"VI", "vi"},
        {" Vi_vn\n", "vi"},
        {"\tzh\r\n", "zh"},
        {"ko", "ko"},
        {"fr", "ko"},
        {"", "ko"},
        {"   ", "ko"},
        {"de", "ko"},
        {"e n", "ko"},
        {"-en", "ko"},
        {"eng", "ko"},
        {"en_", "en"},
        {"en-US-x", "en"},
        {"\xC2\xA0"
         "en",
         "en"},
        {"\xE3\x80\x80zh\xE3\x80\x80", "zh"},
        {"\xC3\xA9n", "ko"},
    };
    for (const auto& [text, code] : cases) EXPECT_EQ(normalise_language(text), code) << '"' << text << '"';
}

struct FileCase {
    const char* content;
    const char* expected;
};

TEST(ReadLanguage, NormalisesTheStoredText) {
    const FileCase cases[] = {
        {" Vi_vn\n", "vi"}, {"en", "en"}, {"de", "ko"}, {"", "ko"}, {"zh\r\n", "zh"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        write_file(folder / "language.txt", c.content);
        // The default is "en", yet "de" and an empty file give "ko": a file that can be read is
        // normalised, whatever it holds.
        EXPECT_EQ(read_language_in(folder.path(), "en"), c.expected) << '"' << c.content << '"';
    }
}

// The default changes from step to step, so an expected value can be told apart from the fixed
// "ko" of normalising.
TEST(ReadLanguage, GivesTheDefaultWhenTheFileCannotBeRead) {
    TempFolder folder;
    EXPECT_EQ(read_language_in(folder / "missing", "ko"), "ko");
    EXPECT_EQ(read_language_in(folder.path(), "vi"), "vi");  // no language.txt
    // Text that is not UTF-8 counts as unreadable: it gives the default "zh", where normalising
    // would have given "ko".
    write_file(folder / "language.txt", "e\xFFn");           // not UTF-8
    EXPECT_EQ(read_language_in(folder.path(), "zh"), "zh");
    // The file has to go first, because a folder cannot be created under a name that is taken.
    std::filesystem::remove(folder / "language.txt");
    std::filesystem::create_directory(folder / "language.txt");  // a folder in the file's place
    EXPECT_EQ(read_language_in(folder.path(), "en"), "en");
}

TEST(StoreLanguage, WritesTheNormalisedCodeAloneCreatingTheFolders) {
    TempFolder base;
    // Neither of the two levels exists yet; the first store has to create both.
    auto folder = base / "Oberlund" / "Kestrel_Label_Gen";
    store_language_in(folder, "en-GB");
    EXPECT_EQ(read_file(folder / "language.txt"), "en");
    store_language_in(folder, "fr");
    EXPECT_EQ(read_file(folder / "language.txt"), "ko");
    store_language_in(folder, " ZH_cn ");
    EXPECT_EQ(read_file(folder / "language.txt"), "zh");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "no temporary file stays";
}

TEST(StoreLanguage, FailsQuietlyWhereNoFolderCanBeMade) {
    TempFolder base;
    // A plain file in the middle of the path makes creating the folder below it impossible,
    // whatever rights the user running the test has.
    write_file(base / "blocker", "a file where the folder should go");
    store_language_in(base / "blocker" / "sub", "en");  // must neither throw nor crash
    EXPECT_EQ(read_file(base / "blocker"), "a file where the folder should go");
}

// Sets or clears environment variables for one test and restores them afterwards.
class ScopedEnvironment {
public:
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        // The old value is copied at once, because the pointer from getenv may become invalid when
        // the environment changes. An empty optional records that the variable was not set, which
        // differs from being set to "".
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        // Goes backwards so that a name set twice ends with its oldest value: after A to B to C, B
        // is restored first and then A.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// An empty XDG_DATA_HOME is treated like a missing one and leads to .local/share under HOME. With
// neither variable set the result is a relative path.
TEST(ApplicationDataFolder, FollowsTheLocalDataFolder) {
    struct Case {
        const char* data_home;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/data", "/home/u", "/data/Oberlund/Kestrel_Label_Gen"},
        {"", "/home/u", "/home/u/.local/share/Oberlund/Kestrel_Label_Gen"},
        {nullptr, "/home/u", "/home/u/.local/share/Oberlund/Kestrel_Label_Gen"},
        {nullptr, nullptr, "Oberlund/Kestrel_Label_Gen"},
    };
    for (const auto& c : cases) {
        // Created inside the loop, so each case starts from the real environment again.
        ScopedEnvironment environment;
        environment.set("XDG_DATA_HOME", c.data_home);
        environment.set("HOME", c.home);
        EXPECT_EQ(application_data_folder("Kestrel_Label_Gen").string(), c.expected);
    }
}

TEST(LanguageStore, RoundTripsThroughTheApplicationDataFolder) {
    TempFolder base;
    ScopedEnvironment environment;
    // Keeps the test away from the language file of the user who runs it.
    environment.set("XDG_DATA_HOME", base.path().c_str());
    // Nothing is stored yet, so this is the default; the last read passes the same default and
    // must give the stored "vi" instead.
    EXPECT_EQ(read_language("Kestrel_Label_Gen", "ko"), "ko");
    store_language("Kestrel_Label_Gen", "vi-VN");
    EXPECT_EQ(read_file(base / "Oberlund" / "Kestrel_Label_Gen" / "language.txt"), "vi");
    EXPECT_EQ(read_language("Kestrel_Label_Gen", "ko"), "vi");
}

}  // namespace
}  // namespace kestrel
