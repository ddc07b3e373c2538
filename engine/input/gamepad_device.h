#pragma once
// The part of a gamepad that differs between backends: its rumble motors.

#include <string>

namespace tarvok::engine {

class GamepadDevice {
 public:
  virtual ~GamepadDevice() = default;
  virtual bool supportsRumble() const = 0;
  // Levels 0..1 of the low- and high-frequency motors, for a duration in seconds (0 stops both).
  virtual void rumble(float low, float high, float seconds) = 0;
};

}  // namespace tarvok::engine
