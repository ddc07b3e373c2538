#include "enemies/enemy_spawner.h"

#include "enemies/enemy1_controller.h"
#include "enemies/enemy2_controller.h"
#include "enemies/enemy_interface.h"
#include "enemies/lakitu.h"
#include "platform/application.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/sprites.h"
#include "player/player_controller.h"

namespace tarvok {

namespace {
// A repeating delayed call needs a period; a spawner that spawns by time every 0 s is refused.
void CheckSpawnTime(const EnemySpawner& s) {
  if (s.spawnByTime && s.spawnTime < 1)
    throw ContentError(
        "a spawnTime of at least 1 second for a spawner that spawns by time, not " + std::to_string(s.spawnTime),
        "/spawnTime");
}
}  // namespace

void EnemySpawner::describe(TypeBuilder<EnemySpawner>& t) {
  TARVOK_FIELDS(t, spawnByTime, spawnTime, enemyGO, playerTransform, setTransparent, setChild, spawnOutsideCamera,
                oneAtTime, spawnAtScore, chance, score);
  TARVOK_STATE(t, spawnedTransform, spawning, launched, visible);
  TARVOK_METHODS(t, Launch, Spawn, Stop, StopSpawn);
  t.check(&CheckSpawnTime);
}

void EnemySpawner::onCreate() {
  if (setTransparent) {
    if (SpriteRenderer* r = getComponent<SpriteRenderer>()) r->color = Color{0, 0, 0, 0};
  }
}

void EnemySpawner::onEnable() {
  // A spawner switched on by an arena zone missed the visibility changes of its time off: it
  // takes its renderer's word for whether it is on screen now.
  if (const Renderer* r = getComponent<Renderer>()) visible = r->isVisible();
}

void EnemySpawner::onStart() {
  myTrasnform = &transform();
  PlayerController* hero = FindHero();
  if (!hero) return;
  Ref<EnemySpawner> self(this);
  launcher_ = hero;
  launchEntry_ = hero->startSpawners.add([self] {
    if (self) self->Launch();
  });
  score = hero->score;
}

PlayerController* EnemySpawner::FindHero() {
  // A map cannot name the hero: without a given transform the spawner serves the level's hero.
  if (!playerTransform) {
    if (PlayerController* hero = findComponent<PlayerController>()) playerTransform = &hero->transform();
  }
  if (!playerTransform) {
    logWarning("content", "the spawner \"{}\" finds no hero: it never starts", object().path());
    return nullptr;
  }
  PlayerController* hero = playerTransform->object().getComponent<PlayerController>();
  if (!hero)
    logWarning("content", "the spawner \"{}\" is given \"{}\", which is not the hero: it never starts", object().path(),
               playerTransform->object().path());
  return hero;
}

void EnemySpawner::onDestroy() {
  if (launcher_) launcher_->startSpawners.remove(launchEntry_);
}

void EnemySpawner::Launch() {
  if (launched) return;
  launched = true;
  // Started by an arena zone in the frame that switched it on, before its first tick.
  if (!playerTransform) FindHero();
  if (spawnByTime)
    invokeRepeating(&EnemySpawner::Spawn, 0, static_cast<float>(spawnTime));
  else
    spawning = false;  // the frame tick takes over
}

void EnemySpawner::frameTick() {
  if (!spawnedTransform && !spawnByTime && !spawning) {
    invoke(&EnemySpawner::Spawn, static_cast<float>(spawnTime));
    spawning = true;
  }
}

void EnemySpawner::Spawn() {
  const bool refused =
      (spawnOutsideCamera && visible) || (oneAtTime && spawnedTransform) || (score && score->value < spawnAtScore);
  // r in 0..99 spawns when r <= chance: 100 and 99 always, 0 once in a hundred.
  if (!refused && app().random().range(0, 100) <= chance && enemyGO) {
    if (SceneObject* enemy = instantiate(enemyGO)) {
      Transform& t = enemy->transform();
      spawnedTransform = &t;
      if (Enemy1Controller* e = enemy->getComponent<Enemy1Controller>()) e->playerTransform = playerTransform;
      if (Enemy2Controller* e = enemy->getComponent<Enemy2Controller>()) e->playerTransform = playerTransform;
      if (Lakitu* e = enemy->getComponent<Lakitu>()) e->playerTransform = playerTransform;
      if (setChild) {
        t.setParent(&transform());
        t.setLocalPosition({0, 0, 0});
        if (PhysicsBody* body = enemy->getComponent<PhysicsBody>()) body->setGravityScale(0);
      } else {
        t.setParent(nullptr);
        t.setPosition(transform().position());
      }
      t.setLocalScale({1, 1, 1});
    }
  }
  spawning = false;
}

void EnemySpawner::Stop() {
  if (!spawnedTransform) return;
  if (IEnemyInterface* enemy = spawnedTransform->object().getComponent<IEnemyInterface>()) enemy->Stop();
}

void EnemySpawner::StopSpawn() { cancelInvoke(&EnemySpawner::Spawn); }

}  // namespace tarvok
