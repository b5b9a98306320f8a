#pragma once
// The host side of the page's requests: the frame event handler that the window's loop calls
// with every event. It runs on the UI thread only.

#include <deque>
#include <filesystem>
#include <string>
#include <string_view>

#include "desktop-window/files.h"
#include "desktop-window/lib.h"
#include "generator-window/generator_worker.h"
#include "generator-window/host_texts.h"

namespace kestrel {

// The two services of the window that requests need, so the handler can be driven without one.
class RequestHost {
public:
    virtual ~RequestHost() = default;
    // Failures are ignored: the page cannot be told that it could not be told.
    virtual void post_json(std::string_view json) = 0;
    // A modal dialog owned by the main window.
    virtual FileDialogResult show_file_dialog(const FileDialogRequest& request) = 0;
    // Whether the page marks its table as changed since it was opened or last saved.
    virtual bool page_has_unsaved_changes() { return false; }
    // Asks whether the unsaved changes may go; true to close the window all the same.
    virtual bool confirm_discard(const HostTexts& /*texts*/) { return true; }
};

class RequestHandler {
public:
    // language_folder holds language.txt; language is the page's language at start. jobs and
    // replies must outlive the handler.
    RequestHandler(RequestHost& host, JobChannel& jobs, ReplyChannel& replies, std::filesystem::path language_folder,
                   std::string language = "ko");

    // CloseRequested ends the loop, unless the page has unsaved changes and the user keeps them
    // (a close while a save runs ends it at once); WebMessage handles one request; Tick posts
    // waiting replies.
    bool operator()(const FrameEvent& event);

    // The choosers start in the folder of the file last opened or saved in this run; empty
    // before the first.
    const std::string& last_folder() const { return last_folder_; }

    // A malformed message, an unknown op or an unknown `ext` is dropped without a reply.
    void handle_web_message(std::string_view text);
    void post_waiting_replies();

private:
    RequestHost& host_;
    JobChannel& jobs_;
    ReplyChannel& replies_;
    std::filesystem::path language_folder_;
    std::string language_;
    std::string last_folder_;
    // The ops of the jobs sent whose replies have not come back yet, oldest first.
    std::deque<RequestOp> pending_;

    bool allows_close();
};

}  // namespace kestrel
