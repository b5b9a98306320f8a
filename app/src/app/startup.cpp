#include "startup.h"

#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "app_page.h"
#include "command_line.h"
#include "desktop-window/files.h"
#include "desktop-window/lib.h"
#include "generator-window/generator_worker.h"
#include "generator-window/language_store.h"
#include "generator-window/request_handler.h"
#include "icon_images.h"
#include "handlers/open_and_save.h"

namespace kestrel::app {

namespace {

// The handler's view of the real window: replies go to the page, dialogs are owned by the window.
class WindowRequestHost : public RequestHost {
public:
    explicit WindowRequestHost(DesktopWindow& window) : window_(window) {}

    // Replies are written by the handler itself.
    void post_json(std::string_view json) override { (void)window_.post_written_json(json); }

    FileDialogResult show_file_dialog(const FileDialogRequest& request) override {
        FileDialogRequest owned = request;
        owned.owner = window_.main_window();
        FileDialogResult result = kestrel::show_file_dialog(owned);
        // The dialog's own loop has used up the wake-ups of messages that arrived meanwhile; wake
        // the window's loop once more so it delivers them now rather than at the next unrelated
        // event.
        window_.waker()();
        return result;
    }

    bool page_has_unsaved_changes() override { return window_.page_has_unsaved_changes(); }

    bool confirm_discard(const HostTexts& texts) override {
        const bool discard = kestrel::confirm_discard(
            {window_.main_window(), texts.discard_question, texts.discard_detail, texts.discard, texts.keep});
        window_.waker()();
        return discard;
    }

private:
    DesktopWindow& window_;
};

WindowConfig window_config() {
    WindowConfig config;
    config.application_id = kApplicationId;
    config.title = kWindowTitle;
    config.client_width = 970;
    config.client_height = 650;
    config.min_client_width = 550;
    config.min_client_height = 350;
    config.icon_images = icon_images(icon_file());
    // The page's own background, shown until it paints.
    config.background = "#ffffff";
    return config;
}

int report(const Error& error) {
    std::cerr << "Error: " << error.text << std::endl;
    return 1;
}

}  // namespace

int run_application(const std::vector<std::string>& arguments) {
    std::string language = read_language(kApplicationId, "ko");
    CommandLineError wrong;
    std::optional<CommandLine> line = parse_command_line(arguments, language, wrong);
    if (!line) {
        std::cerr << wrong.text << std::endl;
        // Started from a file manager there is no terminal to read it in.
        (void)show_start_notice({kWindowTitle, wrong.notice});
        return 2;
    }
    const PagePieces pieces = page_pieces();
    std::string page = begin_page(pieces, icon_address(icon_file()));
    page = finish_page(std::move(page), pieces, language);

    WindowConfig config = window_config();
    config.open_path = line->open_path;
    config.before_open_script = direction_script(line->open_path);
    Result<DesktopWindow> created = DesktopWindow::create(config, page);
    if (!created) return report(created.error());
    DesktopWindow& window = created.value();
    page.clear();
    page.shrink_to_fit();

    JobChannel jobs;
    ReplyChannel replies;
    std::unique_ptr<Generator> generator = make_label_generator();
    // The worker's own copy of the waker: it may still wake after the window has gone.
    std::jthread worker = start_generator_worker(*generator, jobs, replies, window.waker());

    WindowRequestHost host(window);
    RequestHandler handler(host, jobs, replies, application_data_folder(kApplicationId), language);
    // Returns once the window is closed and released, even while a save is still running.
    Status ran = window.run([&handler](const FrameEvent& event) { return handler(event); });

    // The worker finishes the job it holds (so no save is cut short), finds the channel closed
    // and ends; its last reply is never posted.
    jobs.close();
    worker.join();
    if (!ran) return report(ran.error());
    return 0;
}

}  // namespace kestrel::app
