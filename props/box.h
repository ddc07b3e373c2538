#pragma once
// A breakable box: struck by the hero's blows or shots (the level's layers decide what reaches
// it), it plays "Break", switches its colliders off and releases a heart or a shield, drawn by
// `heartRate` percent. It stays on the hero's list of interactables (type 0) until the end of its
// "Break" animation calls DestroyGO.

#include "platform/host.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "platform/sprites.h"
#include "props/elements_near.h"

namespace tarvok {

class Box : public Component {
 public:
  int heartRate = 0;  // percent
  Ref<SceneObject> heart;
  Ref<SceneObject> shield;
  Ref<Animator> animator;
  Ref<BoxCollider> childrenCollider;
  NearRecord near;
  bool broken = false;

  static void describe(TypeBuilder<Box>& t);

  // Bound to the end of the "Break" animation.
  void DestroyGO();

 protected:
  void onStart() override;
  void onTriggerEnter(Collider& other) override;
  void onDestroy() override { near.remove(); }
};

}  // namespace tarvok
