#pragma once
// The drone: glides at its own height toward a point `xDistance` behind the hero's back,
// re-aiming as he turns, and drops `objectToLaunch` at him every `atackRateTime` seconds. One hit
// of any strength destroys it: it scores, shows "+N" and plays its "Destroy" animation, whose
// last frame calls `DestroyGO`.
//
// Its sprite renderer sits on its own object: the drone hears when it comes into view.

#include "core/int_variable.h"
#include "enemies/enemy_interface.h"
#include "platform/audio.h"
#include "platform/host.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace tarvok {

class PlayerController;

class Lakitu : public Component, public IEnemyInterface {
 public:
  Ref<Transform> playerTransform;
  float xDistance = 0;
  float speed = 0;
  float atackRateTime = 1;
  TemplateRef objectToLaunch;
  Ref<Transform> launchPosition;
  float angle = 0;
  AudioClipRef atackSound;
  AudioClipRef dieSound;
  AudioClipRef appearSound;
  Ref<AudioSource> droneSourceSound;
  int points = 0;
  Ref<Label> pointsText;
  IntVariable* score = nullptr;
  Ref<Transform> myTransform;
  bool die = false;
  Ref<PlayerController> playerController;

  static void describe(TypeBuilder<Lakitu>& t);

  bool TakeDamage(int damage) override;
  void Stop() override { die = true; }
  void Atack();
  void DestroyGO();

 protected:
  void onStart() override;
  void frameTick() override;
  void onBecameVisible() override;
};

}  // namespace tarvok
