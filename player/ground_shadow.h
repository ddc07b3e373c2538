#pragma once
// A shadow that stays on the floor under its parent: it follows him sideways, keeps to the floor
// below when he jumps, shrinks and fades with the height and is hidden over a gap.

#include "platform/host.h"
#include "platform/registry.h"
#include "platform/sprites.h"

namespace tarvok {

class GroundShadow : public Component {
 public:
  float maxHeight = 3;    // above this much floor below, no shadow
  float smallest = 0.4f;  // its scale at maxHeight
  float faintest = 0.3f;  // its alpha at maxHeight, as a share of its own
  float lift = 0.02f;     // drawn this far above the floor's top

  static void describe(TypeBuilder<GroundShadow>& t) { TARVOK_FIELDS(t, maxHeight, smallest, faintest, lift); }

 protected:
  void onCreate() override;
  void frameTick() override;

 private:
  SpriteRenderer* renderer_ = nullptr;
  float alpha_ = 1;
  Vec3 scale_{1, 1, 1};
};

}  // namespace tarvok
