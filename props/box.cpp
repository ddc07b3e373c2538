#include "props/box.h"

#include "platform/application.h"

namespace tarvok {

void Box::describe(TypeBuilder<Box>& t) {
  TARVOK_FIELDS(t, heartRate, heart, shield, animator, childrenCollider);
  TARVOK_STATE(t, broken);
  TARVOK_METHODS(t, DestroyGO);
}

void Box::onStart() { near.add(transform(), 0); }

void Box::onTriggerEnter(Collider&) {
  // Switching the colliders off drops the other contacts of this step, but a blow that lands
  // through another collider of the same step must not release a second prize either.
  if (broken) return;
  broken = true;
  if (animator) animator->setTrigger("Break");
  if (BoxCollider* own = getComponent<BoxCollider>()) own->setEnabled(false);
  if (childrenCollider) childrenCollider->setEnabled(false);
  const int r = app().random().range(0, 100);
  SceneObject* prize = (r < heartRate ? heart : shield).get();
  if (!prize) return;
  prize->setActive(true);
  prize->transform().setParent(nullptr, true);
}

void Box::DestroyGO() {
  near.remove();
  destroy(object());
}

}  // namespace tarvok
