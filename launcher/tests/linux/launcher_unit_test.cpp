/*
 * Tests the launcher's building blocks on Linux one at a time, without starting a launcher. The
 * write loop runs against a scripted function that finds its script through a global pointer,
 * while exit codes are checked with statuses from real child processes.
 */
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "report.h"
#include "run_app.h"
#include "runtime_name.h"
#include "system_error.h"
#include "test-support/temp_folder.h"
#include "unpack.h"
#include "write_whole.h"

namespace kestrel::launcher {
namespace {

TEST(TemporaryFolder, FallsBackToTmpWhenTmpdirIsUnsetOrEmpty) {
    struct Case {
        const char* tmpdir;  // nullptr: unset
        const char* expected;
    };
    const Case cases[] = {{nullptr, "/tmp"}, {"", "/tmp"}, {"/var/tmp/x y", "/var/tmp/x y"}};
    for (const Case& c : cases) {
        if (c.tmpdir == nullptr) {
            unsetenv("TMPDIR");
        } else {
            // The 1 replaces a value left by an earlier case.
            setenv("TMPDIR", c.tmpdir, 1);
        }
        EXPECT_EQ(temporary_folder(), c.expected);
    }
    unsetenv("TMPDIR");
    // Both spellings of the folder must give exactly one separator.
    EXPECT_EQ(join_path("/tmp", "a"), "/tmp/a");
    EXPECT_EQ(join_path("/tmp/", "a"), "/tmp/a");
}

// A scripted write(): each step stores that many bytes (capped at what is offered), or fails with
// -step as errno.
struct WriteScript {
    std::vector<long> steps;
    // Index of the step the next call takes; equal to the number of steps once the script is used
    // up.
    std::size_t next = 0;
    std::string stored;
};
// Must point to a script before scripted_write runs, because it has no parameter to receive one.
WriteScript* g_script = nullptr;

ssize_t scripted_write(int, const void* buffer, std::size_t count) {
    // EIO rather than EINTR, so that the loop under test stops instead of calling again.
    if (g_script->next == g_script->steps.size()) {
        ADD_FAILURE() << "write called more often than scripted";
        errno = EIO;
        return -1;
    }
    long step = g_script->steps[g_script->next++];
    if (step < 0) {
        errno = static_cast<int>(-step);
        return -1;
    }
    // Capped like a real write: a step of 10 with 4 bytes left stores 4.
    std::size_t stored = std::min(static_cast<std::size_t>(step), count);
    g_script->stored.append(static_cast<const char*>(buffer), stored);
    return static_cast<ssize_t>(stored);
}

TEST(WriteWhole, ContinuesShortWritesRepeatsInterruptedOnesAndRefusesZero) {
    struct Case {
        const char* what;
        std::vector<long> steps;
        const char* error;  // nullptr: succeeds
        const char* stored;
    };
    // The short writes are offered 10, 7 and 6 bytes in turn; in the failing cases the first 4
    // bytes stay stored.
    const Case cases[] = {
        {"one write", {10}, nullptr, "0123456789"},
        {"short writes", {3, 1, 6}, nullptr, "0123456789"},
        {"interrupted", {-EINTR, 4, -EINTR, -EINTR, 6}, nullptr, "0123456789"},
        {"zero bytes", {4, 0}, "failed to write whole buffer", "0123"},
        {"disk full", {4, -ENOSPC}, "No space left on device (os error 28)", "0123"},
    };
    const std::string data = "0123456789";
    for (const Case& c : cases) {
        WriteScript script{c.steps, 0, {}};
        g_script = &script;
        // The descriptor can be -1 because scripted_write ignores it.
        Status status =
            write_whole(-1, {reinterpret_cast<const unsigned char*>(data.data()), data.size()}, scripted_write);
        EXPECT_EQ(status.ok(), c.error == nullptr) << c.what;
        // The error is read only if there is one; an unexpected success has already been reported
        // above.
        if (c.error != nullptr && !status.ok()) {
            EXPECT_EQ(status.error().text, c.error) << c.what;
        }
        EXPECT_EQ(script.stored, c.stored) << c.what;
        // Catches a loop that gives up before the script's end.
        EXPECT_EQ(script.next, script.steps.size()) << c.what;
    }
    // With no steps scripted, a single call would fail the test, so this shows that empty input
    // writes nothing.
    WriteScript none{};
    g_script = &none;
    EXPECT_TRUE(write_whole(-1, {}, scripted_write).ok());
    g_script = nullptr;
}

TEST(Messages, CarryTheSystemTextAndCode) {
    // The expected texts are the untranslated English ones, so the message locale matters here.
    EXPECT_EQ(system_error(ENOENT).text, "No such file or directory (os error 2)");
    EXPECT_EQ(system_error(EACCES).text, "Permission denied (os error 13)");
    EXPECT_EQ(failure_message(Error{"Not a directory (os error 20)"}),
              "Could not start Kestrel_Label_Gen.\n\nNot a directory (os error 20)");
}

TEST(RuntimeFolder, ANameThatExistsIsRefusedNotShared) {
    namespace fs = std::filesystem;
    const testing::TempFolder parent;
    const fs::path taken = parent / "Kestrel_Label_Gen-00000000000000000000000000000000";
    fs::create_directory(taken);
    testing::write_file(taken / "theirs.txt", "not ours");

    Result<RuntimeFolder> folder = create_runtime_folder(taken.string());
    // ASSERT ends the test here, since the next line reads an error that a success would not have.
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().text, "File exists (os error 17)");
    // The refusal must also leave the other owner's file in place.
    EXPECT_TRUE(fs::exists(taken / "theirs.txt"));
}

// Real child processes, so that the statuses are the kernel's own.
int status_of_child(void (*body)()) {
    pid_t pid = fork();
    if (pid == 0) {
        body();
        // Reached only if body returns: it keeps the child from running on into the remaining
        // tests, and 99 matches none of the expected codes.
        _exit(99);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST(ExitCode, PassesExitCodesOnAndMapsSignalsTo128Plus) {
    EXPECT_EQ(exit_code_of(status_of_child([] { _exit(0); })), 0);
    EXPECT_EQ(exit_code_of(status_of_child([] { _exit(3); })), 3);
    // 255 is the largest code that fits the eight bits a wait status carries.
    EXPECT_EQ(exit_code_of(status_of_child([] { _exit(255); })), 255);
    EXPECT_EQ(exit_code_of(status_of_child([] {
                  // An ignored SIGTERM is inherited across fork, and raise would then return; with
                  // the default action the child dies and the result is 128 + 15 = 143.
                  signal(SIGTERM, SIG_DFL);
                  raise(SIGTERM);
              })),
              128 + SIGTERM);
    // SIGKILL cannot be ignored, so it needs no reset; 128 + 9 gives 137.
    EXPECT_EQ(exit_code_of(status_of_child([] { raise(SIGKILL); })), 128 + SIGKILL);
}

}  // namespace
}  // namespace kestrel::launcher
