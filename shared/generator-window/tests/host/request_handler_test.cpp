/*
 * Checks what RequestHandler does with each page message and window event, without a worker: jobs
 * stay in the channel for the test to inspect, and replies are put in by hand. FakeHost answers
 * dialogs from a script and records what was asked and posted. Opens and saves may pass through a
 * dialog before becoming jobs, checks go straight to the channel, and language messages are
 * handled on the spot. The handler carries state between messages, namely the language, the last
 * folder and whether a save runs, so the order of calls within a test matters.
 */
#include "generator-window/request_handler.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "generator-window/language_store.h"
#include "test-support/temp_folder.h"

namespace kestrel {
namespace {

using testing::read_file;
using testing::TempFolder;

// Records what the handler posts and which dialogs it asks for; answers dialogs from a script.
class FakeHost : public RequestHost {
public:
    void post_json(std::string_view json) override { posted.emplace_back(json); }
    FileDialogResult show_file_dialog(const FileDialogRequest& request) override {
        dialogs.push_back(request);
        // With no answer scripted the user is taken to cancel, so a test interested only in the
        // dialog's contents need not prepare one; the handler then posts a cancelled reply.
        if (answers.empty()) return FileDialogResult::cancelled();
        FileDialogResult answer = answers.front();
        answers.pop_front();
        return answer;
    }

    bool page_has_unsaved_changes() override { return unsaved; }
    bool confirm_discard(const HostTexts& texts) override {
        // Recorded before answering, so the number of questions shows how often the user was
        // asked, whatever the answer.
        questions.push_back(texts.discard_question);
        return discard;
    }

    std::vector<std::string> posted;
    std::vector<FileDialogRequest> dialogs;
    std::deque<FileDialogResult> answers;
    bool unsaved = false;
    bool discard = false;
    std::vector<std::string> questions;
};

class RequestHandlerTest : public ::testing::Test {
protected:
    // Every job the handler sent, taken from the job channel.
    std::vector<HostJob> sent_jobs() {
        std::vector<HostJob> result;
        while (auto job = jobs.try_receive()) result.push_back(std::move(*job));
        return result;
    }

    // Receives language.txt, which keeps language messages inside the test's own folder.
    TempFolder data;
    FakeHost host;
    JobChannel jobs;
    ReplyChannel replies;
    // Holds on to the members above, so it is declared after them and destroyed before them.
    RequestHandler handler{host, jobs, replies, data.path()};
};

TEST_F(RequestHandlerTest, DroppedOpenTakesTheFirstPathWithoutADialog) {
    // Two paths are dropped, but one job results: the second path is ignored.
    handler.handle_web_message(R"({"op":"open","ext":"jsn","droppedPaths":["/a/Labels.jsn","/b/x.jsn"]})");
    EXPECT_TRUE(host.dialogs.empty());
    EXPECT_TRUE(host.posted.empty());
    auto sent = sent_jobs();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].op, RequestOp::Open);
    EXPECT_EQ(sent[0].path, "/a/Labels.jsn");
    EXPECT_EQ(sent[0].request["ext"], "jsn");
}

// A check writes nothing: no dialog, no path, the whole request to the worker whatever its `ext`
// (the Generator answers one it cannot write), and the choosers' folder stays.
TEST_F(RequestHandlerTest, CheckGoesToTheWorkerWithoutADialog) {
    // Gives the handler a last folder, "/in", so that the final line can show that the checks left
    // it alone.
    handler.handle_web_message(R"({"op":"open","ext":"jsn","droppedPaths":["/in/Labels.jsn"]})");
    for (const char* message : {R"({"op":"check","ext":"xlsx","format":"20_Byte","rows":[],"name":"x.xlsx"})",
                                R"({"op":"check","ext":"XLSX","rows":[]})", R"({"op":"check"})"}) {
        handler.handle_web_message(message);
    }
    EXPECT_TRUE(host.dialogs.empty());
    EXPECT_TRUE(host.posted.empty());
    auto sent = sent_jobs();
    // One open and three checks. "XLSX" goes through here, although an open with the same ext is
    // dropped as malformed.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[1].op, RequestOp::Check);
    EXPECT_EQ(sent[1].path, "");
    EXPECT_EQ(sent[1].request.dump(), R"({"op":"check","ext":"xlsx","format":"20_Byte","rows":[],"name":"x.xlsx"})");
    EXPECT_EQ(sent[2].op, RequestOp::Check);
    EXPECT_EQ(sent[3].op, RequestOp::Check);
    EXPECT_EQ(handler.last_folder(), "/in");
}

