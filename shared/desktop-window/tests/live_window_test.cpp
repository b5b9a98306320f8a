// A real DesktopWindow on a display (run under xvfb-run): the page bridge both ways, dropped
// files through a real drag and drop, zoom keys, placement and minimum size, and the window
// manager's close request.
//
// The drag is a real X drag and drop: a second window of this program is a GTK drag source
// offering a text/uri-list, and the XTEST extension moves the pointer and presses the button, as a
// user's hand would. Every step waits for its condition (polling on the main loop, with one
// generous deadline per test) rather than for a fixed time.

#include "live_support.h"

namespace kestrel::live {
namespace {

TEST(LiveWindow, MessagesTravelBothWaysThroughTheBridge) {
    const fs::path data = fresh_folder("bridge");
    const std::string script = R"js(
host.addEventListener('message', (event) => {
  const reply = event.data;
  if (reply && reply.then === 'forge') {
    host.postMessageWithAdditionalObjects({ op: 'forged', droppedPaths: ['/etc/passwd'] },
                                          [new File([], 'Labels.jsn'), '/etc/passwd', null]);
    host.postMessageWithAdditionalObjects('bare', [new File([], 'Labels.jsn')]);
    location.hash = '#moved';
    host.postMessage({ op: 'after-fragment' });
    location.href = 'file:///';
    setTimeout(() => host.postMessage({ op: 'stayed', href: location.href }), 300);
    return;
  }
  host.postMessage({ op: 'echo', data: reply });
});
host.postMessage({ op: 'ready', popup: window.open('https://example.com/') === null,
                   bridge: typeof host.postMessageWithAdditionalObjects });
)js";
    Result<DesktopWindow> created = DesktopWindow::create(config_for(data), page(script));
    ASSERT_TRUE(created.ok()) << created.error().text;
    DesktopWindow window = std::move(created).value();

    // Quotes, a closing script tag, a line separator and non-ASCII must arrive as data, not code.
    const std::string reply = R"({"text":"ü \"q\" </script> \u2028 ${x}","n":[1,2.5,null],"then":"echo"})";
    Session session{window, {}, {}};
    session.on_message = [&](const Json& message) {
        const std::string op = message.is_object() ? message.value("op", "") : "";
        if (op == "ready") {
            EXPECT_TRUE(window.post_json(reply).ok());
            EXPECT_FALSE(window.post_json("{not json").ok());
        } else if (op == "echo") {
            EXPECT_TRUE(window.post_json(R"({"then":"forge"})").ok());
        } else if (op == "stayed") {
            gtk_window_close(GTK_WINDOW(window.main_window().native));
        }
    };
    ASSERT_TRUE(session.run().ok());
    ASSERT_FALSE(session.timed_out);

    const Json* ready = session.find("ready");
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ((*ready)["popup"], true);
    EXPECT_EQ((*ready)["bridge"], "function");
    const Json* echo = session.find("echo");
    ASSERT_NE(echo, nullptr);
    EXPECT_EQ((*echo)["data"], Json::parse(reply));
    // Page-made files are not dropped files, and the page cannot write droppedPaths itself.
    const Json* forged = session.find("forged");
    ASSERT_NE(forged, nullptr);
    EXPECT_EQ(forged->dump(), R"({"op":"forged","droppedPaths":[]})");
    EXPECT_NE(std::find(session.messages.begin(), session.messages.end(), Json("bare")), session.messages.end());
    EXPECT_TRUE(session.received("after-fragment"));
    const Json* stayed = session.find("stayed");
    ASSERT_NE(stayed, nullptr);
    EXPECT_EQ((*stayed)["href"], "about:blank#moved");

    // The loop has released everything: nothing reaches a page any more.
    EXPECT_FALSE(window.post_json("{}").ok());
    EXPECT_EQ(window.main_window().native, nullptr);
    EXPECT_TRUE(fs::is_directory(data / "Oberlund" / "WebKit" / "Kestrel_Label_Gen_Test"));
    fs::remove_all(data);
}

