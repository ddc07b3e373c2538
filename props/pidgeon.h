#pragma once
// A pigeon resting in the street. The component sits on a child of the pigeon's root, which is
// what turns (an unturned pigeon faces right) and what goes. Anything coming near startles it
// once: it coos and flaps, and after a delay drawn from `delayTime` flies off away from the
// intruder, to be removed `destroyTime` seconds after take-off.

#include <vector>

#include "platform/audio.h"
#include "platform/host.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "platform/sprites.h"
#include "platform/tween.h"

namespace tarvok {

class Pidgeon : public Component {
 public:
  float destroyTime = 0;
  Vec2 delayTime{0, 0};  // x: shortest, y: longest, seconds
  AudioClipRef flySound;
  std::vector<AudioClipRef> pidgeonSound;
  Ref<Animator> myAnimatior;
  Ref<Collider> myCollider;
  bool flyToLeft = false;
  Ref<Transform> myTransform;

  static void describe(TypeBuilder<Pidgeon>& t);

  void Fly();

  // The flight: up and away in the root's frame (its turn decides the side), over destroyTime.
  static constexpr Vec3 kFlight{7, 4.5f, 0};

 protected:
  void onCreate() override;
  void onTriggerEnter(Collider& other) override;

 private:
  void Face(bool left);
  Tween flight_;
};

}  // namespace tarvok
