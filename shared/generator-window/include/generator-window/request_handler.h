#pragma once
// The host side of the page's requests: the frame event handler that the window's loop calls
// with every event. It runs on the UI thread only.

#include <filesystem>
#include <string>
#include <string_view>

#include "desktop-window/files.h"
#include "desktop-window/lib.h"
#include "generator-window/generator_worker.h"

namespace kestrel {

// The two services of the window that requests need, so the handler can be driven without one.
class RequestHost {
public:
    virtual ~RequestHost() = default;
    // Failures are ignored: the page cannot be told that it could not be told.
    virtual void post_json(std::string_view json) = 0;
    // A modal dialog owned by the main window.
    virtual FileDialogResult show_file_dialog(const FileDialogRequest& request) = 0;
};

class RequestHandler {
public:
    // language_folder holds language.txt. jobs and replies must outlive the handler.
    RequestHandler(RequestHost& host, JobChannel& jobs, ReplyChannel& replies,
                   std::filesystem::path language_folder);

    // CloseRequested ends the loop; WebMessage handles one request; Tick posts waiting replies.
    bool operator()(const FrameEvent& event);

    // A malformed message, an unknown op or an unknown `ext` is dropped without a reply.
    void handle_web_message(std::string_view text);
    void post_waiting_replies();

private:
    RequestHost& host_;
    JobChannel& jobs_;
    ReplyChannel& replies_;
    std::filesystem::path language_folder_;
};

}  // namespace kestrel
