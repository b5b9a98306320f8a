#include "generator-window/request_handler.h"

#include "generator-window/language_store.h"

namespace kestrel {

RequestHandler::RequestHandler(RequestHost& host, JobChannel& jobs, ReplyChannel& replies,
                               std::filesystem::path language_folder)
    : host_(host), jobs_(jobs), replies_(replies), language_folder_(std::move(language_folder)) {}

bool RequestHandler::operator()(const FrameEvent& event) {
    switch (event.kind) {
    case FrameEvent::Kind::CloseRequested:
        return false;
    case FrameEvent::Kind::WebMessage:
        handle_web_message(event.message);
        return true;
    case FrameEvent::Kind::Tick:
        post_waiting_replies();
        return true;
    }
    return true;
}

void RequestHandler::handle_web_message(std::string_view text) {
    std::optional<HostRequest> request = parse_host_request(text);
    if (!request) return;
    if (request->op == RequestOp::Language) {
        store_language_in(language_folder_, text_member(request->message, "code", "ko"));
        return;
    }

    std::string path;
    if (std::optional<std::string> dropped = dropped_path(*request)) {
        path = std::move(*dropped);
    } else {
        std::optional<FileDialogRequest> dialog = dialog_for(*request);
        if (!dialog) return;
        FileDialogResult chosen = host_.show_file_dialog(*dialog);
        switch (chosen.outcome) {
        case FileDialogResult::Outcome::Cancelled:
            host_.post_json(kCancelledReply);
            return;
        case FileDialogResult::Outcome::Failed:
            host_.post_json(error_reply(chosen.error_text));
            return;
        case FileDialogResult::Outcome::Chosen:
            path = std::move(chosen.path);
            break;
        }
    }
    // A worker that is gone takes no jobs; the request then ends without a reply.
    (void)jobs_.send(HostJob{request->op, std::move(path), std::move(request->message)});
}

void RequestHandler::post_waiting_replies() {
    while (std::optional<std::string> reply = replies_.try_receive()) host_.post_json(*reply);
}

}  // namespace kestrel
