#include "generator-window/request_handler.h"

#include "generator-window/language_store.h"
#include "json/members.h"

namespace kestrel {

namespace {

std::string folder_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

RequestHandler::RequestHandler(RequestHost& host, JobChannel& jobs, ReplyChannel& replies,
                               std::filesystem::path language_folder, std::string language)
    : host_(host),
      jobs_(jobs),
      replies_(replies),
      language_folder_(std::move(language_folder)),
      language_(normalise_language(language)) {}

bool RequestHandler::allows_close() {
    // A save that is being written finishes after the window has gone, and its table is then
    // saved: nothing to ask.
    for (RequestOp op : pending_) {
        if (op == RequestOp::Save) return true;
    }
    if (!host_.page_has_unsaved_changes()) return true;
    return host_.confirm_discard(host_texts(language_));
}

bool RequestHandler::operator()(const FrameEvent& event) {
    switch (event.kind) {
        case FrameEvent::Kind::CloseRequested:
            return !allows_close();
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
        const std::string code(text_member(request->message, "code", "ko"));
        language_ = normalise_language(code);
        store_language_in(language_folder_, code);
        return;
    }

    if (request->op == RequestOp::Check) {
        // Nothing is written, so there is no path to ask for: straight to the worker, behind
        // whatever it still has to do.
        if (jobs_.send(HostJob{RequestOp::Check, std::string(), std::move(request->message)}))
            pending_.push_back(RequestOp::Check);
        return;
    }

    std::string path;
    if (std::optional<std::string> dropped = dropped_path(*request)) {
        path = std::move(*dropped);
    } else {
        std::optional<FileDialogRequest> dialog = dialog_for(*request);
        if (!dialog) return;
        const HostTexts& texts = host_texts(language_);
        dialog->initial_folder = last_folder_;
        dialog->missing_file_text = texts.missing_file;
        dialog->not_a_file_text = texts.not_a_file;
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
    if (std::string folder = folder_of(path); !folder.empty()) last_folder_ = std::move(folder);
    // A worker that is gone takes no jobs; the request then ends without a reply.
    const RequestOp op = request->op;
    if (jobs_.send(HostJob{op, std::move(path), std::move(request->message)})) pending_.push_back(op);
}

void RequestHandler::post_waiting_replies() {
    while (std::optional<std::string> reply = replies_.try_receive()) {
        // Jobs are answered one by one in the order they were sent.
        if (!pending_.empty()) pending_.pop_front();
        host_.post_json(*reply);
    }
}

}  // namespace kestrel
