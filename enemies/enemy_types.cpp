#include "enemies/enemy_types.h"

#include "enemies/boss.h"
#include "enemies/enemy1_controller.h"
#include "enemies/rise_and_fade.h"
#include "platform/registry.h"

namespace tarvok {

void registerEnemyTypes(TypeRegistry& registry) {
  registry.component<Boss>("Boss");
  registry.component<Enemy1Controller>("Enemy1Controller");
  registry.component<RiseAndFade>("RiseAndFade");
}

}  // namespace tarvok