// A reply of many megabytes goes to the page in parts, one per pass of the loop, so that the
// window keeps answering; the page gets it whole, every character intact also where a part ends
// inside a Korean syllable, and in order with the messages posted before and after it.
TEST(LiveWindow, ALargeReplyArrivesWholeAndInOrder) {
    const fs::path data = fresh_folder("large");
    const std::string script = R"js(
host.addEventListener('message', (event) => {
  const reply = event.data;
  host.postMessage({ op: 'got', n: reply.n, size: reply.text ? reply.text.length : 0,
                     same: reply.text ? reply.text === '가'.repeat(reply.text.length) : true });
});
host.postMessage({ op: 'ready' });
)js";
    Result<DesktopWindow> created = DesktopWindow::create(config_for(data), page(script));
    ASSERT_TRUE(created.ok()) << created.error().text;
    DesktopWindow window = std::move(created).value();

    // 3 bytes a syllable, after an odd start: parts of a whole megabyte cannot end between two.
    std::string syllables;
    for (int i = 0; i < 1'200'000; ++i) syllables += "가";
    const std::string large = R"({"n":2,"text":")" + syllables + R"("})";
    Session session{window, {}, {}};
    session.on_message = [&](const Json& message) {
        const std::string op = message.is_object() ? message.value("op", "") : "";
        if (op == "ready") {
            EXPECT_TRUE(window.post_json(R"({"n":1})").ok());
            EXPECT_TRUE(window.post_json(large).ok());
            // Posted while the parts are still on their way: it must come after them.
            EXPECT_TRUE(window.post_json(R"({"n":3})").ok());
            EXPECT_TRUE(window.post_json(large).ok());
            EXPECT_TRUE(window.post_json(R"({"n":5})").ok());
        } else if (op == "got" && message.value("n", 0) == 5) {
            gtk_window_close(GTK_WINDOW(window.main_window().native));
        }
    };
    ASSERT_TRUE(session.run().ok());
    ASSERT_FALSE(session.timed_out);
    std::vector<int> order;
    for (const Json& message : session.messages) {
        if (!message.is_object() || message.value("op", "") != "got") continue;
        order.push_back(message.value("n", 0));
        if (message.value("size", 0) != 0) {
            EXPECT_EQ(message["size"], 1'200'000);
            EXPECT_EQ(message["same"], true);
        }
    }
    // The second large reply shows as 2 as well: its "n" is the same text.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 2, 5}));
    fs::remove_all(data);
}

// Every way a page script could name a file for the host to read, and a message nested far
// deeper than any request, posted straight to the host's handler: none carries a path the host
// did not see dropped, the deep one is dropped, and the window goes on.
TEST(LiveWindow, APageCannotNameAPathForTheHostAndDeepMessagesAreDropped) {
    const fs::path data = fresh_folder("forge");
    const std::string script = R"js(
const channel = window.webkit.messageHandlers.kestrelHost;
host.postMessage({ op: 'open', way: 'plain', ext: 'jsn', droppedPaths: ['/etc/passwd'] });
host.postMessageWithAdditionalObjects({ op: 'open', way: 'empty list', droppedPaths: ['/etc/passwd'] }, []);
host.postMessageWithAdditionalObjects({ op: 'open', way: 'page file', droppedPaths: ['/etc/passwd'] },
                                      [new File([], 'passwd')]);
channel.postMessage(JSON.stringify(['{"op":"open","way":"raw","droppedPaths":["/etc/passwd"]}', null]));
channel.postMessage(JSON.stringify(['{"op":"open","way":"escaped","dropped\\u0050aths":["/etc/passwd"]}', null]));
channel.postMessage(JSON.stringify(['{"op":"open","way":"token","droppedPaths":["/etc/passwd"]}', [[0, 0]]]));
const deep = '{"op":"open","x":' + '['.repeat(100000) + ']'.repeat(100000) + '}';
channel.postMessage(JSON.stringify([deep, []]));
channel.postMessage(JSON.stringify([deep, null]));
channel.postMessage('["{\\"op\\":\\"open\\"}",' + '['.repeat(100000) + ']'.repeat(100000) + ']');
host.postMessage({ op: 'after' });
)js";
    Result<DesktopWindow> created = DesktopWindow::create(config_for(data), page(script));
    ASSERT_TRUE(created.ok()) << created.error().text;
    DesktopWindow window = std::move(created).value();
    Session session{window, {}, {}};
    session.on_message = [&](const Json& message) {
        if (message.value("op", "") == "after") gtk_window_close(GTK_WINDOW(window.main_window().native));
    };
    ASSERT_TRUE(session.run().ok());
    ASSERT_FALSE(session.timed_out);

    std::vector<std::string> ways;
    for (const Json& message : session.messages) {
        ASSERT_TRUE(message.is_object()) << message.dump();
        if (message.value("op", "") != "open") continue;
        ways.push_back(message.value("way", ""));
        EXPECT_EQ(message.find("x"), message.end()) << "a deep message came through";
        if (message.contains("droppedPaths")) {
            EXPECT_EQ(message["droppedPaths"], Json::array()) << message.dump();
        }
    }
    EXPECT_EQ(ways, (std::vector<std::string>{"plain", "empty list", "page file", "raw", "escaped", "token"}));
    EXPECT_TRUE(session.received("after"));
    fs::remove_all(data);
}

