#pragma once
// The display text of a start-up that found no display.

#include <string>
#include <string_view>

namespace kestrel {

// The text of a start-up that found no display, naming the displays GDK actually tried: the
// backends of GDK_BACKEND in its order (unset or "*": Wayland, then X11), Wayland at
// WAYLAND_DISPLAY (else its default socket "wayland-0"), X11 at DISPLAY (not tried without one).
// "cannot open display: wayland-0, :1"; "cannot open display" when none could be tried.
std::string display_failure_text(std::string_view gdk_backend, std::string_view wayland_display,
                                 std::string_view x_display);

}  // namespace kestrel
