/*
 * Clears the per-frame edges and events while held states, axes and the pointer position carry
 * over.
 */
#include "engine/input/input_state.h"

namespace tarvok::engine {

namespace {
template <class Map>
void settle(Map& buttons) {
  for (auto& [name, b] : buttons) {
    b.pressedThisFrame = false;
    b.releasedThisFrame = false;
  }
}
}  // namespace

void InputState::beginFrame() {
  settle(keys);
  settle(actionButtons);
  settle(touchButtons);
  for (auto& [id, pad] : gamepads) settle(pad.buttons);
  pointerEvents.clear();
  focusLost = false;
}

// A down and an up within one frame leave both edges set and held false.
void InputState::press(ButtonState& b, bool down) {
  if (down && !b.held) b.pressedThisFrame = true;
  if (!down && b.held) b.releasedThisFrame = true;
  b.held = down;
}

}  // namespace tarvok::engine