// A second window of this program, offering files the way a file manager does.
struct DragSource {
    GtkWidget* window = nullptr;
    std::vector<std::string> uris;
    bool began = false;
    GdkDragContext* drag = nullptr;  // weak: cleared when the drag ends

    explicit DragSource(const std::vector<fs::path>& files) {
        for (const fs::path& file : files) {
            gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
            uris.emplace_back(uri);
            g_free(uri);
        }
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 160, 120);
        gtk_window_move(GTK_WINDOW(window), 20, 20);
        GtkWidget* box = gtk_event_box_new();
        gtk_container_add(GTK_CONTAINER(box), gtk_label_new("files"));
        gtk_container_add(GTK_CONTAINER(window), box);
        static GtkTargetEntry uri_list = {const_cast<gchar*>("text/uri-list"), 0, 0};
        gtk_drag_source_set(box, GDK_BUTTON1_MASK, &uri_list, 1, GDK_ACTION_COPY);
        g_signal_connect(box, "drag-begin", G_CALLBACK(+[](GtkWidget*, GdkDragContext* context, gpointer data) {
                             auto& self = *static_cast<DragSource*>(data);
                             self.began = true;
                             self.drag = context;
                             g_object_add_weak_pointer(G_OBJECT(context), reinterpret_cast<gpointer*>(&self.drag));
                         }),
                         this);
        g_signal_connect(
            box, "drag-data-get",
            G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint, guint, gpointer data) {
                auto& self = *static_cast<DragSource*>(data);
                std::vector<gchar*> list;
                for (std::string& uri : self.uris) list.push_back(uri.data());
                list.push_back(nullptr);
                gtk_selection_data_set_uris(selection, list.data());
            }),
            this);
        gtk_widget_show_all(window);
    }
    ~DragSource() {
        if (drag) g_object_remove_weak_pointer(G_OBJECT(drag), reinterpret_cast<gpointer*>(&drag));
        gtk_widget_destroy(window);
    }

    bool mapped() const { return gtk_widget_get_mapped(window); }

    // The target has answered that it takes the drop (a user sees the cursor change). Released
    // before that answer, the drag is cancelled and nothing is dropped: the page's answer comes
    // from its web process, well after the view has the data.
    bool accepted() const {
        return drag && gdk_drag_context_get_dest_window(drag) && gdk_drag_context_get_selected_action(drag) != 0;
    }
};

TEST(LiveWindow, DroppedFilesArriveAsDroppedPathsInDropOrder) {
    const fs::path data = fresh_folder("drop");
    const fs::path first = data / "a b #ü.jsn";
    const fs::path second = data / "Labels.jsn";
    std::ofstream(first) << "{}";
    std::ofstream(second) << "{}";

    // Like the application's page: the drop handler uses the event's file list.
    const std::string script = R"js(
document.addEventListener('dragover', (event) => { event.preventDefault(); });
document.addEventListener('drop', (event) => {
  event.preventDefault();
  const files = event.dataTransfer.files;
  host.postMessageWithAdditionalObjects(
      { op: 'open', droppedPaths: 'page-written', names: Array.from(files, (f) => f.name),
        types: Array.from(event.dataTransfer.types) }, files);
});
host.postMessage({ op: 'ready' });
)js";
    Result<DesktopWindow> created = DesktopWindow::create(config_for(data), page(script));
    ASSERT_TRUE(created.ok()) << created.error().text;
    DesktopWindow window = std::move(created).value();
    DragSource source({first, second});
    GtkWidget* view = view_of(window);

    bool view_got_data = false;
    g_signal_connect(view, "drag-data-received",
                     G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint,
                                    gpointer flag) { *static_cast<bool*>(flag) = true; }),
                     &view_got_data);

    Session session{window, {}, {}};
    GdkRectangle from{};
    GdkRectangle to{};
    int motion = 0;
    session.steps = {
        [&] { return session.received("ready") && source.mapped() && gtk_widget_get_mapped(view); },
        [&] {
            from = screen_rectangle(source.window);
            to = screen_rectangle(view);
            move_pointer(from.x + from.width / 2, from.y + from.height / 2);
            button(true);
            return true;
        },
        // Small moves past the drag threshold, then across to the page.
        [&] {
            ++motion;
            move_pointer(from.x + from.width / 2 + 4 * motion, from.y + from.height / 2 + 4 * motion);
            return source.began;
        },
        [&] {
            move_pointer(to.x + to.width / 2, to.y + to.height / 2);
            return true;
        },
        [&] {
            move_pointer(to.x + to.width / 2 + 3 * (motion++ % 2), to.y + to.height / 2);
            return view_got_data && source.accepted();
        },
        [&] {
            button(false);
            return true;
        },
        [&] { return session.received("open"); },
        [&] {
            send_wm_close(GTK_WIDGET(window.main_window().native));
            return true;
        },
    };
    ASSERT_TRUE(session.run().ok());
    ASSERT_FALSE(session.timed_out) << "stopped at step " << session.step;

    const Json* open = session.find("open");
    ASSERT_NE(open, nullptr);
    // The member the page wrote is replaced in its place by the paths the host saw dropped.
    Json expected = Json::object();
    expected["op"] = "open";
    expected["droppedPaths"] = {first.string(), second.string()};
    expected["names"] = {"a b #ü.jsn", "Labels.jsn"};
    expected["types"] = (*open)["types"];
    EXPECT_EQ(*open, expected);
    EXPECT_NE(std::find((*open)["types"].begin(), (*open)["types"].end(), "Files"), (*open)["types"].end());
    EXPECT_EQ(session.kinds.back(), FrameEvent::Kind::CloseRequested);
    fs::remove_all(data);
}

