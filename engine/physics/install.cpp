/*
 * Makes the physics components known by name and gives the runtime its PhysicsSystem.
 */
#include "engine/physics/install.h"

#include "engine/physics/physics_system.h"

namespace tarvok::engine {

void installPhysics(Runtime& runtime) {
  types()
      .component<PhysicsBody>("PhysicsBody")
      .component<BoxCollider>("BoxCollider")
      .component<CircleCollider>("CircleCollider")
      .component<CapsuleCollider>("CapsuleCollider")
      .component<ForceZone>("ForceZone");
  // A runtime that already has one keeps it, so calling again adds no second.
  if (!runtime.system<PhysicsSystem>()) runtime.addSystem(std::make_unique<PhysicsSystem>(runtime));
}

}  // namespace tarvok::engine
