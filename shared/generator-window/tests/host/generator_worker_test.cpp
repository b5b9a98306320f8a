/*
 * Checks how a job becomes a JSON reply, first by calling run_job directly, then with a real
 * worker thread behind a RequestHandler. FakeGenerator replaces the file formats: members of the
 * request tell it to fail, throw, pause or leave labels out. In the threaded tests a message goes
 * from the handler through jobs to the worker, and its reply returns through replies and is posted
 * on a Tick. The test thread does the ticking, so the host's lists need no lock, while the
 * generator is used from both threads and locks its state. The jobs channel must be closed before
 * the worker is joined.
 */
#include "generator-window/generator_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "generator-window/request_handler.h"
#include "test-support/temp_folder.h"

namespace kestrel {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// Opens by echoing the path into one row; saves the request's "content" in up to two halves,
// failing or throwing in between when the request asks for it, and optionally waiting for a
// gate before the second half.
class FakeGenerator : public Generator {
public:
    Result<Json> open(const std::string& path) override {
        record("open " + path);
        // The suffix alone decides the failure; no file is touched, so the tests can use paths
        // that do not exist.
        if (path.ends_with(".bad")) return Error{"Invalid Labels.jsn"};
        return Json::array({Json{{"kind", "InputBit"}, {"index", 1}, {"label", path}}});
    }

    Status save(OutFile& file, const Json& request) override {
        std::string content = request.value("content", "");
        // record takes and releases mutex_ itself, so it has to run before the wait branch locks
        // the same non-recursive mutex.
        record("save " + content);
        // Integer division gives the odd byte to the second half: "new content" has 11 bytes and
        // splits into "new c" and "ontent", while "x" splits into an empty half and "x".
        std::string first = content.substr(0, content.size() / 2), second = content.substr(content.size() / 2);
        if (Status written = write_all(file, first); !written) return written;
        // The failure and the throw come after the first half is written, so a test can see what
        // becomes of a partly written file.
        if (request.value("fail", false)) return Error{"Unsupported format"};
        if (request.value("throw", false)) throw std::runtime_error("boom");
        if (request.value("wait", false)) {
            std::unique_lock lock(mutex_);
            save_started_ = true;
            changed_.notify_all();
            // Waiting releases mutex_, which lets the test thread call calls() or open_gate()
            // meanwhile. The predicate also covers a gate that was opened before the wait began.
            changed_.wait(lock, [&] { return gate_open_; });
        }
        return write_all(file, second);
    }

    // Leaves one label out for each element of the request's "leaveOut", or fails like save.
    Result<SaveReport> check(const Json& request) override {
        record("check " + request.value("content", ""));
        if (request.value("fail", false)) return Error{"Unsupported format"};
        if (request.value("throw", false)) throw std::runtime_error("boom");
        SaveReport report;
        // Each name becomes a label with the fixed index 5 and reason NoRow; without "leaveOut"
        // the report stays empty.
        for (const Json& kind : request.value("leaveOut", Json::array()))
            report.not_held.push_back({kind.get<std::string>(), 5, NotHeldReason::NoRow, "", 0});
        return report;
    }

    // Returns void because ASSERT_TRUE needs that. The limit turns a save that never starts into a
    // failed assertion instead of a hang, but the assertion leaves just this helper, not the
    // calling test.
    void wait_until_save_started() {
        std::unique_lock lock(mutex_);
        ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(30), [&] { return save_started_; }));
    }
    // The flag stays set, so later saves with "wait" on the same generator pass straight through.
    void open_gate() {
        std::lock_guard lock(mutex_);
        gate_open_ = true;
        changed_.notify_all();
    }
    // Returns a copy made under the lock, so the caller can compare it while the worker goes on
    // recording.
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void record(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }

    // Guards calls_, save_started_ and gate_open_, which the worker writes or reads while the test
    // thread uses them.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    bool save_started_ = false;
    bool gate_open_ = false;
};

// Takes extra by value because it adds "op" to it, giving the request the same shape as a message
// from the page.
HostJob save_job(const std::filesystem::path& target, Json extra) {
    extra["op"] = "save";
    return HostJob{RequestOp::Save, target.string(), std::move(extra)};
}

