#pragma once
// Raw input as the backends deliver it, for one frame: keys, action axes and buttons driven by
// scripts, touch-registry values driven by scripts, pointer events. The input system reads it.

#include <map>
#include <string>
#include <vector>

#include "platform/math.h"

namespace tarvok::engine {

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

  // Clears the per-frame parts; called before a frame's events are applied.
  void beginFrame();
  static void press(ButtonState& b, bool down);
};

}  // namespace tarvok::engine
