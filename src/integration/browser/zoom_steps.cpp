#include "integration/browser/zoom_steps.h"

#include <iterator>

namespace ferroway::integration {
namespace {
// A level set elsewhere may sit a hair off a step; it counts as that step.
constexpr double kSlack = 0.001;
}  // namespace

double zoom_in(double level) {
  for (const double step : kZoomSteps) {
    if (step > level + kSlack) return step;
  }
  return std::end(kZoomSteps)[-1];
}

double zoom_out(double level) {
  for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it) {
    if (*it < level - kSlack) return *it;
  }
  return kZoomSteps[0];
}

}  // namespace ferroway::integration