// Counts direct entries without descending into subfolders; the empty braces become the end
// iterator. A count of 1 after a save means that nothing but the target is left.
std::size_t entries_in(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(RunJob, OpenReplyListsRowsBeforePath) {
    FakeGenerator generator;
    // The reply is compared as text, so the order of its members matters as well as their values.
    // Each backslash of the path is doubled by the JSON escaping.
    std::string reply = run_job(generator, HostJob{RequestOp::Open, "C:\\x\\Labels.jsn", Json::object()});
    EXPECT_EQ(reply, R"({"data":{"rows":[{"kind":"InputBit","index":1,"label":"C:\\x\\Labels.jsn"}],)"
                     R"("path":"C:\\x\\Labels.jsn"}})");
}

TEST(RunJob, OpenFailureRepliesTheErrorText) {
    FakeGenerator generator;
    EXPECT_EQ(run_job(generator, HostJob{RequestOp::Open, "/x.bad", Json::object()}),
              R"({"error":"Invalid Labels.jsn","path":"/x.bad"})");
}

TEST(RunJob, PathThatIsNotUtf8StillGivesAValidReply) {
    FakeGenerator generator;
    // A lone E9 byte is not valid UTF-8. The reply carries the replacement character U+FFFD, bytes
    // EF BF BD, in its place, both in the label echoed by the generator and in the path.
    std::string reply = run_job(generator, HostJob{RequestOp::Open, "/tmp/caf\xE9.jsn", Json::object()});
    EXPECT_EQ(reply,
              "{\"data\":{\"rows\":[{\"kind\":\"InputBit\",\"index\":1,\"label\":\"/tmp/caf\xEF\xBF\xBD.jsn\"}],"
              "\"path\":\"/tmp/caf\xEF\xBF\xBD.jsn\"}}");
}

// A generator whose output left rows out; the reply tells how many and of which kinds.
class LeavingOutGenerator : public FakeGenerator {
public:
    Result<SaveReport> save_reporting(OutFile& file, const Json& request) override {
        // The report is built only after the inherited save has succeeded; an error is handed on,
        // so a failed save gives no account of rows.
        if (Status saved = save(file, request); !saved) return saved.error();
        return SaveReport{{{"InputBit", 2048, NotHeldReason::NoRow, "", 0},
                           {"InputWord", 2, NotHeldReason::Covered, "InputWord", 1},
                           {"Ad", 0, NotHeldReason::NoRow, "", 0}}};
    }
};

TEST(RunJob, SaveThatLeftRowsOutSaysSoBesideThePath) {
    TempFolder folder;
    LeavingOutGenerator generator;
    auto target = folder / "out.xlsx";
    EXPECT_EQ(run_job(generator, save_job(target, {{"content", "x"}})),
              R"({"data":{"path":")" + target.string() +
                  R"(","unplaced":3,"unplacedKinds":["InputBit","InputWord","Ad"],"notHeld":[)"
                  R"({"kind":"InputBit","index":2048,"reason":"noRow"},)"
                  R"({"kind":"InputWord","index":2,"reason":"covered","byKind":"InputWord","byIndex":1},)"
                  R"({"kind":"Ad","index":0,"reason":"noRow"}]}})");
    // Left-out rows do not make the save a failure: the file is written and the reply holds
    // "data", not "error".
    EXPECT_EQ(read_file(target), "x");
    EXPECT_EQ(run_job(generator, save_job(target, {{"content", "x"}, {"fail", true}})),
              R"({"error":"Unsupported format","path":")" + target.string() + R"("})");
}

// A check is answered like a save without a file: "checked" instead of "path", and an error
// without a path.
TEST(RunJob, CheckRepliesTheAccountOrTheErrorWithoutAPath) {
    FakeGenerator generator;
    // The path is empty because a check has no target file.
    const auto check = [&](Json request) { return run_job(generator, HostJob{RequestOp::Check, "", request}); };
    EXPECT_EQ(check({{"content", "a"}}), R"({"data":{"checked":true}})");
    EXPECT_EQ(check({{"leaveOut", {"Ad", "Da"}}}),
              R"({"data":{"checked":true,"unplaced":2,"unplacedKinds":["Ad","Da"],"notHeld":[)"
              R"({"kind":"Ad","index":5,"reason":"noRow"},{"kind":"Da","index":5,"reason":"noRow"}]}})");
    EXPECT_EQ(check({{"fail", true}}), R"({"error":"Unsupported format"})");
    // An exception from the generator is turned into an error reply with its what() text after a
    // fixed prefix, so it does not escape run_job.
    EXPECT_EQ(check({{"throw", true}}), R"({"error":"unexpected failure: boom"})");
}

