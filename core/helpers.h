#pragma once
// Small static utilities used across the game.

#include <optional>

#include "platform/host.h"
#include "platform/math.h"

namespace tarvok {

// Popups (the world map's level note, a level's points popup) scale open and shut in this many
// seconds.
inline constexpr float kPopupTime = 0.3f;

struct FloatHelper {
  // (number - from1) / (to1 - from1) * (to2 - from2) + from2, in single precision and in this
  // order. from1 == to1 divides by zero and yields an infinity or NaN, unguarded.
  static float Remap(float number, float from1, float to1, float from2, float to2);
};

struct IntHelper {
  static float Remap(int number, float from1, float to1, float from2, float to2);
};

struct Vector3Helper {
  // A copy of self with each given component replaced.
  static Vec3 With(Vec3 self, std::optional<float> x = std::nullopt, std::optional<float> y = std::nullopt,
                   std::optional<float> z = std::nullopt);
};

struct SceneHelper {
  // Load the scene before, after, or the same as the given one in the build list.
  static void PreviousScene(const Scene& scene);
  static void NextScene(const Scene& scene);
  static void RestartScene(const Scene& scene);
};

}  // namespace tarvok
