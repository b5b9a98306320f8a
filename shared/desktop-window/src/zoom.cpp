#include "zoom.h"

#include <array>

namespace kestrel {

namespace {
constexpr std::array<double, 17> levels = {0.25, 0.33, 0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                           1.25, 1.5,  1.75, 2.0,  2.5,  3.0, 4.0, 5.0};
// Levels are compared with some slack: the web view hands back what it was given, but a level set
// elsewhere may lie between two steps.
constexpr double slack = 0.001;
}  // namespace

double next_zoom_level(double current, ZoomStep step) {
    switch (step) {
        case ZoomStep::Reset:
            return 1.0;
        case ZoomStep::In:
            for (double level : levels) {
                if (level > current + slack) return level;
            }
            return levels.back();
        case ZoomStep::Out:
            for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
                if (*it < current - slack) return *it;
            }
            return levels.front();
    }
    return current;
}

}  // namespace kestrel
