/*
 * Ties the component classes of the hero, the camera and their helpers to the string names the
 * registry knows them by.
 */
#include "player/player_types.h"

#include "platform/registry.h"
#include "player/bullet.h"
#include "player/camera_controller.h"
#include "player/cartridge.h"
#include "player/ground_shadow.h"
#include "player/player_controller.h"
#include "player/sprite_switch.h"
#include "player/timed_destroy.h"

namespace tarvok {

// The strings stand apart from the C++ names, so renaming a class leaves its registered name as it
// was.
void registerPlayerTypes(TypeRegistry& registry) {
  registry.component<PlayerController>("PlayerController");
  registry.component<CameraController>("CameraController");
  registry.component<TimedDestroy>("TimedDestroy");
  registry.component<Bullet>("Bullet");
  registry.component<CartridgeSpawner>("CartridgeSpawner");
  registry.component<Cartridge>("Cartridge");
  registry.component<GroundShadow>("GroundShadow");
  registry.component<SpriteSwitch>("SpriteSwitch");
}

}  // namespace tarvok
