#pragma once
// Spent casings: the ejector on the gun throws one out backward with each shot; the casing
// tumbles away and, once it lies still, drops its physics and stays as a plain sprite.

#include <vector>

#include "platform/host.h"
#include "platform/physics.h"
#include "platform/registry.h"

namespace tarvok {

class Cartridge : public Component {
 public:
  Ref<PhysicsBody> myRigidbody2D;
  Ref<Collider> myCollider;
  bool launched = false;
  bool destroyCollider = true;
  Ref<Transform> cartridgeCollector;

  static void describe(TypeBuilder<Cartridge>& t);

  // A continuous force and a little spin; it may settle half a second later.
  void Launch(Vec2 force, Transform* collector);
  void ChangeDestroyCollider(bool value) { destroyCollider = value; }
  void ActiveLaunched() { launched = true; }

  static constexpr float kSettleDelay = 0.5f;

 protected:
  void frameTick() override;
};

class CartridgeSpawner : public Component {
 public:
  std::vector<TemplateRef> cartridge;
  // Where resting casings are gathered; without one they stay at the scene root.
  Ref<Transform> cartridgeCollector;
  Ref<Transform> myTransform;

  static void describe(TypeBuilder<CartridgeSpawner>& t);

  void Spawn(bool lookingRight);

 protected:
  void onCreate() override { myTransform = &transform(); }
};

}  // namespace tarvok
