/*
 * Rebuilds from the backend list and two display names which displays were tried, for the start-up
 * error message.
 */
#include "system_text.h"

namespace kestrel {

std::string display_failure_text(std::string_view gdk_backend, std::string_view wayland_display,
                                 std::string_view x_display) {
    std::string tried;
    auto add = [&](std::string_view name) {
        if (name.empty() || tried.find(name) != std::string::npos) return;
        if (!tried.empty()) tried += ", ";
        tried += name;
    };
    std::string_view backends = gdk_backend.empty() ? "*" : gdk_backend;
    // Takes one name per pass: "wayland,x11" leaves "x11", then nothing, which ends the loop.
    // Names other than *, wayland and x11 add nothing.
    while (!backends.empty()) {
        const auto comma = backends.find(',');
        const std::string_view backend = backends.substr(0, comma);
        backends = comma == std::string_view::npos ? std::string_view() : backends.substr(comma + 1);
        const bool any = backend == "*";
        if (any || backend == "wayland") add(wayland_display.empty() ? "wayland-0" : wayland_display);
        // An empty x_display is dropped inside add.
        if (any || backend == "x11") add(x_display);
    }
    return tried.empty() ? "cannot open display" : "cannot open display: " + tried;
}

}  // namespace kestrel
