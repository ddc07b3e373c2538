#include "props/door.h"

#include "gameplay_ui/gameplay_menu_controller.h"

namespace tarvok {

void Door::describe(TypeBuilder<Door>& t) {
  TARVOK_FIELDS(t, levelToLoad, controller);
  TARVOK_METHODS(t, LoadLevel);
}

void Door::onStart() {
  // A level built around the shared level frame cannot name the frame's parts from its own file:
  // the door then takes the flow screens of its scene.
  if (!controller) controller = findComponent<GameplayMenuController>();
}

void Door::LoadLevel() {
  if (controller) controller->LoadScene(levelToLoad, true);
}

}  // namespace tarvok
