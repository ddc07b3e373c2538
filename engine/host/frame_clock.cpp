#include "engine/host/frame_clock.h"

#include <algorithm>
#include <cmath>

namespace tarvok::engine {

FrameClockResult advanceFrameClock(float accumulator, float unscaledElapsed, float timeScale, float step,
                                   float maxFrameTime) {
  FrameClockResult r;
  const float elapsed = std::clamp(std::isfinite(unscaledElapsed) ? unscaledElapsed : 0.0f, 0.0f, maxFrameTime);
  r.deltaTime = elapsed * std::max(timeScale, 0.0f);
  double acc = static_cast<double>(accumulator) + r.deltaTime;
  // A hair of tolerance so that 1/60 s frames against a 0.02 s step do not lose a step to rounding.
  const double tolerance = 1e-6;
  const auto steps = static_cast<int>(std::floor((acc + tolerance) / step));
  acc -= static_cast<double>(steps) * step;
  r.physicsSteps = steps;
  r.accumulator = static_cast<float>(std::max(acc, 0.0));
  return r;
}

}  // namespace tarvok::engine