TEST(RunJob, SaveWritesTheTargetThroughTheSafeSave) {
    TempFolder folder;
    FakeGenerator generator;
    auto target = folder / "Labels.jsn";
    EXPECT_EQ(run_job(generator, save_job(target, {{"content", "new content"}})),
              R"({"data":{"path":")" + target.string() + R"("}})");
    EXPECT_EQ(read_file(target), "new content");
    // One entry means that the file used while writing is gone once the target is in place.
    EXPECT_EQ(entries_in(folder.path()), 1u);
}

// Both cases break off between the halves: of the 13 bytes of "half and half", "half a" has
// already been written when the error or exception comes. The old target must survive that.
TEST(RunJob, FailedSaveLeavesTheOldTargetAndNoTemporaryFile) {
    struct Case {
        Json request;
        std::string error;
    };
    const Case cases[] = {
        {{{"content", "half and half"}, {"fail", true}}, "Unsupported format"},
        {{{"content", "half and half"}, {"throw", true}}, "unexpected failure: boom"},
    };
    for (const auto& c : cases) {
        // A new folder for each case keeps the entry count independent of the case before.
        TempFolder folder;
        FakeGenerator generator;
        auto target = folder / "Labels.jsn";
        write_file(target, "old content");
        // The error names the target, never the temporary file.
        Json expected = Json::object();
        // "error" is inserted before "path" because the dump is compared with the reply as text.
        expected["error"] = c.error;
        expected["path"] = target.string();
        EXPECT_EQ(run_job(generator, save_job(target, c.request)), expected.dump());
        EXPECT_EQ(read_file(target), "old content");
        EXPECT_EQ(entries_in(folder.path()), 1u);
    }
}

TEST(RunJob, SaveIntoAMissingFolderRepliesTheSafeSavesText) {
    TempFolder folder;
    FakeGenerator generator;
    // Parsed instead of compared whole, because the rest of the error text depends on the system;
    // just the " at path " part is required.
    Json reply = Json::parse(run_job(generator, save_job(folder / "missing" / "Labels.jsn", {{"content", "x"}})));
    ASSERT_TRUE(reply.contains("error"));
    EXPECT_NE(reply["error"].get<std::string>().find(" at path "), std::string::npos) << reply.dump();
    EXPECT_EQ(reply["path"], (folder / "missing" / "Labels.jsn").string());
}

// The worker with the real handler: requests in, replies out through the channels and a Tick.
class WorkerTest : public ::testing::Test {
protected:
    class RecordingHost : public RequestHost {
    public:
        void post_json(std::string_view json) override { posted.emplace_back(json); }
        FileDialogResult show_file_dialog(const FileDialogRequest&) override {
            // A test must put one path into next_paths for each dialog it causes, since front() on
            // an empty vector is undefined. Used paths are removed, so an empty list shows that
            // all of them were asked for.
            std::string path = next_paths.front();
            next_paths.erase(next_paths.begin());
            return FileDialogResult::chosen(path);
        }
        std::vector<std::string> posted;
        std::vector<std::string> next_paths;
    };

    // Not part of the fixture's construction, so that a test can queue messages before the worker
    // exists.
    void start() {
        worker = start_generator_worker(generator, jobs, replies, [this] { ++wakes; });
    }
    // Polls with a generous limit: the worker needs no particular speed, only to finish.
    void tick_until_posted(std::size_t count) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (host.posted.size() < count && std::chrono::steady_clock::now() < deadline) {
            // Replies reach host.posted through this Tick, on the test's own thread; the worker
            // merely puts them into the channel.
            handler(FrameEvent{FrameEvent::Kind::Tick, {}});
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Equality also catches surplus replies that arrived by the last Tick, not just missing
        // ones.
        ASSERT_EQ(host.posted.size(), count);
    }
    void shut_down() {
        // Closing comes first: it is what lets the worker's loop end, and joining an open
        // channel's worker would wait forever. The joinable test covers a worker that was not
        // started or was already joined by the test.
        jobs.close();
        if (worker.joinable()) worker.join();
    }
    // Runs before the members are destroyed, so the thread has ended while the generator and
    // channels it uses still exist. The jthread would join by itself, but it would not close jobs.
    ~WorkerTest() override { shut_down(); }

    TempFolder folder;
    FakeGenerator generator;
    RecordingHost host;
    JobChannel jobs;
    ReplyChannel replies;
    // Built from host, jobs, replies and folder, so these must be declared above it.
    RequestHandler handler{host, jobs, replies, folder.path()};
    std::atomic<int> wakes{0};
    std::jthread worker;
};

