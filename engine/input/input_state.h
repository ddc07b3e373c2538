#pragma once
// Raw input as the backends deliver it, for one frame: keys, action axes and buttons driven by
// scripts, touch-registry values driven by scripts, pointer events. The input system reads it.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/math.h"

namespace tarvok::engine {

class GamepadDevice;  // engine/input/gamepad_device.h

// One pointer's event. The mouse is pointer 0; each finger on a touch screen is its own pointer
// (1 and up) from the moment it goes down until it goes up.
inline constexpr int kMousePointer = 0;
struct PointerEvent {
  enum class Kind { Down, Move, Up } kind = Kind::Down;
  Vec2 position{0, 0};  // window pixels, origin top left
  int pointerId = kMousePointer;
};

// Pointer ids for the fingers of touch devices: a finger that goes down takes the smallest free
// id from 1 up and keeps it until it goes up, so ids stay small and a lifted finger's id is
// reused by the next touch.
class FingerIds {
 public:
  // The id of a finger going down (its old id if it is down already).
  int down(std::int64_t device, std::int64_t finger);
  // The id of a finger that is down, or -1.
  int find(std::int64_t device, std::int64_t finger) const;
  // Frees the finger's id and returns it, or -1 when the finger was not down.
  int up(std::int64_t device, std::int64_t finger);
  // The ids of every finger that is down, in the order they went down.
  std::vector<int> held() const;
  void clear() { fingers_.clear(); }

 private:
  struct Finger {
    std::int64_t device, finger;
    int id;
  };
  std::vector<Finger> fingers_;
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
  std::vector<PointerEvent> pointerEvents;  // this frame's, in order, mouse and fingers
  Vec2 pointerPosition{0, 0};               // the mouse's
  bool pointerHeld = false;                 // the mouse's
  // A touch screen is known: the device reports one, or a finger event has arrived this run.
  bool touchScreen = false;
  // Connected gamepads by device id; plugging in adds an entry, pulling out removes it.
  std::map<int, GamepadInput> gamepads;
  // This frame the window lost its focus or was minimised.
  bool focusLost = false;

  // Clears the per-frame parts; called before a frame's events are applied.
  void beginFrame();
  static void press(ButtonState& b, bool down);
};

}  // namespace tarvok::engine
