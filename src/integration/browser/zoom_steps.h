#pragma once

// The zoom levels Control+plus and Control+minus step through.

namespace ferroway::integration {

inline constexpr double kZoomSteps[] = {0.25, 0.33, 0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                        1.25, 1.5,  1.75, 2.0,  2.5,  3.0, 4.0, 5.0};

// The next step above level (the largest step stays).
double zoom_in(double level);
// The next step below level (the smallest step stays).
double zoom_out(double level);

}  // namespace ferroway::integration
