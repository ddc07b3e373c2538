#include "engine/input/input_state.h"

namespace tarvok::engine {

namespace {
void clearEdges(std::map<std::string, ButtonState, std::less<>>& buttons) {
  for (auto& [name, b] : buttons) b.pressedThisFrame = b.releasedThisFrame = false;
}
}  // namespace

void InputState::beginFrame() {
  clearEdges(keys);
  clearEdges(actionButtons);
  clearEdges(touchButtons);
  for (auto& [id, pad] : gamepads) clearEdges(pad.buttons);
  pointerEvents.clear();
}

void InputState::press(ButtonState& b, bool down) {
  if (down && !b.held) b.pressedThisFrame = true;
  if (!down && b.held) b.releasedThisFrame = true;
  b.held = down;
}

}  // namespace tarvok::engine
