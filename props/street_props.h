#pragma once
// The small one-shot and reacting props of the street: the drum that a fire bottle sets alight,
// the street lamp that goes dark when struck, the air machine that puts the hero into his jump
// (its lift is the physics of its template), the arrow sign shown when the hero reaches it, and
// effects that remove themselves after a set time.

#include "platform/host.h"
#include "platform/physics.h"
#include "platform/registry.h"

namespace tarvok {

class Drum : public Component {
 public:
  Ref<SceneObject> fire;

  static void describe(TypeBuilder<Drum>& t) { TARVOK_FIELDS(t, fire); }

 protected:
  void onTriggerEnter(Collider& other) override;
};

class FarolaLight : public Component {
 public:
  Ref<SceneObject> lightSprite;
  Ref<Collider> myCollider;

  static void describe(TypeBuilder<FarolaLight>& t) { TARVOK_FIELDS(t, lightSprite, myCollider); }

 protected:
  void onCreate() override {
    if (!myCollider) myCollider = getComponent<Collider>();
  }
  void onTriggerEnter(Collider& other) override;
};

class AirMachine : public Component {
 public:
  static void describe(TypeBuilder<AirMachine>&) {}

 protected:
  void onTriggerEnter(Collider& other) override;
};

class ShowArrow : public Component {
 public:
  Ref<SceneObject> arrow;

  static void describe(TypeBuilder<ShowArrow>& t) { TARVOK_FIELDS(t, arrow); }

 protected:
  void onTriggerEnter(Collider& other) override;
};

class Autodestroy : public Component {
 public:
  float time = 3;  // scaled seconds

  static void describe(TypeBuilder<Autodestroy>& t) { TARVOK_FIELDS(t, time); }

 protected:
  void onStart() override { destroy(object(), time); }
};

}  // namespace tarvok
