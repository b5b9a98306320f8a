// The file choosers, shown from inside the loop's handler as the application does, and used
// through the keyboard (XTEST) the way a user would: typed names, Enter, Escape, the question
// before replacing a file.

#include <cmath>
#include <csignal>

#include "desktop-window/files.h"
#include "live_support.h"

namespace kestrel::live {
namespace {

template <class T>
T* mapped_toplevel() {
    T* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        GtkWidget* widget = GTK_WIDGET(item->data);
        if (gtk_widget_get_mapped(widget) && G_TYPE_CHECK_INSTANCE_TYPE(widget, T::type())) {
            found = reinterpret_cast<T*>(widget);
        }
    }
    g_list_free(windows);
    return found;
}

struct ChooserDialog {
    static GType type() { return GTK_TYPE_FILE_CHOOSER_DIALOG; }
};
struct QuestionDialog {
    static GType type() { return GTK_TYPE_MESSAGE_DIALOG; }
};

GtkWidget* chooser() { return reinterpret_cast<GtkWidget*>(mapped_toplevel<ChooserDialog>()); }
GtkWidget* question() { return reinterpret_cast<GtkWidget*>(mapped_toplevel<QuestionDialog>()); }

// Gives the dialog the keyboard, as clicking into it would.
void focus(GtkWidget* dialog) {
    gtk_window_present_with_time(GTK_WINDOW(dialog), GDK_CURRENT_TIME);
    const GdkRectangle area = screen_rectangle(dialog);
    move_pointer(area.x + area.width / 2, area.y + 10);
}

// A step that waits for a dialog, gives it the keyboard and lets it settle for a few polls.
std::function<bool()> wait_for(GtkWidget* (*find)(), GtkWidget** seen = nullptr) {
    auto polls = std::make_shared<int>(0);
    return [=] {
        GtkWidget* dialog = find();
        if (!dialog) return false;
        if (seen) *seen = dialog;
        if ((*polls)++ == 0) focus(dialog);
        return *polls > 5;
    };
}

// A step that types one character per poll.
std::function<bool()> typing(std::string text) {
    auto next = std::make_shared<std::size_t>(0);
    return [=] {
        if (*next < text.size()) type_char(text[(*next)++]);
        return *next >= text.size();
    };
}

std::function<bool()> press(std::function<void()> keys) {
    return [=] {
        keys();
        return true;
    };
}

// Return until the chooser has taken the name: the first one may only accept the name
// completion's proposal.
std::function<bool()> enter_until_chosen() {
    auto polls = std::make_shared<int>(0);
    return [=] {
        if (!chooser()) return true;
        if ((*polls)++ % 10 == 0) plain_key(XK_Return);
        return false;
    };
}

std::function<bool()> until_gone(GtkWidget* (*find)()) {
    return [=] { return find() == nullptr; };
}

// Runs a window whose page says "ready"; on it, shows the dialog and keeps the result.
struct DialogRun {
    fs::path data = fresh_folder("dialog");
    std::optional<FileDialogResult> result;
    std::vector<std::function<bool()>> steps;
    std::function<void(DesktopWindow&)> during;  // run by a step while the dialog is open

    void show(FileDialogRequest request) {
        Result<DesktopWindow> created =
            DesktopWindow::create(config_for(data), page("host.postMessage({ op: 'ready' });"));
        ASSERT_TRUE(created.ok()) << created.error().text;
        DesktopWindow window = std::move(created).value();
        Session session{window, steps, {}};
        session.on_message = [&](const Json&) {
            request.owner = window.main_window();
            result = show_file_dialog(request);
            gtk_window_close(GTK_WINDOW(window.main_window().native));
        };
        ASSERT_TRUE(session.run().ok());
        ASSERT_FALSE(session.timed_out) << "stopped at step " << session.step;
        ASSERT_TRUE(result.has_value());
    }
    ~DialogRun() { fs::remove_all(data); }
};

FileDialogRequest excel_save() {
    FileDialogRequest request;
    request.kind = DialogKind::Save;
    request.title = "Save the workbook";
    request.filters = {{"Excel (*.xlsx)", "*.xlsx"}};
    request.proposed_name = "Kestrel_Label_20_Word.xlsx";
    return request;
}

void ctrl(KeySym symbol) { ctrl_key(symbol); }

TEST(LiveDialog, SaveShowsTitleFilterAndNameAndAddsTheDefaultExtension) {
    DialogRun run;
    GtkWidget* dialog = nullptr;
    std::string title, name, filter;
    std::vector<std::string> matched;
    run.steps = {
        wait_for(chooser, &dialog),
        [&] {
            title = gtk_window_get_title(GTK_WINDOW(dialog));
            gchar* current = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
            name = current ? current : "";
            g_free(current);
            GtkFileFilter* shown = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(dialog));
            filter = shown ? gtk_file_filter_get_name(shown) : "";
            for (const char* file : {"a.xlsx", "B.XLSX", "c.XlSx", "d.xlsm", "e.xlsx.bak"}) {
                GtkFileFilterInfo info{};
                info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
                info.display_name = file;
                if (shown && gtk_file_filter_filter(shown, &info)) matched.push_back(file);
            }
            return true;
        },
        press([] { ctrl(XK_a); }),
        typing((run.data / "labels").string()),
        enter_until_chosen(),
    };
    run.show(excel_save());
    EXPECT_EQ(title, "Save the workbook");
    EXPECT_EQ(name, "Kestrel_Label_20_Word.xlsx");
    EXPECT_EQ(filter, "Excel (*.xlsx)");
    EXPECT_EQ(matched, (std::vector<std::string>{"a.xlsx", "B.XLSX", "c.XlSx"}));
    EXPECT_EQ(run.result->outcome, FileDialogResult::Outcome::Chosen);
    EXPECT_EQ(run.result->path, (run.data / "labels.xlsx").string());
}

