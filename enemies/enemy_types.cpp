/*
 * Hands each enemy component class to the type registry under a string name that repeats the class
 * name. One call covers the whole set; the function keeps no state, and a component class added to
 * the set needs its own line.
 */
#include "enemies/enemy_types.h"

#include "enemies/block_zone.h"
#include "enemies/boss.h"
#include "enemies/enemy1_controller.h"
#include "enemies/enemy2_controller.h"
#include "enemies/enemy_destroyer.h"
#include "enemies/enemy_spawner.h"
#include "enemies/lakitu.h"
#include "enemies/rise_and_fade.h"
#include "platform/registry.h"

namespace tarvok {

void registerEnemyTypes(TypeRegistry& registry) {
  registry.component<Boss>("Boss");
  registry.component<Enemy1Controller>("Enemy1Controller");
  registry.component<RiseAndFade>("RiseAndFade");
  registry.component<Enemy2Controller>("Enemy2Controller");
  registry.component<Lakitu>("Lakitu");
  registry.component<EnemySpawner>("EnemySpawner");
  registry.component<BlockZone>("BlockZone");
  registry.component<EnemyDestroyer>("EnemyDestroyer");
}

}  // namespace tarvok
