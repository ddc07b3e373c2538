#pragma once
// The gun lying in the street: the hero who walks into it is armed from then on.

#include "platform/audio.h"
#include "platform/host.h"
#include "platform/physics.h"
#include "platform/registry.h"

namespace tarvok {

class TakeGun : public Component {
 public:
  AudioClipRef takeGunSound;

  static void describe(TypeBuilder<TakeGun>& t) { TARVOK_FIELDS(t, takeGunSound); }

 protected:
  void onTriggerEnter(Collider& other) override;
};

}  // namespace tarvok