// Only the first dropped element is looked at: in [7,"/a/Labels.jsn"] it is a number, so the
// dialog is shown although a usable path follows. A bare string instead of an array does not count
// either.
TEST_F(RequestHandlerTest, ShowsTheDialogWhenThereIsNoUsableDroppedPath) {
    const char* messages[] = {
        R"({"op":"save","ext":"jsn","droppedPaths":["/a/Labels.jsn"]})",  // a save always asks
        R"({"op":"open","ext":"jsn","droppedPaths":[]})",
        R"({"op":"open","ext":"jsn","droppedPaths":[7,"/a/Labels.jsn"]})",
        R"({"op":"open","ext":"jsn","droppedPaths":"/a/Labels.jsn"})",
        R"({"op":"open","ext":"jsn"})",
    };
    for (const char* message : messages) {
        // The dialogs are cleared and the jobs drained for each message, so both counts refer to
        // the current message alone.
        host.dialogs.clear();
        host.answers.push_back(FileDialogResult::chosen("/chosen/file.jsn"));
        handler.handle_web_message(message);
        ASSERT_EQ(host.dialogs.size(), 1u) << message;
        auto sent = sent_jobs();
        ASSERT_EQ(sent.size(), 1u) << message;
        EXPECT_EQ(sent[0].path, "/chosen/file.jsn");
    }
}

// A missing ext and one that is not text both fall back to xlsx. No answers are scripted, so each
// dialog is cancelled and no job follows.
TEST_F(RequestHandlerTest, ExtSelectsExactlyOneFilter) {
    struct Case {
        const char* message;
        const char* name;
        const char* patterns;
        DialogKind kind;
    };
    const Case cases[] = {
        {R"({"op":"open"})", "Excel (*.xlsx)", "*.xlsx", DialogKind::Open},
        {R"({"op":"open","ext":5})", "Excel (*.xlsx)", "*.xlsx", DialogKind::Open},
        {R"({"op":"save","ext":"xlsx"})", "Excel (*.xlsx)", "*.xlsx", DialogKind::Save},
        {R"({"op":"open","ext":"xlsm"})", "Excel (*.xlsx, *.xlsm)", "*.xlsx;*.xlsm", DialogKind::Open},
        {R"({"op":"save","ext":"jsn"})", "JSN (*.jsn)", "*.jsn", DialogKind::Save},
        {R"({"op":"open","ext":"pro"})", "Robot program (*.pro)", "*.pro", DialogKind::Open},
    };
    for (const auto& c : cases) {
        host.dialogs.clear();
        handler.handle_web_message(c.message);
        ASSERT_EQ(host.dialogs.size(), 1u) << c.message;
        const FileDialogRequest& dialog = host.dialogs[0];
        EXPECT_EQ(dialog.kind, c.kind) << c.message;
        ASSERT_EQ(dialog.filters.size(), 1u);
        EXPECT_EQ(dialog.filters[0].name, c.name);
        EXPECT_EQ(dialog.filters[0].patterns, c.patterns);
    }
}

TEST_F(RequestHandlerTest, PassesTitleAndProposedNameWhenTheyAreText) {
    handler.handle_web_message(R"({"op":"save","ext":"jsn","title":"저장","name":"Labels.jsn"})");
    // Members of the wrong type are treated as absent and give empty texts; the save itself still
    // goes ahead.
    handler.handle_web_message(R"({"op":"save","ext":"jsn","title":1,"name":null})");
    ASSERT_EQ(host.dialogs.size(), 2u);
    EXPECT_EQ(host.dialogs[0].title, "저장");
    EXPECT_EQ(host.dialogs[0].proposed_name, "Labels.jsn");
    EXPECT_EQ(host.dialogs[1].title, "");
    EXPECT_EQ(host.dialogs[1].proposed_name, "");
}

