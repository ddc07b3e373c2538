#pragma once
// Lets animation events show and hide the sprite of their object. An animator state without a
// clip keeps the last frame on screen; an effect that should vanish (the shield bubble after its
// pop) hides its sprite at the end of its last clip and shows it again when it starts anew.

#include "platform/host.h"
#include "platform/registry.h"
#include "platform/sprites.h"

namespace tarvok {

class SpriteSwitch : public Component {
 public:
  static void describe(TypeBuilder<SpriteSwitch>& t) { TARVOK_METHODS(t, ShowSprite, HideSprite); }

  void ShowSprite() { set(true); }
  void HideSprite() { set(false); }

 private:
  void set(bool shown) {
    if (auto* r = getComponent<SpriteRenderer>()) r->setEnabled(shown);
  }
};

}  // namespace tarvok
