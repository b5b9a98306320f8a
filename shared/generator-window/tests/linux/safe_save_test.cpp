/*
 * Checks on Linux what safe_save leaves behind: the target's content, mode, owner and links, the
 * error text, and whether a temporary file remains. The tests set up a target in the fixture's
 * folder, hand safe_save a writer callback, then look at the returned Status and at the disk. The
 * callback runs while the temporary file exists, so some tests use it to learn that file's path,
 * through /proc/self/fd or a TempFileGuard. Tests that change the current folder put it back
 * before their first assertion, because a failing ASSERT leaves the test body at once.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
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

    // Adds each comparison as 0 or 1, so a folder with "Labels.jsn" and ".tmpAb12Cd" gives 1. It
    // looks at direct entries and not into subfolders, and a test's own files must not begin with
    // ".tmp".
    int temp_files() const {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir_.path())) n += e.path().filename().string().starts_with(".tmp");
        return n;
    }

    // The text is captured by value because the returned function runs after this call has ended
    // and its parameter is gone. The Status of write_all goes back to safe_save, so a failed write
    // counts as a failed save.
    static std::function<Status(OutFile&)> writes(std::string text) {
        return [text](OutFile& f) { return write_all(f, text); };
    }

    testing::TempFolder dir_;
};

TEST_F(SafeSave, ReplacesTargetAndKeepsItsPermissions) {
    std::string target = path("Labels.jsn");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before safe_save looks at it.
    std::ofstream(target) << "old";
    ::chmod(target.c_str(), 0640);
    ASSERT_TRUE(safe_save(target, writes("new")).ok());
    EXPECT_EQ(contents(target), "new");
    struct stat st {};
    ::stat(target.c_str(), &st);
    // The mask drops the file type bits: a regular file's 0100640 becomes 0640. That differs from
    // the 0644 a new file gets under umask 022, so a lost mode would show.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(temp_files(), 0);
}

TEST_F(SafeSave, NewFileGetsUsualPermissions) {
    // Fixes the mask so the result does not depend on who runs the test: 0666 without 022 is 0644.
    // The umask belongs to the whole process, so later tests would inherit it if it stayed.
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
    // The writer fails after four bytes are out, so the clean-up is tested with a temporary file
    // that already has content. The target can still hold "old" because those bytes went to the
    // other file.
    Status saved = safe_save(target, [&](OutFile& f) -> Status {
        (void)write_all(f, "half");
        char link[64];
        std::string fdpath = "/proc/self/fd/" + std::to_string(f.handle);
        // readlink adds no terminating zero, so the returned length sets the end of the string.
        // The path must fit in 63 bytes, since a longer one is cut without an error.
        ssize_t n = ::readlink(fdpath.c_str(), link, sizeof link - 1);
        if (n > 0) seen_temp.assign(link, static_cast<std::size_t>(n));
        return Error{"Duplicate \"InputBit\"[12]"};
    });
    ASSERT_FALSE(saved.ok());
    // The writer's own error comes back unchanged, without the "failed to persist" prefix that a
    // refused target gets.
    EXPECT_EQ(saved.error().text, "Duplicate \"InputBit\"[12]");
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(temp_files(), 0);
    // The temporary file lay beside the target: ".tmp" and six letters or digits.
    std::string name = fs::path(seen_temp).filename().string();
    // If readlink failed, seen_temp is empty and the size is 0, which stops the test before the
    // name is taken apart.
    ASSERT_EQ(name.size(), 10u) << seen_temp;
    EXPECT_EQ(name.substr(0, 4), ".tmp");
    EXPECT_EQ(fs::path(seen_temp).parent_path(), dir_.path());
}

TEST_F(SafeSave, ReadOnlyTargetIsNotReplaced) {
    std::string target = path("locked.jsn");
    std::ofstream(target) << "old";
    ::chmod(target.c_str(), 0444);
    // Renaming over a file needs write permission on the folder, not on the file, so a bare rename
    // would succeed here. The test holds safe_save to respecting the target's own mode.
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
    EXPECT_TRUE(saved.error().text.starts_with("failed to persist temporary file: ")) << saved.error().text;
    EXPECT_EQ(temp_files(), 0);
}

// The temporary file is made in the target's folder, so a missing folder shows up when that file
// is created, and the message carries its path instead of the target's.
TEST_F(SafeSave, MissingFolderNamesTheTemporaryPath) {
    std::string target = path("missing/dir/out.jsn");
    Status saved = safe_save(target, writes("x"));
    ASSERT_FALSE(saved.ok());
    const std::string& text = saved.error().text;
    // The characters after ".tmp" are not known beforehand, so the start of the message and its
    // closing quote are checked separately.
    std::string prefix = "No such file or directory (os error 2) at path \"" + path("missing/dir/.tmp");
    EXPECT_TRUE(text.starts_with(prefix)) << text;
    EXPECT_TRUE(text.ends_with("\"")) << text;
}

TEST_F(SafeSave, QuotesAndBackslashesInTheTemporaryPathAreEscaped) {
    // The folder is mis"sing\x once the C++ escapes are read, and it does not exist, so the save
    // fails with a path in its message. There it must appear as mis\"sing\\x.
    std::string target = path("mis\"sing\\x/out.jsn");
    Status saved = safe_save(target, writes("x"));
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.error().text.find("mis\\\"sing\\\\x/.tmp"), std::string::npos) << saved.error().text;
}

TEST_F(SafeSave, RelativeTargetUsesTheCurrentFolder) {
    fs::path old = fs::current_path();
    fs::current_path(dir_.path());
    Status saved = safe_save("plain.jsn", writes("abc"));
    fs::current_path(old);
    ASSERT_TRUE(saved.ok()) << saved.error().text;
    // path() gives the name inside the test folder, so the file is found although the old current
    // folder is back.
    EXPECT_EQ(contents(path("plain.jsn")), "abc");
}

TEST_F(SafeSave, RelativeTargetNamesItsTemporaryFileWithoutDotSegments) {
    fs::path old = fs::current_path();
    fs::current_path(dir_.path());
    // These two saves fail because "nothing" does not exist, and their messages reveal the
    // temporary path. Both spellings must give the test folder plus "nothing/.tmp", with no "/./"
    // left from the dotted one. The third save succeeds and has no message, so its path comes from
    // the guard.
    Status in_current = safe_save("nothing/here.jsn", writes("x"));
    Status dotted = safe_save("./nothing/here.jsn", writes("x"));
    TempFileGuard guard;
    std::string temp;
    Status plain = safe_save(
        "plain.jsn",
        [&](OutFile& f) {
            temp = guard.path;
            return write_all(f, "x");
        },
        &guard);
    fs::current_path(old);
    ASSERT_TRUE(plain.ok());
    EXPECT_TRUE(temp.starts_with(path(".tmp"))) << temp;
    for (const Status* saved : {&in_current, &dotted}) {
        ASSERT_FALSE(saved->ok());
        EXPECT_NE(saved->error().text.find("at path \"" + path("nothing/.tmp")), std::string::npos)
            << saved->error().text;
        EXPECT_EQ(saved->error().text.find("/./"), std::string::npos) << saved->error().text;
    }
}

// A link keeps being a link; the file it points to gets the new content, its temporary file
// beside that file.
TEST_F(SafeSave, LinkedTargetReplacesTheFileTheLinkNames) {
    fs::create_directories(dir_ / "a");
    fs::create_directories(dir_ / "b");
    std::ofstream(path("b/real.jsn")) << "old";
    ::chmod(path("b/real.jsn").c_str(), 0604);
    // A relative link is resolved from the folder that holds it: "../b/real.jsn" starts in a,
    // "a/link.jsn" in the test folder. So second.jsn leads to a/link.jsn and on to b/real.jsn.
    fs::create_symlink("../b/real.jsn", dir_ / "a/link.jsn");
    fs::create_symlink("a/link.jsn", dir_ / "second.jsn");  // a chain of two links

    std::string seen_folder;
    for (const char* name : {"a/link.jsn", "second.jsn"}) {
        Status saved = safe_save(path(name), [&](OutFile& f) {
            char link[64], temp[PATH_MAX];
            std::snprintf(link, sizeof link, "/proc/self/fd/%d", static_cast<int>(f.handle));
            ssize_t n = ::readlink(link, temp, sizeof temp - 1);
            seen_folder = fs::path(std::string(temp, n > 0 ? n : 0)).parent_path().string();
            // The text includes the link's name, so the second pass cannot succeed on content left
            // by the first.
            return write_all(f, std::string("new via ") + name);
        });
        ASSERT_TRUE(saved.ok()) << saved.error().text;
        // A link may lead to another file system and a rename cannot cross one, so the temporary
        // file belongs beside the real file.
        EXPECT_EQ(seen_folder, path("b"));
        EXPECT_TRUE(fs::is_symlink(dir_ / "a/link.jsn"));
        EXPECT_TRUE(fs::is_symlink(dir_ / "second.jsn"));
        EXPECT_EQ(contents(path("b/real.jsn")), std::string("new via ") + name);
        struct stat st {};
        ::stat(path("b/real.jsn").c_str(), &st);
        // Checked in both passes, so the second save has to carry on the mode the first one left.
        EXPECT_EQ(st.st_mode & 07777, 0604u);
    }
    EXPECT_EQ(temp_files(), 0);
}

TEST_F(SafeSave, DanglingLinkCreatesTheFileItNames) {
    fs::create_directories(dir_ / "b");
    // The link's folder b must exist, as the temporary file goes there; just the final file is
    // missing. Replacing the link itself would fail the is_symlink check below.
    fs::create_symlink("b/new.jsn", dir_ / "link.jsn");
    ASSERT_TRUE(safe_save(path("link.jsn"), writes("made")).ok());
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.jsn"));
    EXPECT_EQ(contents(path("b/new.jsn")), "made");
}

TEST_F(SafeSave, LinkLoopFails) {
    fs::create_symlink("two.jsn", dir_ / "one.jsn");
    fs::create_symlink("one.jsn", dir_ / "two.jsn");
    Status saved = safe_save(path("one.jsn"), writes("x"));
    ASSERT_FALSE(saved.ok());
    // 40 is ELOOP on Linux. The text has no "failed to persist" prefix, unlike the refusals of
    // special files.
    EXPECT_EQ(saved.error().text, "Too many levels of symbolic links (os error 40)");
    EXPECT_EQ(temp_files(), 0);
}

// Pipes, devices and folders, named directly or through a link, are refused before the
// writer runs, and stay what they were.
TEST_F(SafeSave, SpecialFilesAreRefusedBeforeAnythingIsWritten) {
    // Opening this pipe for writing would block, as nothing reads from it, so a save that did not
    // check the file type first could hang the test.
    ASSERT_EQ(::mkfifo(path("pipe.jsn").c_str(), 0644), 0);
    fs::create_symlink("/dev/null", dir_ / "device.jsn");
    fs::create_symlink("pipe.jsn", dir_ / "to-pipe.jsn");
    fs::create_directory(dir_ / "empty-folder");
    // Making a device node needs privileges, so that case is added for root alone; other users
    // still cover a device through the link to /dev/null.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::mknod(path("node.jsn").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    }

    struct Case {
        const char* name;
        const char* text;
    };
    std::vector<Case> cases = {
        {"pipe.jsn", "failed to persist temporary file: the path names a device or a pipe, not a file"},
        {"device.jsn", "failed to persist temporary file: the path names a device or a pipe, not a file"},
        {"to-pipe.jsn", "failed to persist temporary file: the path names a device or a pipe, not a file"},
        {"empty-folder", "failed to persist temporary file: Is a directory (os error 21)"},
    };
    if (root) cases.push_back({"node.jsn", cases[0].text});
    for (const Case& c : cases) {
        bool wrote = false;
        Status saved = safe_save(path(c.name), [&](OutFile&) {
            wrote = true;
            // Reports success, so a save that wrongly ran the writer would not be hidden behind a
            // writer error.
            return Status{};
        });
        ASSERT_FALSE(saved.ok()) << c.name;
        EXPECT_EQ(saved.error().text, c.text) << c.name;
        EXPECT_FALSE(wrote) << c.name;
    }
    EXPECT_TRUE(fs::is_fifo(dir_ / "pipe.jsn"));
    EXPECT_TRUE(fs::is_directory(dir_ / "empty-folder"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    if (root) {
        EXPECT_TRUE(fs::is_character_file(dir_ / "node.jsn"));
    }
    EXPECT_EQ(temp_files(), 0);
}

TEST_F(SafeSave, ReplacedFileKeepsItsOwnerAndGroupWherePermitted) {
    // Only root may give a file away; anyone else's own files keep their owner trivially.
    const bool root = ::geteuid() == 0;
    // For root the two ids differ from each other and from root's own, so a lost or swapped owner
    // and group would show. For other users the chown sets the ids the process already runs with.
    const uid_t owner = root ? 4321 : ::geteuid();
    const gid_t group = root ? 4322 : ::getegid();
    std::string target = path("owned.jsn");
    std::ofstream(target) << "old";
    ASSERT_EQ(::chown(target.c_str(), owner, group), 0);
    ASSERT_TRUE(safe_save(target, writes("new")).ok());
    struct stat st {};
    ::stat(target.c_str(), &st);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(contents(target), "new");
}

// The guard names the temporary file exactly while it exists.
TEST_F(SafeSave, GuardNamesTheTemporaryFileWhileItExists) {
    // The first pass creates the target and the second one fails over the existing file, so both
    // ways out of safe_save must disarm the guard.
    for (bool fails : {false, true}) {
        TempFileGuard guard;
        std::string during;
        bool armed_during = false;
        Status saved = safe_save(
            path("guarded.jsn"),
            [&](OutFile& f) -> Status {
                armed_during = guard.armed != 0;
                // Copied while the guard is armed, so the check after the save does not rely on
                // what the guard's path holds by then.
                during = guard.path;
                if (fails) return Error{"no"};
                return write_all(f, "x");
            },
            &guard);
        EXPECT_EQ(saved.ok(), !fails);
        EXPECT_TRUE(armed_during);
        EXPECT_TRUE(during.starts_with(path(".tmp"))) << during;
        EXPECT_EQ(guard.armed, 0);
        // Gone in both passes: after success the file has become the target, after failure it has
        // been removed.
        EXPECT_FALSE(fs::exists(during));
    }
}

}  // namespace
}  // namespace kestrel