TEST(LiveWindow, PlacedCentredKeepsItsMinimumSizeZoomsAndClosesOnTheWindowManagersRequest) {
    const fs::path data = fresh_folder("frame");
    Result<DesktopWindow> created = DesktopWindow::create(config_for(data), page("host.postMessage({ op: 'ready' });"));
    ASSERT_TRUE(created.ok()) << created.error().text;
    DesktopWindow window = std::move(created).value();
    GtkWidget* main = GTK_WIDGET(window.main_window().native);
    auto* view = WEBKIT_WEB_VIEW(view_of(window));
    gpointer alive = main;
    g_object_add_weak_pointer(G_OBJECT(main), &alive);

    GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default());
    if (!monitor) monitor = gdk_display_get_monitor(gdk_display_get_default(), 0);
    GdkRectangle work{};
    gdk_monitor_get_workarea(monitor, &work);

    GdkRectangle placed{};
    GdkRectangle shrunk{};
    std::vector<double> zoom_levels;
    auto level = [&] { return webkit_web_view_get_zoom_level(view); };
    // One step that acts and one that waits for the result and records it, merged into one.
    auto zoom_step = [&](std::function<void()> act, std::function<bool()> done) {
        auto acted = std::make_shared<bool>(false);
        return std::function<bool()>([=, &zoom_levels] {
            if (!*acted) {
                act();
                *acted = true;
            }
            if (!done()) return false;
            zoom_levels.push_back(level());
            return true;
        });
    };
    Session session{window, {}, {}};
    session.steps = {
        [&] { return session.received("ready") && gtk_widget_get_mapped(main); },
        [&] {
            placed = screen_rectangle(GTK_WIDGET(view));
            GdkRectangle centre = placed;
            move_pointer(centre.x + centre.width / 2, centre.y + centre.height / 2);
            gtk_window_resize(GTK_WINDOW(main), 100, 100);
            return true;
        },
        [&] {
            shrunk = screen_rectangle(GTK_WIDGET(view));
            return shrunk.width < placed.width;
        },
        // Each key, then the level it leads to; the wheel comes last.
        zoom_step([] { ctrl_key(XK_equal); }, [&] { return level() > 1.05; }),
        zoom_step([] { ctrl_key(XK_minus); }, [&] { return level() < 1.05; }),
        zoom_step([] { ctrl_key(XK_minus); }, [&] { return level() < 0.95; }),
        zoom_step([] { ctrl_key(XK_0); }, [&] { return level() > 0.95; }),
        zoom_step([] { ctrl_wheel_up(); }, [&] { return level() > 1.05; }),
        [&] {
            send_wm_close(main);
            return true;
        },
    };
    ASSERT_TRUE(session.run().ok());
    ASSERT_FALSE(session.timed_out) << "stopped at step " << session.step;

    if (work.width >= 970 && work.height >= 650) {
        EXPECT_EQ(placed.width, 970);
        EXPECT_EQ(placed.height, 650);
        EXPECT_EQ(placed.x, work.x + (work.width - 970) / 2);
        EXPECT_EQ(placed.y, work.y + (work.height - 650) / 2);
    }
    EXPECT_EQ(shrunk.width, 550);
    EXPECT_EQ(shrunk.height, 350);
    EXPECT_EQ(zoom_levels, (std::vector<double>{1.1, 1.0, 0.9, 1.0, 1.1}));
    // Closed by the loop's release, not by the close request itself.
    EXPECT_EQ(session.kinds.back(), FrameEvent::Kind::CloseRequested);
    EXPECT_EQ(alive, nullptr);
    fs::remove_all(data);
}

