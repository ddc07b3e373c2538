#pragma once
// Input players: named actions (axes and buttons) bound to keys and gamepad controls by the input
// map (content/input_map.json, docs/input.md), the player's gamepads with vibration, and the type
// of the controller used last.
//
// Axes read -1..1 after the map's dead zone; an action name the map lacks reads 0 / not pressed.
// Every action has both faces: an axis action is "held" while its value is not 0, a button action
// reads 1 while held.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvok {

namespace engine {
class InputAccess;
}

enum class ControllerType {
  None,  // nothing used yet this run
  Keyboard,
  Mouse,     // also touches on a desktop
  Joystick,  // gamepads
  Custom,    // scripted input
};

// A gamepad of a player. Obtain it afresh each time from InputPlayer::gamepads(): a gamepad that
// is pulled out is gone at the next frame.
class Gamepad {
 public:
  static constexpr int kMotors = 2;  // 0: low-frequency motor, 1: high-frequency motor

  int deviceId() const { return deviceId_; }
  const std::string& name() const { return name_; }
  bool supportsVibration() const { return supportsVibration_; }
  // Runs one motor at a level 0..1 for a duration in real seconds. The other motor keeps
  // running. A level or duration of 0 stops the motor; other motor indices are ignored.
  void setVibration(int motor, float level, float seconds);
  void stopVibration();
  // The motor's current level (0 once its duration has passed).
  float vibrationLevel(int motor) const;
  float vibrationRemaining(int motor) const;

 private:
  friend class engine::InputAccess;
  struct Motor {
    float level = 0;
    float remaining = 0;
  };
  void send();
  void advance(float seconds);

  int deviceId_ = -1;
  std::string name_;
  bool supportsVibration_ = false;
  std::array<Motor, kMotors> motors_{};
  // Sends (low, high, seconds) to the device.
  std::function<void(float, float, float)> rumble_;
};

class InputPlayer {
 public:
  int id() const { return id_; }

  float getAxis(std::string_view action) const;
  bool getButton(std::string_view action) const;      // held
  bool getButtonDown(std::string_view action) const;  // pressed this frame
  bool getButtonUp(std::string_view action) const;    // released this frame
  // The player's gamepads (its joysticks), in the order they were plugged in.
  std::vector<Gamepad*> gamepads() const;
  void stopVibration();
  ControllerType lastActiveController() const { return lastActive_; }

  // One action's state this frame.
  struct Action {
    float value = 0;
    bool held = false;
    bool pressed = false;
    bool released = false;
  };

 private:
  friend class engine::InputAccess;
  const Action* action(std::string_view name) const;

  int id_ = 0;
  std::map<std::string, Action, std::less<>> actions_;
  std::vector<std::unique_ptr<Gamepad>> gamepads_;
  ControllerType lastActive_ = ControllerType::None;
};

// The player with this id (the game uses 0). Every id has a player, valid for the whole run; only
// player 0 is fed by the input map and the gamepads.
InputPlayer& inputPlayer(int id);
// The controller type used last by any player.
ControllerType lastActiveController();
// Whether play was interrupted this frame: the window lost its focus or was minimised, or the
// gamepad in use was unplugged. A level opens its pause screen on it.
bool playInterrupted();

}  // namespace tarvok
