#pragma once
// Page zoom steps for Ctrl + wheel and Ctrl + plus / minus / 0.

namespace kestrel {

enum class ZoomStep { In, Out, Reset };

// The zoom level after one step from current (1.0 is 100 %), on the usual browser ladder from
// 25 % to 500 %.
double next_zoom_level(double current, ZoomStep step);

}  // namespace kestrel