TEST(LiveWindow, ThePagesOwnCloseRequestEndsTheLoopLikeTheCloseButton) {
    const fs::path data = fresh_folder("close");
    Result<DesktopWindow> created = DesktopWindow::create(
        config_for(data), page("host.postMessage({ op: 'ready' }); setTimeout(() => window.close(), 0);"));
    ASSERT_TRUE(created.ok()) << created.error().text;
    DesktopWindow window = std::move(created).value();
    Session session{window, {}, {}};
    ASSERT_TRUE(session.run().ok());
    ASSERT_FALSE(session.timed_out);
    EXPECT_TRUE(session.received("ready"));
    EXPECT_EQ(session.kinds.back(), FrameEvent::Kind::CloseRequested);
    fs::remove_all(data);
}

TEST(LiveWindow, APageWhoseProcessDiedComesBackAndTalksAgain) {
    const fs::path data = fresh_folder("restart");
    Result<DesktopWindow> created = DesktopWindow::create(config_for(data), page("host.postMessage({ op: 'ready' });"));
    ASSERT_TRUE(created.ok()) << created.error().text;
    DesktopWindow window = std::move(created).value();
    auto* view = WEBKIT_WEB_VIEW(view_of(window));
    auto readies = [&](const Session& session) {
        return std::count(session.messages.begin(), session.messages.end(), Json{{"op", "ready"}});
    };
    Session session{window, {}, {}};
    session.steps = {
        [&] { return readies(session) == 1; },
        [&] {
            webkit_web_view_terminate_web_process(view);
            return true;
        },
        [&] { return readies(session) == 2; },
        [&] {
            gtk_window_close(GTK_WINDOW(window.main_window().native));
            return true;
        },
    };
    ASSERT_TRUE(session.run().ok());
    ASSERT_FALSE(session.timed_out) << "stopped at step " << session.step;
    fs::remove_all(data);
}

// The message handler cannot tell frames apart, so the sender check relies on no other document
// ever loading inside the page: a frame's navigation meets the navigation guard too. The page has
// no content policy here, so that only the guard stands in the way.
TEST(LiveWindow, AFrameCannotLoadAnotherDocumentThatCouldPostToTheHost) {
    const fs::path data = fresh_folder("frame-guard");
    const std::string html = R"(<!doctype html><body><script>
const frame = document.createElement('iframe');
frame.src = "data:text/html,<script>window.webkit.messageHandlers.kestrelHost.postMessage(" +
            "JSON.stringify(['{\x22op\x22:\x22from-frame\x22}', null]));</scr" + "ipt>";
document.body.appendChild(frame);
window.chrome.webview.postMessage({ op: 'ready' });
</script></body>)";
    Result<DesktopWindow> created = DesktopWindow::create(config_for(data), html);
    ASSERT_TRUE(created.ok()) << created.error().text;
    DesktopWindow window = std::move(created).value();
    Session session{window, {}, {}};
    auto polls = std::make_shared<int>(0);
    session.steps = {
        [&] { return session.received("ready"); },
        // Long enough for a frame of this size to load and run many times over.
        [=] { return ++*polls > 50; },
        [&] {
            gtk_window_close(GTK_WINDOW(window.main_window().native));
            return true;
        },
    };
    ASSERT_TRUE(session.run().ok());
    ASSERT_FALSE(session.timed_out) << "stopped at step " << session.step;
    EXPECT_FALSE(session.received("from-frame"));
    fs::remove_all(data);
}

TEST(LiveWindow, CreationFailsWithATextWhenNoDataFolderCanBeMade) {
    const fs::path data = fresh_folder("nofolder");
    std::ofstream(data / "file") << "x";
    WindowConfig config = config_for(data / "file");
    Result<DesktopWindow> created = DesktopWindow::create(config, page(""));
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error().text, "Not a directory (os error 20)");
    fs::remove_all(data);
}

}  // namespace
}  // namespace kestrel::live