TEST_F(WorkerTest, BackToBackSavesAreWorkedAndAnsweredInOrder) {
    auto first = folder / "first.jsn", second = folder / "second.jsn";
    host.next_paths = {first.string(), second.string()};
    // Both saves are queued before start(), so the second is already waiting when the worker takes
    // the first.
    handler.handle_web_message(R"({"op":"save","ext":"jsn","content":"one"})");
    handler.handle_web_message(R"({"op":"save","ext":"jsn","content":"two"})");
    start();
    tick_until_posted(2);
    EXPECT_EQ(generator.calls(), (std::vector<std::string>{"save one", "save two"}));
    EXPECT_EQ(host.posted[0], R"({"data":{"path":")" + first.string() + R"("}})");
    EXPECT_EQ(host.posted[1], R"({"data":{"path":")" + second.string() + R"("}})");
    EXPECT_EQ(read_file(first), "one");
    EXPECT_EQ(read_file(second), "two");
    EXPECT_GE(wakes.load(), 2);
}

// A check shows no dialog and writes nothing; sent while a save is still being written, it waits
// for the save and is answered after it.
TEST_F(WorkerTest, ACheckGoesThroughTheWorkerBehindTheRunningSaveAndWritesNothing) {
    auto target = folder / "Labels.jsn";
    host.next_paths = {target.string()};
    start();
    handler.handle_web_message(R"({"op":"save","ext":"jsn","content":"saved","wait":true})");
    // Without this wait the check could be sent before the save had begun, and the test would not
    // show what happens behind a running save.
    generator.wait_until_save_started();
    handler.handle_web_message(R"({"op":"check","ext":"xlsx","content":"checked","leaveOut":["Ad"]})");
    // This Tick finds no reply: the save stands at the gate with half its content written, and the
    // check is queued behind it.
    handler(FrameEvent{FrameEvent::Kind::Tick, {}});
    EXPECT_TRUE(host.posted.empty());
    generator.open_gate();
    tick_until_posted(2);
    EXPECT_EQ(generator.calls(), (std::vector<std::string>{"save saved", "check checked"}));
    EXPECT_EQ(host.posted[0], R"({"data":{"path":")" + target.string() + R"("}})");
    EXPECT_EQ(host.posted[1], R"({"data":{"checked":true,"unplaced":1,"unplacedKinds":["Ad"],)"
                              R"("notHeld":[{"kind":"Ad","index":5,"reason":"noRow"}]}})");
    EXPECT_TRUE(host.next_paths.empty()) << "the check asked for no dialog";
    EXPECT_EQ(entries_in(folder.path()), 1u) << "only the saved file";
}

TEST_F(WorkerTest, ErrorsDoNotStopTheWorker) {
    start();
    // Dropped paths need no dialog, so next_paths may stay empty here.
    handler.handle_web_message(R"({"op":"open","droppedPaths":["/x.bad"]})");
    handler.handle_web_message(R"({"op":"open","droppedPaths":["/y.jsn"]})");
    tick_until_posted(2);
    EXPECT_EQ(host.posted[0], R"({"error":"Invalid Labels.jsn","path":"/x.bad"})");
    EXPECT_EQ(Json::parse(host.posted[1])["data"]["path"], "/y.jsn");
}

TEST_F(WorkerTest, ClosingDuringASaveEndsTheLoopAtOnceAndTheWorkerAfterTheSave) {
    auto target = folder / "Labels.jsn";
    write_file(target, "old");
    host.next_paths = {target.string()};
    start();
    handler.handle_web_message(R"({"op":"save","ext":"jsn","content":"complete new content","wait":true})");
    generator.wait_until_save_started();

    // The loop ends on the close request although the save is still running.
    EXPECT_FALSE(handler(FrameEvent{FrameEvent::Kind::CloseRequested, {}}));
    // The first half, "complete n", is written by now, yet the target still holds its old text,
    // because the new content replaces it only when the save completes.
    EXPECT_EQ(read_file(target), "old");

    // Closed while the save is held at the gate: the job in hand is still finished, and the worker
    // ends after it.
    jobs.close();
    // The gate is opened from another thread so that the join below can already be waiting when
    // the save goes on.
    std::thread release([this] { generator.open_gate(); });
    worker.join();  // returns only once the save has finished
    release.join();
    EXPECT_EQ(read_file(target), "complete new content");
    EXPECT_EQ(entries_in(folder.path()), 1u);
    EXPECT_TRUE(host.posted.empty()) << "the reply of a job finished after the close is never posted";
}

}  // namespace
}  // namespace kestrel
