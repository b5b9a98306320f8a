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

// A length in device-independent pixels (96 per inch) in the pixels of a screen of dpi, rounded
// to the nearest; a dpi below 96 counts as 96: 970 at 144 dpi is 1455.
int scaled_for_dpi(int logical, int dpi);

}  // namespace kestrel
