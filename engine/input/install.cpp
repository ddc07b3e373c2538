/*
 * Adds the input system to a runtime once; if it already has one, that stays and no map is read
 * again.
 */
#include "engine/input/install.h"

#include "engine/content/content_loader.h"
#include "engine/host/runtime.h"
#include "engine/input/input_system.h"

namespace tarvok::engine {

void installInput(Runtime& runtime) {
  if (runtime.system<InputSystem>()) return;
  InputMap map = loadInputMap(runtime.content().root() / "input_map.json", userInputMapPath());
  runtime.addSystem(std::make_unique<InputSystem>(std::move(map)));
}

}  // namespace tarvok::engine
