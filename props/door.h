#pragma once
// A door to another scene. The hero keeps the door whose area he stands in and, when the player
// pushes up while he stands on the floor there, calls LoadLevel: the flow screens fade to black,
// keep the play time and load `levelToLoad`.

#include <string>

#include "platform/host.h"
#include "platform/registry.h"

namespace tarvok {

class GameplayMenuController;

class Door : public Component {
 public:
  std::string levelToLoad;
  Ref<GameplayMenuController> controller;

  static void describe(TypeBuilder<Door>& t);

  void LoadLevel();

 protected:
  void onStart() override;
};

}  // namespace tarvok
