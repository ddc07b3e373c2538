#pragma once
// An arena lock: when the hero walks into its trigger area it holds the camera and switches its
// own spawners on (starting those that had not started yet) for `time` seconds; then it releases the camera and
// switches them off and cancels their pending spawns, whether or not their enemies have been beaten. It fires once.
//
// A zone that lists no spawners still releases the camera when its time ends (it is reported as
// a content warning when it is created).

#include <vector>

#include "enemies/enemy_spawner.h"
#include "platform/host.h"
#include "platform/physics.h"
#include "platform/registry.h"

namespace tarvok {

class CameraController;

class BlockZone : public Component {
 public:
  float time = 0;
  Ref<CameraController> cameraController;
  std::vector<Ref<EnemySpawner>> enemySpawners;

  static void describe(TypeBuilder<BlockZone>& t);

  void ReturnToNormal();

 protected:
  void onCreate() override;
  void onTriggerEnter(Collider& other) override;

 private:
  Ref<BoxCollider> myCollider_;
};

}  // namespace tarvok
