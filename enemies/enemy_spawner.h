#pragma once
// Brings enemies into a level: creates instances of one enemy template at its own place, either
// every `spawnTime` seconds (`spawnByTime`) or `spawnTime` seconds after its previous enemy is
// gone, once the score has reached `spawnAtScore`, with a chance in percent, never while it is
// on screen (`spawnOutsideCamera`) and never while its previous enemy lives (`oneAtTime`).
// Nothing happens before `Launch`, which the hero's start signal `startSpawners` calls when he
// first lands in the level (and again when the boss fight starts, which changes nothing).
//
// Its object carries a sprite renderer, through which it is seen or not seen by the camera, and
// a collider, through which an EnemyDestroyer meets it.

#include "core/int_variable.h"
#include "platform/callback_list.h"
#include "platform/host.h"
#include "platform/registry.h"

namespace tarvok {

class PlayerController;

class EnemySpawner : public Component {
 public:
  bool spawnByTime = false;
  int spawnTime = 1;
  TemplateRef enemyGO;
  Ref<Transform> playerTransform;
  bool setTransparent = true;
  bool setChild = false;
  bool spawnOutsideCamera = false;
  bool oneAtTime = false;
  int spawnAtScore = 0;
  int chance = 100;
  IntVariable* score = nullptr;
  Ref<Transform> myTrasnform;
  Ref<Transform> spawnedTransform;
  bool spawning = true;
  bool launched = false;
  bool visible = false;

  static void describe(TypeBuilder<EnemySpawner>& t);

  void Launch();
  void Spawn();
  // Freezes the enemy this spawner created last; spawning goes on.
  void Stop();
  // Cancels every pending or repeating "Spawn".
  void StopSpawn();

 protected:
  void onCreate() override;
  void onEnable() override;
  void onStart() override;
  void frameTick() override;
  void onBecameVisible() override { visible = true; }
  void onBecameInvisible() override { visible = false; }
  void onDestroy() override;

 private:
  // The hero on `playerTransform`, or the level's hero when none is given (null, and a warning,
  // when there is none).
  PlayerController* FindHero();
  // Where `Launch` was registered, so that a spawner removed before the level ends leaves
  // nothing behind on the hero's list.
  Ref<PlayerController> launcher_;
  CallbackList::Id launchEntry_ = 0;
};

}  // namespace tarvok
