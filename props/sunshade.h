#pragma once
// A sunshade (a trampoline): whatever lands on it from above plays "Bounce", and the hero is
// thrown upward with the impulse `force`. Touching it from the side or from below does nothing.

#include "platform/audio.h"
#include "platform/host.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "platform/sprites.h"

namespace tarvok {

class Sunshade : public Component {
 public:
  float force = 300;  // an impulse: the hero's take-off speed times his mass
  AudioClipRef sound;
  Ref<Animator> myAnimator;

  static void describe(TypeBuilder<Sunshade>& t) { TARVOK_FIELDS(t, force, sound); }

 protected:
  void onCreate() override { myAnimator = object().getComponentInChildren<Animator>(); }
  void onCollisionBegin(const Collision& collision) override;
};

}  // namespace tarvok
