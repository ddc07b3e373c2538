/*
 * Stores the local position on the first enable and returns to it on later ones, so repeated rises
 * do not add up.
 */
#include "enemies/rise_and_fade.h"

namespace tarvok {

void RiseAndFade::onEnable() {
  if (!moved_) start_ = transform().localPosition();
  moved_ = true;
  transform().setLocalPosition(start_);
  move_ = tweenLocalMoveY(transform(), start_.y + rise, duration);
  if (Label* label = getComponent<Label>()) {
    label->color.a = 1;
    fade_ = tweenAlpha(*label, 0, duration - fadeDelay);
    fade_.setDelay(fadeDelay);
  }
}

void RiseAndFade::onDisable() {
  move_.kill();
  fade_.kill();
}

}  // namespace tarvok
