#pragma once
// A pane of glass the hero can stand on. Each hit shows the next of `states`; the hit that
// reaches the last one (the shattered look) plays the shards and switches the collider off, so
// whatever stood on it falls. Hits are the hero landing on it from above and the hero's shots and
// punches crossing it. A spent casing that lands on it keeps its body, so that it falls too.

#include <vector>

#include "platform/audio.h"
#include "platform/host.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "platform/sprites.h"

namespace tarvok {

class GlassCeiling : public Component {
 public:
  std::vector<SpriteRef> states;
  Ref<SpriteRenderer> mySpriteRenderer;
  Ref<BoxCollider> myBoxCollider2D;
  AudioClipRef previousSound;
  AudioClipRef breakSound;
  Ref<ParticleEmitter> particles;
  int pointer = 0;

  static void describe(TypeBuilder<GlassCeiling>& t);

  void TakeDamage();

 protected:
  void onCreate() override;
  void onTriggerEnter(Collider& other) override;
  void onCollisionBegin(const Collision& collision) override;

 private:
  void Show();
};

}  // namespace tarvok