// Covers broken JSON, JSON that is not an object, a missing or unknown op, and an ext that is text
// but not supported. An empty ext belongs to the last group, unlike a missing one, which falls
// back to xlsx.
TEST_F(RequestHandlerTest, DropsMalformedMessagesWithoutAReply) {
    const char* messages[] = {
        "",
        "{",
        "not json",
        R"(["op","open"])",
        R"("open")",
        R"({"ext":"jsn"})",
        R"({"op":1})",
        R"({"op":null})",
        R"({"op":"Open"})",
        R"({"op":"delete"})",
        R"({"op":"open","ext":"XLSX"})",  // ext is compared exactly
        R"({"op":"save","ext":"csv"})",
        R"({"op":"save","ext":""})",
    };
    for (const char* message : messages) handler.handle_web_message(message);
    EXPECT_TRUE(host.dialogs.empty());
    EXPECT_TRUE(host.posted.empty());
    EXPECT_TRUE(sent_jobs().empty());
    // No message may have reached the language store by accident.
    EXPECT_FALSE(std::filesystem::exists(data / "language.txt"));
}

TEST_F(RequestHandlerTest, CancelledDialogRepliesExactlyCancelled) {
    host.answers.push_back(FileDialogResult::cancelled());
    handler.handle_web_message(R"({"op":"open","ext":"xlsm"})");
    ASSERT_EQ(host.posted.size(), 1u);
    EXPECT_EQ(host.posted[0], R"({"cancelled":true})");
    EXPECT_EQ(host.posted[0].size(), 18u);
    // A cancelled dialog is answered by the handler itself, so the worker hears nothing of it.
    EXPECT_TRUE(sent_jobs().empty());
}

TEST_F(RequestHandlerTest, FailedDialogRepliesItsErrorText) {
    host.answers.push_back(FileDialogResult::failed("No display \"here\" (gtk-error-quark 1)"));
    handler.handle_web_message(R"({"op":"save","ext":"jsn"})");
    ASSERT_EQ(host.posted.size(), 1u);
    // The quotes of the dialog's text are escaped. No path follows, since none was chosen.
    EXPECT_EQ(host.posted[0], R"j({"error":"No display \"here\" (gtk-error-quark 1)"})j");
    EXPECT_TRUE(sent_jobs().empty());
}

// A missing code or one that is not text is stored as "ko", not ignored. Each message overwrites
// the file, so the cases can share one folder.
TEST_F(RequestHandlerTest, LanguageMessagesStoreTheNormalisedCodeSilently) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"op":"language","code":"en-GB"})", "en"}, {R"({"op":"language"})", "ko"},
        {R"({"op":"language","code":"ZH_cn"})", "zh"}, {R"({"op":"language","code":["vi"]})", "ko"},
        {R"({"op":"language","code":"vi"})", "vi"},
    };
    for (const auto& [message, stored] : cases) {
        handler.handle_web_message(message);
        EXPECT_EQ(read_file(data / "language.txt"), stored) << message;
    }
    EXPECT_TRUE(host.posted.empty());
    EXPECT_TRUE(host.dialogs.empty());
    EXPECT_TRUE(sent_jobs().empty());
}

TEST_F(RequestHandlerTest, EventsMapToTheLoopsContinuation) {
    // False ends the loop and true keeps it running. The host reports no unsaved changes here, so
    // the close goes through without a question.
    EXPECT_FALSE(handler(FrameEvent{FrameEvent::Kind::CloseRequested, {}}));
    EXPECT_TRUE(handler(FrameEvent{FrameEvent::Kind::WebMessage, R"({"op":"language","code":"en"})"}));
    EXPECT_EQ(read_file(data / "language.txt"), "en");
    EXPECT_TRUE(handler(FrameEvent{FrameEvent::Kind::Tick, {}}));
}

TEST_F(RequestHandlerTest, TickPostsEveryWaitingReplyInOrder) {
    replies.send(R"({"data":{"path":"/1"}})");
    replies.send(R"({"error":"two"})");
    EXPECT_TRUE(handler(FrameEvent{FrameEvent::Kind::Tick, {}}));
    EXPECT_EQ(host.posted, (std::vector<std::string>{R"({"data":{"path":"/1"}})", R"({"error":"two"})"}));
    EXPECT_TRUE(handler(FrameEvent{FrameEvent::Kind::Tick, {}}));
    // Posting takes the replies out of the channel, so a second Tick finds none and repeats
    // nothing.
    EXPECT_EQ(host.posted.size(), 2u);
}

