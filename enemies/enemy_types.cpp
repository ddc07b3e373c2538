#include "enemies/enemy_types.h"

#include "enemies/enemy1_controller.h"
#include "platform/registry.h"

namespace tarvok {

void registerEnemyTypes(TypeRegistry& registry) { registry.component<Enemy1Controller>("Enemy1Controller"); }

}  // namespace tarvok
