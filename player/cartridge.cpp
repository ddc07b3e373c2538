/*
 * Throws casings from the gun and turns each into scenery once it rests. Spawn picks a random
 * template and passes a force to its Cartridge; Launch applies it and schedules ActiveLaunched,
 * the flag frameTick waits for before it tests for rest.
 */
#include "player/cartridge.h"

#include "platform/application.h"

namespace tarvok {

void Cartridge::describe(TypeBuilder<Cartridge>& t) {
  TARVOK_STATE(t, launched, destroyCollider);
  TARVOK_METHODS(t, ActiveLaunched);
}

void Cartridge::Launch(Vec2 force, Transform* collector) {
  cartridgeCollector = collector;
  myRigidbody2D = getComponent<PhysicsBody>();
  myCollider = getComponent<Collider>();
  Random& random = app().random();
  if (myRigidbody2D) {
    myRigidbody2D->addForce(force);
    myRigidbody2D->addTorque(random.range(0.5f, 1.5f));
  }
  // A casing just created has no speed yet, so a test for rest at once could freeze it at the
  // muzzle.
  invoke(&Cartridge::ActiveLaunched, kSettleDelay);
}

void Cartridge::frameTick() {
  if (!launched || !destroyCollider || !myRigidbody2D) return;
  if (!vectorsEqual(myRigidbody2D->velocity(), Vec2(0, 0))) return;
  if (myCollider) destroy(*myCollider);
  destroy(*myRigidbody2D);
  transform().setParent(cartridgeCollector.get());
  launched = false;
}

void CartridgeSpawner::describe(TypeBuilder<CartridgeSpawner>& t) { TARVOK_FIELDS(t, cartridge, cartridgeCollector); }

void CartridgeSpawner::Spawn(bool lookingRight) {
  if (cartridge.empty() || !myTransform) return;
  Random& random = app().random();
  const TemplateRef& chosen = cartridge[std::size_t(random.range(0, static_cast<int>(cartridge.size())))];
  SceneObject* casing = instantiate(chosen, myTransform->position());
  if (!casing) return;
  const float up = random.range(80.f, 100.f);
  // Negative, so it points left as it stands: (-90, 85) facing right becomes (90, 85) facing left.
  const float side = random.range(-100.f, -80.f);
  // Out backward, away from the facing.
  const Vec2 force = lookingRight ? Vec2(side, up) : Vec2(-side, up);
  if (Cartridge* c = casing->getComponent<Cartridge>()) c->Launch(force, cartridgeCollector.get());
}

}  // namespace tarvok
