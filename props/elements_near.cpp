/*
 * Keeps a copy of the record it appends to the hero's shared list, so that a later removal can
 * find its equal by value.
 */
#include "props/elements_near.h"

#include <algorithm>

namespace tarvok {

void NearRecord::add(Transform& own, int type) {
  if (registered_) return;
  near_ = {&own, type};
  PlayerController::elementsNear.push_back(near_);
  registered_ = true;
}

void NearRecord::remove() {
  if (!registered_) return;
  registered_ = false;
  auto& list = PlayerController::elementsNear;
  auto it = std::find(list.begin(), list.end(), near_);
  if (it != list.end()) list.erase(it);
}

}  // namespace tarvok
