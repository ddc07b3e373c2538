/*
 * Destroys an entering collider's object only when that same object carries an EnemySpawner.
 */
#include "enemies/enemy_destroyer.h"

#include "enemies/enemy_spawner.h"

namespace tarvok {

void EnemyDestroyer::onTriggerEnter(Collider& other) {
  if (other.object().getComponent<EnemySpawner>()) destroy(other.object());
}

}  // namespace tarvok