TEST(LiveDialog, SaveAsksBeforeReplacingTheFinalNameAndRefusingGoesBackToTheChooser) {
    DialogRun run;
    std::ofstream(run.data / "existing.xlsx") << "old";
    std::string asked;
    std::string name_after_refusal;
    GtkWidget* dialog = nullptr;
    run.steps = {
        // The name is put in without typing: typed, the chooser's completion would propose
        // existing.xlsx itself, and the default extension would not be the one that meets the
        // existing file.
        wait_for(chooser, &dialog),
        [&] {
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), run.data.c_str());
            gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), "existing");
            return true;
        },
        press([] { plain_key(XK_Return); }),
        wait_for(question, &dialog),
        [&] {
            gchar* text = nullptr;
            g_object_get(dialog, "text", &text, nullptr);
            asked = text ? text : "";
            g_free(text);
            return true;
        },
        press([] { plain_key(XK_Return); }),  // the default answer keeps the file
        until_gone(question),
        wait_for(chooser, &dialog),
        [&] {
            gchar* current = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
            name_after_refusal = current ? current : "";
            g_free(current);
            return true;
        },
        press([] { plain_key(XK_Return); }),
        wait_for(question),
        [&] {
            key(XK_Alt_L, true);
            plain_key(XK_r);
            key(XK_Alt_L, false);
            return true;
        },
    };
    run.show(excel_save());
    EXPECT_NE(asked.find("existing.xlsx"), std::string::npos) << asked;
    EXPECT_EQ(name_after_refusal, "existing.xlsx");
    EXPECT_EQ(run.result->outcome, FileDialogResult::Outcome::Chosen);
    EXPECT_EQ(run.result->path, (run.data / "existing.xlsx").string());
}

TEST(LiveDialog, OpenTakesOnlyAnExistingFileAndRefusesASecondDialog) {
    DialogRun run;
    std::ofstream(run.data / "labels.jsn") << "{}";
    std::optional<FileDialogResult> second;
    FileDialogRequest request;
    request.kind = DialogKind::Open;
    request.title = "Open the label file";
    request.filters = {{"JSN (*.jsn)", "*.jsn"}};
    GtkWidget* dialog = nullptr;
    run.steps = {
        wait_for(chooser, &dialog),
        [&] {
            FileDialogRequest again = request;
            again.owner = {gtk_window_get_transient_for(GTK_WINDOW(dialog))};
            second = show_file_dialog(again);
            return true;
        },
        // A "/" typed into the chooser opens its location entry with the "/" in it.
        typing((run.data / "missing.jsn").string()),
        press([] { plain_key(XK_Return); }),
        // Still the same chooser, its location entry still focused: the name is replaced and
        // the existing file chosen.
        press([] { ctrl(XK_a); }),
        typing((run.data / "labels.jsn").string()),
        enter_until_chosen(),
    };
    run.show(request);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->outcome, FileDialogResult::Outcome::Failed);
    EXPECT_EQ(second->error_text, "a file dialog is already open");
    EXPECT_EQ(run.result->outcome, FileDialogResult::Outcome::Chosen);
    EXPECT_EQ(run.result->path, (run.data / "labels.jsn").string());
}

