#include "engine/input/input_state.h"

#include <algorithm>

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

void InputState::press(ButtonState& b, bool down) {
  if (down && !b.held) b.pressedThisFrame = true;
  if (!down && b.held) b.releasedThisFrame = true;
  b.held = down;
}

int FingerIds::down(std::int64_t device, std::int64_t finger) {
  if (const int id = find(device, finger); id >= 0) return id;
  int id = 1;
  while (std::any_of(fingers_.begin(), fingers_.end(), [id](const Finger& f) { return f.id == id; })) ++id;
  fingers_.push_back({device, finger, id});
  return id;
}

int FingerIds::find(std::int64_t device, std::int64_t finger) const {
  for (const Finger& f : fingers_) {
    if (f.device == device && f.finger == finger) return f.id;
  }
  return -1;
}

int FingerIds::up(std::int64_t device, std::int64_t finger) {
  for (auto it = fingers_.begin(); it != fingers_.end(); ++it) {
    if (it->device == device && it->finger == finger) {
      const int id = it->id;
      fingers_.erase(it);
      return id;
    }
  }
  return -1;
}

std::vector<int> FingerIds::held() const {
  std::vector<int> out;
  for (const Finger& f : fingers_) out.push_back(f.id);
  return out;
}

}  // namespace tarvok::engine
