#pragma once
// Papers lying in the street that blow away from whoever passes, once: straight up when the
// intruder is right over them, else away from its side.

#include "platform/host.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "platform/sprites.h"

namespace tarvok {

class PapersVFX : public Component {
 public:
  Ref<ClipPlayer> myAnimation;
  Ref<Collider> myCollider;
  Ref<Transform> myTransform;

  static void describe(TypeBuilder<PapersVFX>&) {}

  // The clip for an intruder at this x offset (papers' x minus intruder's x).
  static const char* ClipFor(float d);

 protected:
  void onCreate() override;
  void onTriggerEnter(Collider& other) override;
};

}  // namespace tarvok