// Both choosers start in the folder they are given (the host's last one); without one, in the
// documents folder or home rather than GTK's "Recent" view. The save chooser proposes its name
// there.
TEST(LiveDialog, ChoosersStartInTheFolderGivenElseInDocumentsOrHome) {
    const fs::path given = fresh_folder("given folder");
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    const std::string fallback = documents && g_file_test(documents, G_FILE_TEST_IS_DIR) ? documents : g_get_home_dir();
    struct Case {
        DialogKind kind;
        std::string initial;
        std::string expected;
    };
    for (const Case& c : {Case{DialogKind::Open, given.string(), given.string()},
                          Case{DialogKind::Save, given.string(), given.string()}, Case{DialogKind::Open, "", fallback},
                          Case{DialogKind::Save, (given / "gone").string(), fallback}}) {
        DialogRun run;
        GtkWidget* dialog = nullptr;
        std::string folder, name;
        run.steps = {
            wait_for(chooser, &dialog),
            [&] {
                gchar* current = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
                folder = current ? current : "";
                g_free(current);
                if (c.kind == DialogKind::Save) {
                    gchar* proposed = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
                    name = proposed ? proposed : "";
                    g_free(proposed);
                }
                return true;
            },
            press([] { plain_key(XK_Escape); }),
        };
        FileDialogRequest request = excel_save();
        request.kind = c.kind;
        request.initial_folder = c.initial;
        run.show(request);
        EXPECT_EQ(folder, c.expected) << c.initial;
        if (c.kind == DialogKind::Save) {
            EXPECT_EQ(name, "Kestrel_Label_20_Word.xlsx");
        }
    }
}

// GTK's chooser takes any existing name, a device too; only a regular file is chosen: anything else
// gets a notice naming it (in the caller's words), and the chooser comes back.
TEST(LiveDialog, OpenRefusesADeviceWithANoticeAndShowsTheChooserAgain) {
    DialogRun run;
    std::ofstream(run.data / "labels.jsn") << "{}";
    FileDialogRequest request;
    request.kind = DialogKind::Open;
    request.filters = {{"JSN (*.jsn)", "*.jsn"}};
    request.missing_file_text = "missing: {name}";
    request.not_a_file_text = "not a file: {name}";
    std::string notice, detail;
    GtkWidget* dialog = nullptr;
    run.steps = {
        wait_for(chooser, &dialog),
        press([] { ctrl(XK_l); }),
        press([] { ctrl(XK_a); }),
        typing("/dev/null"),
        // Return until the chooser lets the name go: the first one may only take the completion.
        [polls = std::make_shared<int>(0)] {
            if (question()) return true;
            if ((*polls)++ % 10 == 0) plain_key(XK_Return);
            return false;
        },
        wait_for(question, &dialog),
        [&] {
            gchar* text = nullptr;
            gchar* secondary = nullptr;
            g_object_get(dialog, "text", &text, "secondary-text", &secondary, nullptr);
            notice = text ? text : "";
            detail = secondary ? secondary : "";
            g_free(text);
            g_free(secondary);
            return true;
        },
        press([] { plain_key(XK_Return); }),
        until_gone(question),
        wait_for(chooser, &dialog),
        press([] { ctrl(XK_l); }),
        press([] { ctrl(XK_a); }),
        typing((run.data / "labels.jsn").string()),
        enter_until_chosen(),
    };
    run.show(request);
    EXPECT_EQ(notice, "not a file: null");
    EXPECT_EQ(detail, "/dev/null");
    EXPECT_EQ(run.result->outcome, FileDialogResult::Outcome::Chosen);
    EXPECT_EQ(run.result->path, (run.data / "labels.jsn").string());
}

TEST(LiveDialog, EscapeCancelsEitherChooser) {
    for (const DialogKind kind : {DialogKind::Open, DialogKind::Save}) {
        DialogRun run;
        run.steps = {wait_for(chooser), press([] { plain_key(XK_Escape); })};
        FileDialogRequest request = excel_save();
        request.kind = kind;
        run.show(request);
        EXPECT_EQ(run.result->outcome, FileDialogResult::Outcome::Cancelled);
        EXPECT_TRUE(run.result->path.empty());
        EXPECT_TRUE(run.result->error_text.empty());
    }
}

