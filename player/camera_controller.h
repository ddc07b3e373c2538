#pragma once
// The level's main camera: follows the hero horizontally with a lead and smoothing, holds its
// height, can refuse to scroll back, can be frozen in place, and plays short random shakes.

#include "platform/host.h"
#include "platform/registry.h"

namespace tarvok {

class CameraController : public Component {
 public:
  Ref<Transform> playerTransform;
  float xDistance = 0;
  bool blockedCamera = false;
  bool dontGoBack = false;
  float lerpSpeed = 1;
  Ref<Transform> myTransform;
  float savedY = 0;
  bool shaking = false;
  RoutineHandle coroutine;

  static void describe(TypeBuilder<CameraController>& t);

  void BlockCamera(bool value) { blockedCamera = value; }
  // Magnitude in world units, duration in seconds. A new shake replaces a running one.
  void Shake(float magnitude, float duration);

 protected:
  void onStart() override;
  void physicsTick() override;

 private:
  // The hero's x plus the lead lies behind the camera while it may not go back.
  bool targetBehind() const;
};

}  // namespace tarvok
