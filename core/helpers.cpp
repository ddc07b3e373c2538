/*
 * Maps numbers between ranges, replaces chosen vector components and loads scenes by their place
 * in the build list.
 */
#include "core/helpers.h"

#include "platform/application.h"

namespace tarvok {

// Remap(5, 0, 10, 0, 100) gives 5 / 10 = 0.5, then 50. Nothing is clamped: 15 gives 150.
float FloatHelper::Remap(float number, float from1, float to1, float from2, float to2) {
  // volatile keeps each step in single precision, in the stated order.
  volatile float numerator = number - from1;
  volatile float span1 = to1 - from1;
  volatile float span2 = to2 - from2;
  volatile float ratio = numerator / span1;
  volatile float scaled = ratio * span2;
  return scaled + from2;
}

float IntHelper::Remap(int number, float from1, float to1, float from2, float to2) {
  return FloatHelper::Remap(static_cast<float>(number), from1, to1, from2, to2);
}

// An explicit 0 counts as given; only nullopt keeps the component of self.
Vec3 Vector3Helper::With(Vec3 self, std::optional<float> x, std::optional<float> y, std::optional<float> z) {
  return {x.value_or(self.x), y.value_or(self.y), z.value_or(self.z)};
}

void SceneHelper::PreviousScene(const Scene& scene) { app().loadScene(scene.buildIndex() - 1); }
void SceneHelper::NextScene(const Scene& scene) { app().loadScene(scene.buildIndex() + 1); }
void SceneHelper::RestartScene(const Scene& scene) { app().loadScene(scene.buildIndex()); }

}  // namespace tarvok
