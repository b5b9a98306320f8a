// Test helper for the window tests, so that they need no window manager and no xdotool:
//   x_window find <pid> <timeout ms>  waits for a mapped top-level window of process <pid> and
//                                     prints its id and title ("0x1a00005 Kestrel_Label_Gen")
//   x_window close <id>               asks that window to close, as a window manager's close
//                                     button does (WM_DELETE_WINDOW)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "test-support/window_close.h"

namespace {

// Windows come and go while the tree is walked (a starting application makes and destroys
// windows of its own): a request about a window that has just gone fails with BadWindow, which
// the default handler would answer by ending this program. Such a window is simply not the one.
int ignore_error(Display*, XErrorEvent*) { return 0; }

std::optional<unsigned long> cardinal_property(Display* display, Window window, Atom property) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) != Success ||
        data == nullptr) {
        return std::nullopt;
    }
    std::optional<unsigned long> value;
    if (format == 32 && count == 1) {
        value = *reinterpret_cast<unsigned long*>(data);
    }
    XFree(data);
    return value;
}

std::string title_of(Display* display, Window window) {
    Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    } else {
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name != nullptr) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

std::optional<Window> find_window(Display* display, unsigned long pid) {
    Atom net_wm_pid = XInternAtom(display, "_NET_WM_PID", False);
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        return std::nullopt;
    }
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            cardinal_property(display, children[i], net_wm_pid) == pid) {
            found = children[i];
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: x_window find <pid> <timeout ms> | x_window close <id>\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x_window: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(ignore_error);
    const std::string command = argv[1];
    if (command == "find" && argc == 4) {
        const unsigned long pid = std::strtoul(argv[2], nullptr, 10);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atol(argv[3]));
        while (std::chrono::steady_clock::now() < deadline) {
            if (std::optional<Window> window = find_window(display, pid)) {
                std::printf("0x%lx %s\n", *window, title_of(display, *window).c_str());
                XCloseDisplay(display);
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        XCloseDisplay(display);
        return 1;
    }
    if (command == "close") {
        kestrel::testing::send_window_close(display, std::strtoul(argv[2], nullptr, 0));
        XSync(display, False);
        XCloseDisplay(display);
        return 0;
    }
    std::fprintf(stderr, "x_window: unknown command %s\n", command.c_str());
    XCloseDisplay(display);
    return 2;
}
