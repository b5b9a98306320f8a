// Measures the time from process start to the first painted page for two programs, runs them
// alternately on the same display and prints each run and the medians.
//   kestrel-startup-measure [--runs N] APP BASELINE
// "Painted" means the window's pixels hold the page's primary button fill (#195c87) and its bar
// background (#f8fbfd), read straight from the X server. Each start gets a fresh data folder.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Xlib's default handler ends the process on an error. A window can vanish between being listed
// and being read, so errors are dropped here and callers go by the return value of the failed
// call.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

std::optional<long> window_pid(Display* display, Window window) {
    // True asks only for an atom that already exists: None means no client has named the property
    // yet, so no window can carry it.
    Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
    if (pid_atom == None) return std::nullopt;
    Atom type;
    int format;
    unsigned long items, left;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &left, &data) !=
            Success ||
        !data) {
        return std::nullopt;
    }
    std::optional<long> pid;
    // Xlib returns format 32 items as an array of long, even where long has 64 bits, so the cast
    // has to be to long.
    if (items == 1 && format == 32) pid = *reinterpret_cast<long*>(data);
    XFree(data);
    return pid;
}

// The viewable top-level window of the process (a window manager's frame in between is allowed).
Window find_window(Display* display, Window parent, pid_t pid, int depth = 0) {
    Window root, up, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        // A window that is not viewable is skipped together with everything below it.
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        if (window_pid(display, children[i]) == pid) {
            found = children[i];
        } else if (depth < 2) {
            // The root's children are depth 0 and the search stops at depth 2, so it covers three
            // levels of windows.
            found = find_window(display, children[i], pid, depth + 1);
        }
    }
    if (children) XFree(children);
    return found;
}

// Copies the whole window out of the X server and counts exact colour matches. A failed read also
// gives false, which the polling loop in measure_once treats as "not yet".
bool page_painted(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.width < 50) return false;
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) return false;
    long accent = 0, bar = 0;
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            // The mask drops the byte above the 24 colour bits, which may hold alpha or padding
            // and would spoil the comparison.
            unsigned long pixel = XGetPixel(image, x, y) & 0xFFFFFF;
            accent += pixel == 0x195C87;
            bar += pixel == 0xF8FBFD;
        }
    }
    XDestroyImage(image);
    // Both colours must cover an area, so a few stray pixels do not count. In a window 970 pixels
    // wide, 5000 pixels are just over five full rows.
    return accent > 200 && bar > 5000;
}

void request_close(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    // The wait for the exit makes no X calls, so without the flush the request could stay in
    // Xlib's buffer.
    XFlush(display);
}

// Seconds to the first painted page, or nothing when it never came within a minute.
std::optional<double> measure_once(Display* display, const std::string& program) {
    std::string data = (std::filesystem::temp_directory_path() / "kestrel-startup-XXXXXX").string();
    if (!mkdtemp(data.data())) return std::nullopt;
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        // Inherited values are left out because, with two entries of the same name, the program
        // might pick up the old one.
        if (entry.rfind("XDG_DATA_HOME=", 0) != 0 && entry.rfind("XDG_CACHE_HOME=", 0) != 0) env_text.push_back(entry);
    }
    env_text.push_back("XDG_DATA_HOME=" + data + "/data");
    env_text.push_back("XDG_CACHE_HOME=" + data + "/cache");
    std::vector<char*> envp;
    // The pointers refer into env_text, so they are collected only once it is complete; a later
    // push_back could move the strings.
    for (auto& entry : env_text) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string argv0 = program;
    char* argv[] = {argv0.data(), nullptr};

    pid_t pid = 0;
    // The clock starts before the spawn, so creating the process and loading the program are part
    // of the result.
    Clock::time_point start = Clock::now();
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return std::nullopt;
    std::optional<double> seconds;
    Window window = 0;
    while (Clock::now() - start < std::chrono::seconds(60)) {
        // The window is looked up until it is found and then kept, so later rounds only read its
        // pixels.
        if (!window) window = find_window(display, DefaultRootWindow(display), pid);
        if (window && page_painted(display, window)) {
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (window) request_close(display, window);
    int status = 0;
    // Waits up to about ten seconds (1000 times 10 ms) for the process to exit, then kills it.
    // Either way it is reaped before its data folder is removed.
    for (int i = 0; i < 1000; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        if (i == 999) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::error_code ignored;
    std::filesystem::remove_all(data, ignored);
    return seconds;
}

// Needs at least one value. Nine values give the one at index 4; four give the mean of those at
// indexes 1 and 2.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 9;
    int arg = 1;
    if (argc > 2 && std::string(argv[1]) == "--runs") {
        // atoi gives 0 for text that is not a number, so that, zero and negative counts all become
        // one run, and median never gets an empty list.
        runs = std::max(1, std::atoi(argv[2]));
        arg = 3;
    }
    if (argc - arg != 2) {
        std::fprintf(stderr, "usage: kestrel-startup-measure [--runs N] APP BASELINE\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "Error: no X display (run under xvfb-run -a)\n");
        return 1;
    }
    XSetErrorHandler(ignore_x_errors);
    const std::string programs[2] = {argv[arg], argv[arg + 1]};
    std::vector<double> times[2];
    // One unmeasured start of each warms the file cache for both alike.
    for (const auto& program : programs) (void)measure_once(display, program);
    for (int run = 0; run < runs; ++run) {
        for (int k = 0; k < 2; ++k) {
            // Run 0 starts the app and then the baseline, run 1 the reverse. The index also
            // selects the list in times, so results stay with their program whatever the order.
            int which = (run % 2) ? 1 - k : k;  // alternate which goes first
            std::optional<double> seconds = measure_once(display, programs[which]);
            if (!seconds) {
                std::fprintf(stderr, "Error: %s painted no page within a minute\n", programs[which].c_str());
                return 1;
            }
            times[which].push_back(*seconds);
            std::printf("run %d  %-9s %.3f s\n", run + 1, which ? "baseline" : "app", *seconds);
        }
    }
    double app = median(times[0]), baseline = median(times[1]);
    std::printf("median of %d: app %.3f s, baseline %.3f s, app/baseline %.1f %%\n", runs, app, baseline,
                100.0 * app / baseline);
    XCloseDisplay(display);
    return 0;
}
