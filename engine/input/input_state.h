#pragma once
// Raw input as the backends deliver it, for one frame: keys, action axes and buttons driven by
// scripts, touch-registry values driven by scripts, pointer events. The input system reads it.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/math.h"

namespace tarvok::engine {

class GamepadDevice;  // engine/input/gamepad_device.h

struct PointerEvent {
  enum class Kind { Down, Move, Up } kind = Kind::Down;
  Vec2 position{0, 0};  // window pixels, origin top left
};

// Held state plus what changed this frame. Keys are named as in docs/input-script.md.
struct ButtonState {
  bool held = false;
  bool pressedThisFrame = false;
  bool releasedThisFrame = false;
};

// One connected gamepad as the backend sees it. Names are SDL game-controller names ("a",
// "dpleft", "leftx", "lefttrigger"); axes -1..1 with y pointing down, triggers 0..1.
struct GamepadInput {
  std::string name;
  std::map<std::string, ButtonState, std::less<>> buttons;
  std::map<std::string, float, std::less<>> axes;
  std::shared_ptr<GamepadDevice> device;  // rumble; null when it has none
};

struct InputState {
  std::map<std::string, ButtonState, std::less<>> keys;
  // Scripted input player actions (they override what devices say for that action).
  std::map<std::string, float, std::less<>> actionAxes;
  std::map<std::string, ButtonState, std::less<>> actionButtons;
  // Scripted touch registry values.
  std::map<std::string, float, std::less<>> touchAxes;
  std::map<std::string, ButtonState, std::less<>> touchButtons;
  std::vector<PointerEvent> pointerEvents;  // this frame's, in order
  Vec2 pointerPosition{0, 0};
  bool pointerHeld = false;
  // Connected gamepads by device id; plugging in adds an entry, pulling out removes it.
  std::map<int, GamepadInput> gamepads;
  // This frame the window lost its focus or was minimised.
  bool focusLost = false;

  // Clears the per-frame parts; called before a frame's events are applied.
  void beginFrame();
  static void press(ButtonState& b, bool down);
};

}  // namespace tarvok::engine