TEST_F(RequestHandlerTest, JobsAreDroppedOnceTheWorkerIsGone) {
    jobs.close();
    // The closed channel refuses the job, and the page gets no reply to this open.
    handler.handle_web_message(R"({"op":"open","droppedPaths":["/a.jsn"]})");
    EXPECT_TRUE(host.posted.empty());
}

TEST_F(RequestHandlerTest, TheOpenChoosersNoticesAndTheCloseQuestionFollowThePagesLanguage) {
    struct Case {
        const char* code;  // as the page sends it
        const char* missing;
        const char* question;
    };
    const Case cases[] = {
        {"en-US", "“{name}” was not found.", "Discard the changes?"},
        {"zh", "找不到文件“{name}”。", "放弃更改吗？"},
        {"vi", "Không tìm thấy tệp “{name}”.", "Bỏ các thay đổi?"},
        {"ko", "“{name}” 파일을 찾을 수 없습니다.", "저장하지 않은 변경 내용을 버리시겠습니까?"},
        {"fr", "“{name}” 파일을 찾을 수 없습니다.", "저장하지 않은 변경 내용을 버리시겠습니까?"},
    };
    // Without unsaved changes the close request would ask nothing, and there would be no question
    // to compare.
    host.unsaved = true;
    for (const Case& c : cases) {
        host.dialogs.clear();
        host.questions.clear();
        handler.handle_web_message(std::string(R"({"op":"language","code":")") + c.code + "\"}");
        // The cancelled dialog is enough, because the texts are part of the dialog request itself.
        handler.handle_web_message(R"({"op":"open","ext":"jsn"})");
        ASSERT_EQ(host.dialogs.size(), 1u) << c.code;
        EXPECT_EQ(host.dialogs[0].missing_file_text, c.missing) << c.code;
        EXPECT_EQ(host.dialogs[0].not_a_file_text, host_texts(normalise_language(c.code)).not_a_file) << c.code;
        // FakeHost keeps discard false, so the user stays and the loop goes on. That lets one
        // handler serve all the cases.
        EXPECT_TRUE(handler(FrameEvent{FrameEvent::Kind::CloseRequested, {}})) << c.code;
        EXPECT_EQ(host.questions, std::vector<std::string>{c.question}) << c.code;
    }
}

// Takes codes that are already normalised. The {name} mark must occur in both file notices, since
// the file's name is put there.
TEST(HostTexts, EveryLanguageHasEveryTextAndNamesTheFile) {
    for (const char* code : {"ko", "en", "zh", "vi"}) {
        const HostTexts& texts = host_texts(code);
        for (const std::string* text : {&texts.missing_file, &texts.not_a_file, &texts.discard_question,
                                        &texts.discard_detail, &texts.discard, &texts.keep}) {
            EXPECT_FALSE(text->empty()) << code;
        }
        EXPECT_NE(texts.missing_file.find("{name}"), std::string::npos) << code;
        EXPECT_NE(texts.not_a_file.find("{name}"), std::string::npos) << code;
        if (std::string(code) != "ko") {
            // Shows that a language has its own text instead of falling back to the Korean one.
            EXPECT_NE(texts.discard_question, host_texts("ko").discard_question) << code;
        }
    }
}

TEST_F(RequestHandlerTest, TheStartingLanguageIsThePagesUntilThePageChangesIt) {
    // A second handler on the fixture's channels, given its language at construction; no language
    // message is sent, so the notice can come from nowhere else.
    RequestHandler english{host, jobs, replies, data.path(), "en"};
    english.handle_web_message(R"({"op":"open","ext":"jsn"})");
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_EQ(host.dialogs[0].missing_file_text, "“{name}” was not found.");
}