// While a chooser is open the handler waits in it, and the chooser's own loop takes the wake-ups
// of whatever arrives meanwhile. A message that came then is delivered once the chooser has
// closed. (The window manager's close
// request for the main window is dropped by GTK while the modal chooser holds the grab, as the
// owner of a modal dialog ignores it on other systems too.)
TEST(LiveDialog, AMessageThatCameWhileAChooserWasOpenIsDeliveredOnceItCloses) {
    const fs::path data = fresh_folder("dialog-message");
    Result<DesktopWindow> created = DesktopWindow::create(
        config_for(data), page("host.addEventListener('message', () => host.postMessage({ op: 'during' }));"
                               "host.postMessage({ op: 'ready' });"));
    ASSERT_TRUE(created.ok()) << created.error().text;
    DesktopWindow window = std::move(created).value();
    std::optional<FileDialogResult> result;
    bool chooser_closed = false;
    bool delivered_after = false;
    Session session{window, {}, {}};
    session.on_message = [&](const Json& message) {
        const std::string op = message.value("op", "");
        if (op == "ready") {
            FileDialogRequest request;
            request.owner = window.main_window();
            request.kind = DialogKind::Open;
            result = show_file_dialog(request);
            chooser_closed = true;
        } else if (op == "during") {
            delivered_after = chooser_closed;
            gtk_window_close(GTK_WINDOW(window.main_window().native));
        }
    };
    auto polls = std::make_shared<int>(0);
    session.steps = {
        wait_for(chooser),
        [&] {
            EXPECT_TRUE(window.post_json("{}").ok());
            return true;
        },
        // The page's answer arrives within these polls, inside the chooser's loop.
        [=] { return ++*polls > 25; },
        // The last step: from here on only the loop itself can pick the message up.
        press([] { plain_key(XK_Escape); }),
    };
    ASSERT_TRUE(session.run().ok());
    ASSERT_FALSE(session.timed_out) << "stopped at step " << session.step;
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->outcome, FileDialogResult::Outcome::Cancelled);
    EXPECT_TRUE(delivered_after);
    fs::remove_all(data);
}

DiscardQuestion discard_question(DesktopWindow& window) {
    return {window.main_window(), "Discard the changes?", "They were not saved.", "Discard", "Keep"};
}

// The page marks unsaved changes with a "*" before its title; the window shows the page's title,
// and closing it then asks first, with keep as the answer of Return and Escape.
TEST(LiveDialog, AStarredPageTitleShowsInTheWindowAndAClosingWindowAsksBeforeDiscarding) {
    const fs::path data = fresh_folder("discard");
    Result<DesktopWindow> created = DesktopWindow::create(
        config_for(data), page("host.addEventListener('message', (event) => { document.title = event.data.title; });"
                               "host.postMessage({ op: 'ready' });"));
    ASSERT_TRUE(created.ok()) << created.error().text;
    DesktopWindow window = std::move(created).value();
    GtkWindow* main = GTK_WINDOW(window.main_window().native);
    std::vector<std::string> titles;
    std::vector<std::string> asked;
    std::vector<std::string> buttons;
    int closes = 0;
    Session session{window, {}, {}};
    session.keeps_open = [&] {
        ++closes;
        if (!window.page_has_unsaved_changes()) return false;
        return !confirm_discard(discard_question(window));
    };
    auto title_is = [&](const char* title) {
        return [&, title] {
            if (std::string(gtk_window_get_title(main)) != title) return false;
            titles.emplace_back(title);
            return true;
        };
    };
    GtkWidget* dialog = nullptr;
    auto read_question = [&] {
        gchar* text = nullptr;
        g_object_get(dialog, "text", &text, nullptr);
        asked.emplace_back(text ? text : "");
        g_free(text);
        GtkWidget* keep = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        GtkWidget* discard = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        if (keep && discard) {
            buttons = {gtk_button_get_label(GTK_BUTTON(keep)), gtk_button_get_label(GTK_BUTTON(discard))};
        }
        return true;
    };
    auto close = [&] {
        send_wm_close(GTK_WIDGET(main));
        return true;
    };
    session.steps = {
        [&] { return session.received("ready"); },
        title_is("Desktop window test"),
        [&] { return window.post_json(R"({"title":"Plain"})").ok(); },
        title_is("Plain"),
        [&] { return window.post_json(R"({"title":"*Plain"})").ok(); },
        title_is("*Plain"),
        close,
        wait_for(question, &dialog),
        read_question,
        press([] { plain_key(XK_Return); }),
        until_gone(question),
        close,
        wait_for(question, &dialog),
        press([] { plain_key(XK_Escape); }),
        until_gone(question),
        [&] { return gtk_widget_get_mapped(GTK_WIDGET(main)) && closes == 2; },
        close,
        wait_for(question, &dialog),
        [&] {
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
            return true;
        },
    };
    ASSERT_TRUE(session.run().ok());
    ASSERT_FALSE(session.timed_out) << "stopped at step " << session.step;
    EXPECT_EQ(titles, (std::vector<std::string>{"Desktop window test", "Plain", "*Plain"}));
    EXPECT_EQ(asked, (std::vector<std::string>{"Discard the changes?"}));
    EXPECT_EQ(buttons, (std::vector<std::string>{"Keep", "Discard"}));
    EXPECT_EQ(closes, 3);
}

