#pragma once
// A platform shuttling along a horizontal line at constant speed through its kinematic body,
// from where it starts to `xDisplacement` units away and back, reversing within 0.1 units of
// either end. A hero who landed on top rides along while he stands still; moving on his own he
// moves only by his own motion.
//
// Each physics step moves the platform speed x 0.02 s; a step of 0.2 units or more could pass
// over the arrival window at an end, so content with such a speed is refused.

#include "platform/host.h"
#include "platform/physics.h"
#include "platform/registry.h"

namespace tarvok {

class PlatformMovePhysics : public Component {
 public:
  float xDisplacement = 0;
  float speed = 0;  // units per second
  Vec3 origin{0, 0, 0};
  Vec3 target{0, 0, 0};
  Vec3 realTarget{0, 0, 0};
  Ref<PhysicsBody> myRigidbody;
  Ref<PhysicsBody> playerRigidbody2D;
  Ref<Transform> playerTransform;

  static void describe(TypeBuilder<PlatformMovePhysics>& t);
  static void check(const PlatformMovePhysics& p);

  static constexpr float kArrival = 0.1f;  // units from an end at which it turns back
  static constexpr float kMaxStep = 2 * kArrival;

 protected:
  void onStart() override;
  void physicsTick() override;
  void onCollisionBegin(const Collision& collision) override;
  void onCollisionEnd(const Collision& collision) override;
};

}  // namespace tarvok
