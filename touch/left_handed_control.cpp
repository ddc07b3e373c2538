/*
 * Applies the left-handed setting to the groups on every activation and then on each change until
 * deactivation, so a change made while this was inactive is caught up by the Flip in onEnable.
 */
#include "touch/left_handed_control.h"

namespace tarvok {

void LeftHandedControl::describe(TypeBuilder<LeftHandedControl>& t) {
  TARVOK_FIELDS(t, options, gosToFlip);
  TARVOK_METHODS(t, Flip);
}

void LeftHandedControl::onEnable() {
  if (!options) return;
  options->Init();
  Flip();
  listenedTo_ = options;
  listener_ = options->leftHandedModeChanged.add([this] { Flip(); });
}

void LeftHandedControl::onDisable() {
  // Removes from the remembered object, since options may have been reassigned.
  if (listenedTo_) listenedTo_->leftHandedModeChanged.remove(listener_);
  listenedTo_ = nullptr;
}

void LeftHandedControl::Flip() {
  const bool left = options && options->leftHandedMode;
  for (const Ref<Transform>& group : gosToFlip) {
    if (group) group->setLocalEulerAngles(left ? Vec3(0, 180, 0) : Vec3(0, 0, 0));
  }
}

}  // namespace tarvok