TEST(LiveDialog, WithoutAStarredTitleAWindowClosesAtOnce) {
    const fs::path data = fresh_folder("no-discard");
    Result<DesktopWindow> created =
        DesktopWindow::create(config_for(data), page("document.title = 'Plain'; host.postMessage({ op: 'ready' });"));
    ASSERT_TRUE(created.ok()) << created.error().text;
    DesktopWindow window = std::move(created).value();
    bool asked = false;
    Session session{window, {}, {}};
    session.keeps_open = [&] {
        asked = window.page_has_unsaved_changes();
        return false;
    };
    session.steps = {
        [&] { return session.received("ready"); },
        [&] {
            send_wm_close(GTK_WIDGET(window.main_window().native));
            return true;
        },
    };
    ASSERT_TRUE(session.run().ok());
    ASSERT_FALSE(session.timed_out) << "stopped at step " << session.step;
    EXPECT_FALSE(asked);
}

// The end of the session closes the window like its close button, at once: an open chooser is
// cancelled and unsaved changes hold nothing open. Afterwards, while the object lives, the
// signals are still taken (a save that runs after the loop would finish).
TEST(LiveDialog, TheSessionsSignalsCancelAnOpenChooserAndCloseTheWindow) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const fs::path data = fresh_folder("signal");
        Result<DesktopWindow> created = DesktopWindow::create(
            config_for(data), page("document.title = '*Changed'; host.postMessage({ op: 'ready' });"));
        ASSERT_TRUE(created.ok()) << created.error().text;
        DesktopWindow window = std::move(created).value();
        std::optional<FileDialogResult> result;
        bool unsaved_at_close = true;
        Session session{window, {}, {}};
        session.keeps_open = [&] {
            unsaved_at_close = window.page_has_unsaved_changes();
            return unsaved_at_close;
        };
        session.on_message = [&](const Json&) {
            FileDialogRequest request;
            request.owner = window.main_window();
            request.kind = DialogKind::Open;
            result = show_file_dialog(request);
        };
        session.steps = {
            wait_for(chooser),
            [=] {
                raise(signal);
                return true;
            },
        };
        ASSERT_TRUE(session.run().ok());
        ASSERT_FALSE(session.timed_out) << "stopped at step " << session.step << " for signal " << signal;
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->outcome, FileDialogResult::Outcome::Cancelled);
        EXPECT_FALSE(unsaved_at_close);
        raise(signal);  // still taken: the process goes on
    }
}

TEST(LiveDialog, TheWindowAndTheViewShowThePagesBackgroundBeforeItPaints) {
    const fs::path data = fresh_folder("background");
    WindowConfig config = config_for(data);
    config.background = "#123456";
    Result<DesktopWindow> created = DesktopWindow::create(config, page("host.postMessage({ op: 'ready' });"));
    ASSERT_TRUE(created.ok()) << created.error().text;
    DesktopWindow window = std::move(created).value();
    GdkRGBA view_colour{};
    webkit_web_view_get_background_color(WEBKIT_WEB_VIEW(view_of(window)), &view_colour);
    GdkRGBA* window_colour = nullptr;
    GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(window.main_window().native));
    gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color", &window_colour, nullptr);
    ASSERT_NE(window_colour, nullptr);
    auto bytes = [](const GdkRGBA& colour) {
        return std::vector<long>{std::lround(colour.red * 255), std::lround(colour.green * 255),
                                 std::lround(colour.blue * 255), std::lround(colour.alpha * 255)};
    };
    const std::vector<long> expected{0x12, 0x34, 0x56, 0xff};
    EXPECT_EQ(bytes(view_colour), expected);
    EXPECT_EQ(bytes(*window_colour), expected);
    gdk_rgba_free(window_colour);
    Session session{window, {}, {}};
    session.on_message = [&](const Json&) { gtk_window_close(GTK_WINDOW(window.main_window().native)); };
    ASSERT_TRUE(session.run().ok());
}

}  // namespace
}  // namespace kestrel::live
