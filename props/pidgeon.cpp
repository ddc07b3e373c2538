/*
 * Turns a trigger contact into sounds, a random wait and then Fly. The side is chosen at the
 * contact and kept in flyToLeft, so where the intruder stands at take-off no longer matters.
 */
#include "props/pidgeon.h"

#include "core/audio_manager.h"
#include "platform/application.h"

namespace tarvok {

void Pidgeon::describe(TypeBuilder<Pidgeon>& t) {
  TARVOK_FIELDS(t, destroyTime, delayTime, flySound, pidgeonSound);
  TARVOK_STATE(t, flyToLeft);
  TARVOK_METHODS(t, Fly);
}

void Pidgeon::onCreate() {
  myAnimatior = getComponent<Animator>();
  myCollider = getComponent<Collider>();
  myTransform = &transform();
  Face(app().random().range(0, 100) < 50);
}

void Pidgeon::Face(bool left) {
  if (Transform* root = myTransform ? myTransform->parent() : nullptr)
    root->setLocalEulerAngles(left ? Vec3(0, 180, 0) : Vec3(0, 0, 0));
}

void Pidgeon::onTriggerEnter(Collider& other) {
  if (myCollider) {
    if (!myCollider->enabled()) return;  // startled once
    myCollider->setEnabled(false);
  }
  if (AudioManager* audio = AudioManager::Instance()) {
    audio->PlaySFX(flySound);
    // An empty list is skipped, as there would be no index to draw.
    if (!pidgeonSound.empty())
      audio->PlaySFX(
          pidgeonSound[static_cast<std::size_t>(app().random().range(0, static_cast<int>(pidgeonSound.size())))]);
  }
  const float delay = app().random().range(delayTime.x, delayTime.y);
  // It flees away from the intruder; one straight above it sends it right.
  flyToLeft = other.transform().position().x > myTransform->position().x;
  invoke(&Pidgeon::Fly, delay);
}

void Pidgeon::Fly() {
  // Under a root turned 180 degrees about y, local +x points left, so one kFlight serves both
  // sides.
  Face(flyToLeft);
  if (myAnimatior) myAnimatior->play("PidgeonFly");
  flight_ = tweenLocalMove(*myTransform, myTransform->localPosition() + kFlight, destroyTime);
  flight_.setEase(Ease::InQuad).bindTo(*this);
  Transform* root = myTransform->parent();
  // Without a parent the component's own object is removed instead.
  destroy(root ? root->object() : object(), destroyTime);
}

}  // namespace tarvok
