#include "enemies/block_zone.h"

#include "core/names.h"
#include "platform/log.h"
#include "player/camera_controller.h"
#include "player/player_controller.h"

namespace tarvok {

void BlockZone::describe(TypeBuilder<BlockZone>& t) {
  TARVOK_FIELDS(t, time, cameraController, enemySpawners);
  TARVOK_METHODS(t, ReturnToNormal);
}

void BlockZone::onCreate() {
  myCollider_ = getComponent<BoxCollider>();
  // A map cannot name the camera: without one the zone holds the level's main camera.
  if (!cameraController) {
    if (SceneObject* camera = findWithTag(Tags::MainCamera.name()))
      cameraController = camera->getComponent<CameraController>();
  }
  if (enemySpawners.empty())
    logWarning("content", "the arena zone \"{}\" lists no spawners: it only holds the camera for {} s", object().path(),
               time);
}

void BlockZone::onTriggerEnter(Collider& other) {
  if (!other.object().getComponent<PlayerController>()) return;
  // Two of the hero's colliders may enter in one step: the zone fires once.
  if (!myCollider_ || !myCollider_->enabled()) return;
  myCollider_->setEnabled(false);
  if (cameraController) cameraController->BlockCamera(true);
  for (const Ref<EnemySpawner>& s : enemySpawners) {
    if (!s) continue;
    s->setEnabled(true);
    // A spawner kept switched off until its zone registered for the hero's start signal only
    // now, long after it fired: the zone starts it (one already started goes on as it was).
    s->Launch();
  }
  invoke(&BlockZone::ReturnToNormal, time);
}

void BlockZone::ReturnToNormal() {
  // Without spawners the release is issued once, so that such a zone cannot hold the camera for
  // good.
  if (enemySpawners.empty() && cameraController) cameraController->BlockCamera(false);
  for (const Ref<EnemySpawner>& s : enemySpawners) {
    if (cameraController) cameraController->BlockCamera(false);
    if (!s) continue;  // removed by a destroyer meanwhile
    s->setEnabled(false);
    s->StopSpawn();
  }
}

}  // namespace tarvok
