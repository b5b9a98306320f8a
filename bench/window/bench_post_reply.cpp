// The stall of the UI thread while an open reply is handed to the page: the time post_written_json
// (as the application posts its replies) takes on the UI thread, the longest pass of the main loop
// from the post until the page has the rows (what a user feels: nothing else is handled meanwhile),
// and the time until the page's listener has the rows (which the page's own process spends).
// Medians of a few runs per size. The rows carry Korean, Chinese and Vietnamese names and
// descriptions, as users' files do: such text costs WebKit about three times what ASCII does.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "desktop-window/lib.h"
#include "generator-window/host_request.h"
#include "json/reader.h"
#include "labels/label_model.h"

namespace {

using Clock = std::chrono::steady_clock;

// Rows like users' files: every kind, names and descriptions in Korean, Chinese or Vietnamese (a
// third each), and the original name.
kestrel::Json rows(std::size_t count) {
    static const char* kinds[] = {"InputBit",    "OutputBit",    "InputByte", "OutputByte", "InputWord", "OutputWord",
                                  "AnalogInput", "AnalogOutput", "BVar",      "RVar",       "DVar"};
    static const char* names[] = {"컨베이어_정지", "传送带停止", "Băng_tải_dừng"};
    static const char* descriptions[] = {"컨베이어 {}번 센서 \"입력\" 확인", "传送带 {} 号传感器\"输入\"确认",
                                         "Cảm biến băng tải số {} \"đầu vào\" xác nhận"};
    kestrel::Json list = kestrel::Json::array();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string kind = kinds[i % 11];
        const std::uint64_t index = i / 11;
        std::string description = descriptions[i % 3];
        description.replace(description.find("{}"), 2, std::to_string(index));
        list.push_back(kestrel::make_row(kind, index, std::string(names[i % 3]) + "_" + std::to_string(index),
                                         description, kind + "[" + std::to_string(index) + "]"));
    }
    return list;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    const std::filesystem::path data = std::filesystem::temp_directory_path() / "kestrel-bench-post-reply";
    kestrel::WindowConfig config;
    config.application_id = "Kestrel_Label_Gen_Bench";
    config.title = "post reply benchmark";
    config.client_width = 970;
    config.client_height = 650;
    config.local_data_folder = data.string();
    const std::string page = R"(<!doctype html><html><body><script>
const host = window.chrome.webview;
host.addEventListener('message', (event) => host.postMessage({ op: 'got', n: event.data.data.rows.length }));
host.postMessage({ op: 'ready' });
</script></body></html>)";
    kestrel::Result<kestrel::DesktopWindow> created = kestrel::DesktopWindow::create(config, page);
    if (!created) {
        std::fprintf(stderr, "%s\n", created.error().text.c_str());
        return 1;
    }
    kestrel::DesktopWindow& window = created.value();

    const std::vector<std::size_t> sizes = {11264, 80000};
    constexpr int runs = 7;
    std::vector<std::string> replies;
    for (std::size_t size : sizes) replies.push_back(kestrel::open_reply(rows(size), "/home/user/io-map.xlsx"));

    std::size_t size_at = 0;
    int run = 0;
    Clock::time_point posted;
    std::vector<double> stall, delivered, longest_pass;
    // A tick of the main loop every millisecond: the longest gap between two ticks while a reply
    // is on its way is the longest time the loop handled nothing else.
    struct Ticks {
        Clock::time_point last = Clock::now();
        double longest = 0;
    } ticks;
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 1,
        [](gpointer state) -> gboolean {
            auto& t = *static_cast<Ticks*>(state);
            const Clock::time_point now = Clock::now();
            t.longest = std::max(t.longest, std::chrono::duration<double, std::milli>(now - t.last).count());
            t.last = now;
            return G_SOURCE_CONTINUE;
        },
        &ticks, nullptr);
    auto post_next = [&] {
        posted = Clock::now();
        ticks.longest = 0;
        (void)window.post_written_json(replies[size_at]);
        stall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - posted).count());
    };
    (void)window.run([&](const kestrel::FrameEvent& event) {
        if (event.kind == kestrel::FrameEvent::Kind::CloseRequested) return false;
        if (event.kind != kestrel::FrameEvent::Kind::WebMessage) return true;
        if (event.message.find("\"ready\"") != std::string::npos) {
            post_next();
            return true;
        }
        delivered.push_back(std::chrono::duration<double, std::milli>(Clock::now() - posted).count());
        longest_pass.push_back(std::max(ticks.longest, stall.back()));
        if (++run == runs) {
            std::printf(
                "%6zu rows, reply %5.1f MB: post call %6.1f ms, longest main-loop pass %6.1f ms (worst run "
                "%6.1f ms), rows in the page after %7.1f ms (medians of %d)\n",
                sizes[size_at], replies[size_at].size() / 1e6, median(stall), median(longest_pass),
                *std::max_element(longest_pass.begin(), longest_pass.end()), median(delivered), runs);
            std::fflush(stdout);
            stall.clear();
            delivered.clear();
            longest_pass.clear();
            run = 0;
            if (++size_at == sizes.size()) return false;
        }
        post_next();
        return true;
    });
    std::filesystem::remove_all(data);
    return 0;
}
