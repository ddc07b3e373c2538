/*
 * Eases the camera toward the hero on each physics tick and runs shakes as a routine on the same
 * transform. The two share savedY and shaking: while a shake runs, following moves x and leaves y
 * to the jitter, and once shaking clears, the next ticks ease y back to savedY.
 */
#include "player/camera_controller.h"

#include <algorithm>
#include <memory>

#include "platform/application.h"

namespace tarvok {

void CameraController::describe(TypeBuilder<CameraController>& t) {
  TARVOK_FIELDS(t, playerTransform, xDistance, blockedCamera, dontGoBack, lerpSpeed);
  TARVOK_STATE(t, savedY, shaking);
}

void CameraController::onStart() {
  myTransform = &transform();
  savedY = transform().position().y;
}

bool CameraController::targetBehind() const {
  return dontGoBack && playerTransform && playerTransform->position().x + xDistance < transform().position().x;
}

void CameraController::physicsTick() {
  if (blockedCamera || !playerTransform) return;
  if (targetBehind()) return;
  const Vec3 here = transform().position();
  const Vec3 target{playerTransform->position().x + xDistance, shaking ? here.y : savedY, here.z};
  // Capped at 1 so that a large lerpSpeed cannot overshoot; a speed of 5 with a 0.02 s step closes
  // a tenth of the gap.
  const float f = std::clamp(lerpSpeed * app().fixedDeltaTime(), 0.f, 1.f);
  transform().setPosition(here + (target - here) * f);
}

void CameraController::Shake(float magnitude, float duration) {
  if (coroutine.running()) coroutine.stop();
  shaking = true;
  struct State {
    float elapsed = 0;
    Vec3 start;
  };
  auto s = std::make_shared<State>();
  s->start = transform().position();
  coroutine = startRoutine([this, s, magnitude, duration] {
    if (s->elapsed < duration) {
      if (app().timeScale() > 0) {
        s->elapsed += app().deltaTime();
        const float p = s->elapsed / duration;
        // Full strength for the first three quarters, then a linear fade: p = 0.875 gives 0.5.
        const float damper = 1 - std::clamp(4 * p - 3, 0.f, 1.f);
        const float a = magnitude * damper;
        Random& random = app().random();
        const float r1 = random.value();
        const float r2 = random.value();
        const Vec3 here = transform().position();
        // Jitter around the resting height, so a camera that does not rest at 0 stays in place.
        transform().setPosition({here.x + (2 * r1 - 1) * a, savedY + (2 * r2 - 1) * a, here.z});
      }
      return true;
    }
    // With following suspended nothing else would undo the jitter.
    if (blockedCamera || targetBehind()) transform().setPosition(s->start);
    shaking = false;
    return false;
  });
}

}  // namespace tarvok
