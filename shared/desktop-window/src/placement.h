#pragma once
// Where the main window goes: centred in the work area of the monitor under the pointer, and
// never larger than that work area.

namespace kestrel {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

// width and height are the window's wanted outer size; the result is its outer rectangle.
Rect place_window(int width, int height, const Rect& work_area);

}  // namespace kestrel
