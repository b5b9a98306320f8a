/*
 * Computes window rectangles and DPI-scaled lengths in whole-number arithmetic.
 */
#include "placement.h"

#include <algorithm>

namespace kestrel {

Rect place_window(int width, int height, const Rect& work_area) {
    Rect placed;
    placed.width = std::max(0, std::min(width, work_area.width));
    placed.height = std::max(0, std::min(height, work_area.height));
    // Halving drops the odd pixel: 101 spare pixels put 50 on the left and 51 on the right.
    placed.x = work_area.x + (work_area.width - placed.width) / 2;
    placed.y = work_area.y + (work_area.height - placed.height) / 2;
    return placed;
}

int scaled_for_dpi(int logical, int dpi) { return (logical * std::max(dpi, 96) + 48) / 96; }

}  // namespace kestrel
