#include "player/player_types.h"

#include "platform/registry.h"
#include "player/camera_controller.h"
#include "player/player_controller.h"
#include "player/timed_destroy.h"

namespace tarvok {

void registerPlayerTypes(TypeRegistry& registry) {
  registry.component<PlayerController>("PlayerController");
  registry.component<CameraController>("CameraController");
  registry.component<TimedDestroy>("TimedDestroy");
}

}  // namespace tarvok
