/*
 * Checks the basic promises of safe_save on a system with POSIX modes and /proc: a good save
 * replaces the content and keeps the mode, a failed one leaves the old file and no temporary one.
 * Tests prepare a target in the fixture's folder, pass a writer that fills the OutFile, and
 * compare the Status and the disk afterwards. Error texts are compared closely, so a change of
 * wording in safe_save has to be matched here.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "generator-window/safe_save.h"
#include "test-support/temp_folder.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

class SafeSave : public ::testing::Test {
protected:
    // The folder goes when the fixture does; it has to be writable again for that.
    void TearDown() override { fs::permissions(dir_.path(), fs::perms::owner_all, fs::perm_options::add); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    static std::string contents(const std::string& p) { return testing::read_file(p); }

    // Counts names in the top folder alone, which is where the temporary file of a target directly
    // inside it would lie.
    int temp_files() const {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir_.path()))
            n += e.path().filename().string().starts_with(".tmp");
        return n;
    }

    static std::function<Status(OutFile&)> writes(std::string text) {
        // Holds its own copy of the text, so the function stays valid after writes() returns.
        return [text](OutFile& f) { return write_all(f, text); };
    }

    testing::TempFolder dir_;
};

TEST_F(SafeSave, ReplacesTargetAndKeepsItsPermissions) {
    std::string target = path("Labels.jsn");
    std::ofstream(target) << "old";
    ::chmod(target.c_str(), 0640);
    ASSERT_TRUE(safe_save(target, writes("new")).ok());
    EXPECT_EQ(contents(target), "new");
    struct stat st {};
    ::stat(target.c_str(), &st);
    // st_mode also holds the file type, which the mask removes before the comparison with 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(temp_files(), 0);
}

TEST_F(SafeSave, NewFileGetsUsualPermissions) {
    // With mask 022 an ordinary new file gets 0644. The old mask is put back after the save
    // because it applies to the whole process.
    mode_t old = ::umask(022);
    std::string target = path("new.xlsx");
    ASSERT_TRUE(safe_save(target, writes("x")).ok());
    ::umask(old);
    struct stat st {};
    ::stat(target.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(SafeSave, FailingWriterLeavesTargetAndNoTemporaryFile) {
    std::string target = path("Labels.jsn");
    std::ofstream(target) << "old";
    std::string seen_temp;
    Status saved = safe_save(target, [&](OutFile& f) -> Status {
        (void)write_all(f, "half");
        char link[64];
        // On Linux this entry is a link to the open file, which gives the temporary path while the
        // descriptor is still open; after the save the name would be gone.
        std::string fdpath = "/proc/self/fd/" + std::to_string(f.fd);
        ssize_t n = ::readlink(fdpath.c_str(), link, sizeof link - 1);
        if (n > 0) seen_temp.assign(link, static_cast<std::size_t>(n));
        return Error{"Duplicate \"InputBit\"[12]"};
    });
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().text, "Duplicate \"InputBit\"[12]");
    // "half" went to the temporary file, so the target still has its three old bytes.
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(temp_files(), 0);
    // The temporary file lay beside the target: ".tmp" and six letters or digits.
    std::string name = fs::path(seen_temp).filename().string();
    ASSERT_EQ(name.size(), 10u) << seen_temp;
    EXPECT_EQ(name.substr(0, 4), ".tmp");
    EXPECT_EQ(fs::path(seen_temp).parent_path(), dir_.path());
}

TEST_F(SafeSave, ReadOnlyTargetIsNotReplaced) {
    std::string target = path("locked.jsn");
    std::ofstream(target) << "old";
    ::chmod(target.c_str(), 0444);
    // The folder stays writable, so the refusal has to come from the file's own mode 0444.
    Status saved = safe_save(target, writes("new"));
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().text, "failed to persist temporary file: Permission denied (os error 13)");
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(temp_files(), 0);
}

TEST_F(SafeSave, TargetThatIsAFolderFailsToPersist) {
    std::string target = path("folder");
    fs::create_directory(target);
    fs::create_directory(target + "/inner");  // a non-empty folder cannot be replaced
    Status saved = safe_save(target, writes("x"));
    ASSERT_FALSE(saved.ok());
    // The system's reason after the prefix is left open; the test needs just the step that failed.
    EXPECT_TRUE(saved.error().text.starts_with("failed to persist temporary file: ")) << saved.error().text;
    EXPECT_EQ(temp_files(), 0);
}

TEST_F(SafeSave, MissingFolderNamesTheTemporaryPath) {
    std::string target = path("missing/dir/out.jsn");
    Status saved = safe_save(target, writes("x"));
    ASSERT_FALSE(saved.ok());
    const std::string& text = saved.error().text;
    // The path stops at ".tmp" because the rest of the name changes from save to save.
    std::string prefix = "No such file or directory (os error 2) at path \"" + path("missing/dir/.tmp");
    EXPECT_TRUE(text.starts_with(prefix)) << text;
    EXPECT_TRUE(text.ends_with("\"")) << text;
}

TEST_F(SafeSave, QuotesAndBackslashesInTheTemporaryPathAreEscaped) {
    std::string target = path("mis\"sing\\x/out.jsn");
    Status saved = safe_save(target, writes("x"));
    ASSERT_FALSE(saved.ok());
    // In the message the quote has one backslash before it and the single backslash has become
    // two.
    EXPECT_NE(saved.error().text.find("mis\\\"sing\\\\x/.tmp"), std::string::npos) << saved.error().text;
}

TEST_F(SafeSave, RelativeTargetUsesTheCurrentFolder) {
    fs::path old = fs::current_path();
    fs::current_path(dir_.path());
    Status saved = safe_save("plain.jsn", writes("abc"));
    // Put back before the assertion, since a failing ASSERT would return and leave later tests in
    // this folder.
    fs::current_path(old);
    ASSERT_TRUE(saved.ok()) << saved.error().text;
    EXPECT_EQ(contents(path("plain.jsn")), "abc");
}

}  // namespace
}  // namespace kestrel
