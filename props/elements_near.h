#pragma once
// The props' side of the hero's list of interactables: each prop keeps the record it added, so
// that it removes exactly that record (the first equal one) and nothing else.

#include "platform/host.h"
#include "player/player_controller.h"

namespace tarvok {

class NearRecord {
 public:
  // Adds (own transform, type) to the hero's list; a second call while registered does nothing.
  void add(Transform& own, int type);
  // Removes the record from the list, if it is still there.
  void remove();
  bool registered() const { return registered_; }
  const PlayerController::ElementsNear& near() const { return near_; }

 private:
  PlayerController::ElementsNear near_;
  bool registered_ = false;
};

}  // namespace tarvok
