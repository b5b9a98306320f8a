#include "generator-window/request_handler.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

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
        if (answers.empty()) return FileDialogResult::cancelled();
        FileDialogResult answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::vector<std::string> posted;
    std::vector<FileDialogRequest> dialogs;
    std::deque<FileDialogResult> answers;
};

class RequestHandlerTest : public ::testing::Test {
protected:
    // Every job the handler sent, taken from the job channel.
    std::vector<HostJob> sent_jobs() {
        std::vector<HostJob> result;
        while (auto job = jobs.try_receive()) result.push_back(std::move(*job));
        return result;
    }

    TempFolder data;
    FakeHost host;
    JobChannel jobs;
    ReplyChannel replies;
    RequestHandler handler{host, jobs, replies, data.path()};
};

TEST_F(RequestHandlerTest, DroppedOpenTakesTheFirstPathWithoutADialog) {
    handler.handle_web_message(R"({"op":"open","ext":"jsn","droppedPaths":["/a/Labels.jsn","/b/x.jsn"]})");
    EXPECT_TRUE(host.dialogs.empty());
    EXPECT_TRUE(host.posted.empty());
    auto sent = sent_jobs();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].op, RequestOp::Open);
    EXPECT_EQ(sent[0].path, "/a/Labels.jsn");
    EXPECT_EQ(sent[0].request["ext"], "jsn");
}

TEST_F(RequestHandlerTest, ShowsTheDialogWhenThereIsNoUsableDroppedPath) {
    const char* messages[] = {
        R"({"op":"save","ext":"jsn","droppedPaths":["/a/Labels.jsn"]})",  // a save always asks
        R"({"op":"open","ext":"jsn","droppedPaths":[]})",
        R"({"op":"open","ext":"jsn","droppedPaths":[7,"/a/Labels.jsn"]})",
        R"({"op":"open","ext":"jsn","droppedPaths":"/a/Labels.jsn"})",
        R"({"op":"open","ext":"jsn"})",
    };
    for (const char* message : messages) {
        host.dialogs.clear();
        host.answers.push_back(FileDialogResult::chosen("/chosen/file.jsn"));
        handler.handle_web_message(message);
        ASSERT_EQ(host.dialogs.size(), 1u) << message;
        auto sent = sent_jobs();
        ASSERT_EQ(sent.size(), 1u) << message;
        EXPECT_EQ(sent[0].path, "/chosen/file.jsn");
    }
}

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
    handler.handle_web_message(R"({"op":"save","ext":"jsn","title":1,"name":null})");
    ASSERT_EQ(host.dialogs.size(), 2u);
    EXPECT_EQ(host.dialogs[0].title, "저장");
    EXPECT_EQ(host.dialogs[0].proposed_name, "Labels.jsn");
    EXPECT_EQ(host.dialogs[1].title, "");
    EXPECT_EQ(host.dialogs[1].proposed_name, "");
}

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
    EXPECT_FALSE(std::filesystem::exists(data / "language.txt"));
}

TEST_F(RequestHandlerTest, CancelledDialogRepliesExactlyCancelled) {
    host.answers.push_back(FileDialogResult::cancelled());
    handler.handle_web_message(R"({"op":"open","ext":"xlsm"})");
    ASSERT_EQ(host.posted.size(), 1u);
    EXPECT_EQ(host.posted[0], R"({"cancelled":true})");
    EXPECT_EQ(host.posted[0].size(), 18u);
    EXPECT_TRUE(sent_jobs().empty());
}

TEST_F(RequestHandlerTest, FailedDialogRepliesItsErrorText) {
    host.answers.push_back(FileDialogResult::failed("No display \"here\" (gtk-error-quark 1)"));
    handler.handle_web_message(R"({"op":"save","ext":"jsn"})");
    ASSERT_EQ(host.posted.size(), 1u);
    EXPECT_EQ(host.posted[0], R"j({"error":"No display \"here\" (gtk-error-quark 1)"})j");
    EXPECT_TRUE(sent_jobs().empty());
}

TEST_F(RequestHandlerTest, LanguageMessagesStoreTheNormalisedCodeSilently) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"op":"language","code":"en-GB"})", "en"},
        {R"({"op":"language"})", "ko"},
        {R"({"op":"language","code":"ZH_cn"})", "zh"},
        {R"({"op":"language","code":["vi"]})", "ko"},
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
    EXPECT_EQ(host.posted.size(), 2u);
}

TEST_F(RequestHandlerTest, JobsAreDroppedOnceTheWorkerIsGone) {
    jobs.close();
    handler.handle_web_message(R"({"op":"open","droppedPaths":["/a.jsn"]})");
    EXPECT_TRUE(host.posted.empty());
}

}  // namespace
}  // namespace kestrel