TEST_F(RequestHandlerTest, ACloseAsksOnlyWhileThePageHasUnsavedChangesAndNoSaveRuns) {
    // Nothing unsaved: the window closes without a question.
    EXPECT_FALSE(handler(FrameEvent{FrameEvent::Kind::CloseRequested, {}}));
    EXPECT_TRUE(host.questions.empty());

    // Unsaved: kept when the user keeps the changes, closed when they are discarded.
    host.unsaved = true;
    host.discard = false;
    EXPECT_TRUE(handler(FrameEvent{FrameEvent::Kind::CloseRequested, {}}));
    host.discard = true;
    EXPECT_FALSE(handler(FrameEvent{FrameEvent::Kind::CloseRequested, {}}));
    // Both closes asked; the answer to the first was not remembered for the second.
    EXPECT_EQ(host.questions.size(), 2u);

    // While a save runs the window closes at once; the save's reply ends that.
    host.questions.clear();
    host.discard = false;
    // The chosen path turns the save into a job. No worker takes it, so for the handler the save
    // runs until the test sends a reply.
    host.answers.push_back(FileDialogResult::chosen("/out/Labels.jsn"));
    handler.handle_web_message(R"({"op":"save","ext":"jsn"})");
    // Closing goes through although changes are unsaved and discard is false, because the question
    // is skipped while the save runs.
    EXPECT_FALSE(handler(FrameEvent{FrameEvent::Kind::CloseRequested, {}}));
    EXPECT_TRUE(host.questions.empty());
    replies.send(R"({"data":{"path":"/out/Labels.jsn"}})");
    // The reply has to be posted, not just sent: handling it here is what tells the handler that
    // the save is over, so the next close asks again.
    handler.post_waiting_replies();
    EXPECT_TRUE(handler(FrameEvent{FrameEvent::Kind::CloseRequested, {}}));
    EXPECT_EQ(host.questions.size(), 1u);

    // An open that runs holds nothing open either way: its table is not the changed one yet.
    host.questions.clear();
    // This job stays unanswered too, but an open does not suppress the question as a save does.
    handler.handle_web_message(R"({"op":"open","ext":"jsn","droppedPaths":["/in/Labels.jsn"]})");
    EXPECT_TRUE(handler(FrameEvent{FrameEvent::Kind::CloseRequested, {}}));
    EXPECT_EQ(host.questions.size(), 1u);
}

// Six messages give five dialogs, since the dropped open shows none but still sets the folder. The
// first open is cancelled and leaves the folder empty, and a chosen path counts as soon as its job
// is sent, before any reply.
TEST_F(RequestHandlerTest, ChoosersStartInTheFolderOfTheFileLastOpenedOrSaved) {
    handler.handle_web_message(R"({"op":"open","ext":"jsn"})");
    handler.handle_web_message(R"({"op":"open","ext":"jsn","droppedPaths":["/in/dropped/Labels.jsn"]})");
    host.answers.push_back(FileDialogResult::chosen("/out/chosen/book.xlsx"));
    handler.handle_web_message(R"({"op":"save","ext":"xlsx","name":"Kestrel_Label_20_Word.xlsx"})");
    host.answers.push_back(FileDialogResult::cancelled());
    handler.handle_web_message(R"({"op":"open","ext":"xlsm"})");
    host.answers.push_back(FileDialogResult::chosen("/root-file.jsn"));
    handler.handle_web_message(R"({"op":"save","ext":"jsn"})");
    handler.handle_web_message(R"({"op":"save","ext":"jsn"})");
    ASSERT_EQ(host.dialogs.size(), 5u);
    EXPECT_EQ(host.dialogs[0].initial_folder, "");  // the first time: the window's own choice
    EXPECT_EQ(host.dialogs[1].initial_folder, "/in/dropped");
    EXPECT_EQ(host.dialogs[1].proposed_name, "Kestrel_Label_20_Word.xlsx");
    EXPECT_EQ(host.dialogs[2].initial_folder, "/out/chosen");
    EXPECT_EQ(host.dialogs[3].initial_folder, "/out/chosen");  // a cancelled chooser changes nothing
    // "/root-file.jsn" lies directly under the root, so its folder is "/" and not an empty text,
    // which would mean that no folder is known.
    EXPECT_EQ(host.dialogs[4].initial_folder, "/");
}

}  // namespace
}  // namespace kestrel
