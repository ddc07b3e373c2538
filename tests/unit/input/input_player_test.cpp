// Input players fed through the map: keys and gamepads, dead zone, pressed-this-frame across
// frames, scripted overrides, hot plug, vibration and the touch names fed by keys.

#include <gtest/gtest.h>

#include "engine/input/gamepad_device.h"
#include "engine/input/input_system.h"
#include "platform/input.h"
#include "platform/touch.h"

namespace tarvok::engine {
namespace {

// Records every command in order and drives nothing, so the last entry is what the motors were
// last told. One command carries both motor levels and a single duration, which the vibration
// tests below depend on.
struct FakeRumble : GamepadDevice {
  bool supportsRumble() const override { return true; }
  void rumble(float low, float high, float seconds) override { calls.push_back({low, high, seconds}); }
  struct Call {
    float low, high, seconds;
  };
  std::vector<Call> calls;
};

constexpr float kFrame = 1.0f / 60;

// The system is fed by hand with a state the test owns, while players and touch input are reached
// through global functions. The state lives as long as the test, so a key stays down over later
// frames until it is released.
class InputPlayers : public ::testing::Test {
 protected:
  InputPlayers()
      : system_(parseInputMap(Json::parse(R"({
          "deadZone": 0.2,
          "actions": {
            "Move Horizontal": {"kind": "axis", "keys": ["right"], "negativeKeys": ["left"],
                                "buttons": ["dpright"], "negativeButtons": ["dpleft"], "axes": ["leftx"]},
            "Move Vertical": {"kind": "axis", "keys": ["up"], "negativeKeys": ["down"], "axes": ["-lefty"]},
            "Jump": {"kind": "button", "keys": ["space"], "buttons": ["a"]},
            "UISubmit": {"kind": "button", "keys": ["return"], "buttons": ["a"]}},
          "touch": {"TouchSubmit": {"kind": "button", "keys": ["x"], "buttons": ["x"], "axes": ["righttrigger"]}}
        })"))) {}

  // One frame: the edits are applied as a backend would, then the system reads the state.
  void frame(const std::function<void(InputState&)>& edit = {}) {
    // The order matters: beginFrame ends the previous frame's pressed and released marks, so edits
    // made after it count as this frame's, and update then reads them. A press made before
    // beginFrame would not follow the order used here.
    state_.beginFrame();
    if (edit) edit(state_);
    system_.update(state_, kFrame);
  }
  void key(const char* name, bool down) { InputState::press(state_.keys[name], down); }
  // The pad joins the player only at the next update, so call frame() before asking for gamepads.
  // Leaving the device null gives a pad without vibration. The returned reference is good only
  // while the pad stays in the state; clearing the gamepads ends it.
  GamepadInput& plugGamepad(int id, std::shared_ptr<GamepadDevice> device = nullptr) {
    GamepadInput& g = state_.gamepads[id];
    g.name = "Test Pad " + std::to_string(id);
    g.device = std::move(device);
    return g;
  }
  InputPlayer& player() { return inputPlayer(0); }

  InputSystem system_;
  InputState state_;
};

// A name missing from the map is no error: it reads 0 and not pressed, even while some other key
// is down.
TEST_F(InputPlayers, UnknownActionReadsZeroAndNotPressed) {
  frame([&](InputState&) { key("space", true); });
  EXPECT_EQ(player().getAxis("Fly"), 0);
  EXPECT_FALSE(player().getButtonDown("Fly"));
}

TEST_F(InputPlayers, PressedThisFrameAcrossFrames) {
  frame([&](InputState&) { key("space", true); });
  EXPECT_TRUE(player().getButtonDown("Jump"));
  EXPECT_TRUE(player().getButton("Jump"));
  frame();  // still held
  EXPECT_FALSE(player().getButtonDown("Jump"));
  EXPECT_TRUE(player().getButton("Jump"));
  frame([&](InputState&) { key("space", false); });
  // The release is reported for one frame, just as the press was, and the held state is already
  // false in that frame.
  EXPECT_TRUE(player().getButtonUp("Jump"));
  EXPECT_FALSE(player().getButton("Jump"));
  frame();
  EXPECT_FALSE(player().getButtonUp("Jump"));
  // Down and up between two frames still counts as one press.
  frame([&](InputState&) {
    key("space", true);
    key("space", false);
  });
  EXPECT_TRUE(player().getButtonDown("Jump"));
  frame();
  EXPECT_FALSE(player().getButtonDown("Jump"));
  // The press and release of a quick tap are spread over two frames: down is reported in the first
  // and up in the next, so code that looks once per frame sees both.
  EXPECT_TRUE(player().getButtonUp("Jump"));
}

TEST_F(InputPlayers, KeysGiveFullAxesAndOppositeKeysCancel) {
  frame([&](InputState&) { key("left", true); });
  EXPECT_EQ(player().getAxis("Move Horizontal"), -1);
  // An axis can be asked about as a button too, and its negative key counts as a press.
  EXPECT_TRUE(player().getButtonDown("Move Horizontal"));
  frame([&](InputState&) { key("right", true); });
  // Left is still held from the first frame, so -1 and +1 add up to 0. Once left is released only
  // right remains, and the axis reads 1.
  EXPECT_EQ(player().getAxis("Move Horizontal"), 0);
  frame([&](InputState&) { key("left", false); });
  EXPECT_EQ(player().getAxis("Move Horizontal"), 1);
}

TEST_F(InputPlayers, StickAxesPassTheDeadZoneAndYPointsUp) {
  GamepadInput& pad = plugGamepad(7);
  struct Case {
    float raw, expected;
  };
  // Beyond the dead zone of 0.2 the rest is stretched back to the full range: (0.6 - 0.2) / 0.8 =
  // 0.5, and 1 stays 1. A value exactly on the edge still reads 0, and the sign is kept.
  for (const Case c : {Case{0.1f, 0}, Case{0.2f, 0}, Case{-0.2f, 0}, Case{0.6f, 0.5f}, Case{1, 1}, Case{-1, -1}}) {
    pad.axes["leftx"] = c.raw;
    frame();
    EXPECT_NEAR(player().getAxis("Move Horizontal"), c.expected, 1e-6) << c.raw;
  }
  pad.axes["lefty"] = -1;  // SDL: stick pushed up
  frame();
  // The map binds "-lefty", so the raw -1 is flipped and up reads as +1.
  EXPECT_EQ(player().getAxis("Move Vertical"), 1);
}

TEST_F(InputPlayers, StrongestSourceWinsBetweenKeyAndStick) {
  GamepadInput& pad = plugGamepad(1);
  pad.axes["leftx"] = 0.6f;  // 0.5 after the dead zone
  frame([&](InputState&) { key("left", true); });
  // Sources are compared by size regardless of sign: the key's -1 beats the stick's 0.5, and the
  // two are not added together.
  EXPECT_EQ(player().getAxis("Move Horizontal"), -1);
  frame([&](InputState& s) { InputState::press(s.gamepads[1].buttons["dpright"], true); });
  // dpad right (+1) and key left (-1) are equally strong: the first one read, the keyboard, stays.
  EXPECT_EQ(player().getAxis("Move Horizontal"), -1);
}

TEST_F(InputPlayers, ScriptedValuesOverrideTheDevices) {
  frame([&](InputState& s) {
    key("right", true);
    s.actionAxes["Move Horizontal"] = -0.25f;
    InputState::press(s.actionButtons["Jump"], true);
  });
  // The scripted value wins over the right key, which alone would give 1. It also skips the dead
  // zone, which would have shrunk 0.25 to 0.0625.
  EXPECT_FLOAT_EQ(player().getAxis("Move Horizontal"), -0.25f);
  EXPECT_TRUE(player().getButtonDown("Jump"));
  // The key pressed in the same frame still decides the last active type, although the scripted
  // values decide what the actions read.
  EXPECT_EQ(lastActiveController(), ControllerType::Keyboard);
}

TEST_F(InputPlayers, LastActiveControllerFollowsTheDevices) {
  // Players are global, so a new system has to start from None whatever an earlier test in the
  // same process left behind.
  EXPECT_EQ(lastActiveController(), ControllerType::None);
  frame([&](InputState&) { key("a", true); });  // a key outside the map counts too
  EXPECT_EQ(lastActiveController(), ControllerType::Keyboard);
  frame();
  EXPECT_EQ(lastActiveController(), ControllerType::Keyboard) << "no input keeps the last type";
  GamepadInput& pad = plugGamepad(3);
  // The key "a" is never released in this test, yet the pad takes over: a key that is merely still
  // held does not hold on to the type.
  frame([&](InputState&) { InputState::press(pad.buttons["b"], true); });
  EXPECT_EQ(lastActiveController(), ControllerType::Joystick);
  EXPECT_EQ(player().lastActiveController(), ControllerType::Joystick);
  frame([&](InputState& s) { s.pointerEvents.push_back({PointerEvent::Kind::Move, {3, 4}}); });
  EXPECT_EQ(lastActiveController(), ControllerType::Mouse);
  frame([&](InputState& s) { s.actionAxes["Move Horizontal"] = 1; });
  // With no new device input in the frame, a scripted value alone counts as the custom controller.
  EXPECT_EQ(lastActiveController(), ControllerType::Custom);
}

TEST_F(InputPlayers, GamepadsJoinAndLeaveWhileTheKeyboardKeepsWorking) {
  auto device = std::make_shared<FakeRumble>();
  plugGamepad(5, device);
  frame();
  ASSERT_EQ(player().gamepads().size(), 1u);
  EXPECT_EQ(player().gamepads()[0]->name(), "Test Pad 5");
  EXPECT_TRUE(player().gamepads()[0]->supportsVibration());
  plugGamepad(6);  // no rumble
  frame([&](InputState& s) { InputState::press(s.gamepads[6].buttons["a"], true); });
  // Pad 5 was plugged in first and keeps index 0; pad 6 follows at index 1.
  ASSERT_EQ(player().gamepads().size(), 2u);
  EXPECT_FALSE(player().gamepads()[1]->supportsVibration());
  EXPECT_TRUE(player().getButtonDown("Jump"));

  state_.gamepads.clear();  // both pulled out, the button still down on one of them
  frame([&](InputState&) { key("space", true); });
  EXPECT_TRUE(player().gamepads().empty());
  EXPECT_TRUE(player().getButton("Jump"));
  frame([&](InputState&) { key("space", false); });
  // Pad 6 was removed with its "a" button down, and "a" is bound to Jump. Jump must end with the
  // space key, or the lost pad would leave it stuck.
  EXPECT_FALSE(player().getButton("Jump"));
}

TEST_F(InputPlayers, VibrationPerMotorKeepsTheOtherMotorRunning) {
  auto device = std::make_shared<FakeRumble>();
  plugGamepad(1, device);
  frame();
  Gamepad& pad = *player().gamepads()[0];
  // The arguments are the motor, its level and its duration in seconds. The command goes out at
  // once, without waiting for a frame, and the idle motor is sent as 0.
  pad.setVibration(0, 1.0f, 0.4f);
  ASSERT_EQ(device->calls.size(), 1u);
  EXPECT_FLOAT_EQ(device->calls.back().low, 1);
  EXPECT_FLOAT_EQ(device->calls.back().high, 0);
  EXPECT_FLOAT_EQ(device->calls.back().seconds, 0.4f);

  pad.setVibration(1, 0.3f, 0.1f);  // motor 0 keeps running
  EXPECT_FLOAT_EQ(device->calls.back().low, 1);
  EXPECT_FLOAT_EQ(device->calls.back().high, 0.3f);
  // One command has one duration for both motors, so the longer remaining time is sent, 0.4 and
  // not 0.1. The shorter motor is stopped later by a new command.
  EXPECT_FLOAT_EQ(device->calls.back().seconds, 0.4f);

  // When the short motor ends the long one is sent again alone.
  for (int i = 0; i < 7; ++i) frame();  // 0.117 s
  EXPECT_EQ(pad.vibrationLevel(1), 0);
  EXPECT_FLOAT_EQ(pad.vibrationLevel(0), 1);
  EXPECT_FLOAT_EQ(device->calls.back().high, 0);
  EXPECT_FLOAT_EQ(device->calls.back().low, 1);
  // Seven frames are about 0.117 s, past the short motor's 0.1 s. The long motor is sent again
  // with what is left of its time, 0.4 - 0.117 = 0.283 s, not with a fresh 0.4.
  EXPECT_NEAR(device->calls.back().seconds, 0.4f - 7 * kFrame, 1e-4);
  // Twenty more frames bring the total to 0.45 s, beyond the 0.4 s asked for.
  for (int i = 0; i < 20; ++i) frame();
  EXPECT_EQ(pad.vibrationLevel(0), 0);
}

TEST_F(InputPlayers, VibrationLevelsAreClampedAndBadMotorsIgnored) {
  auto device = std::make_shared<FakeRumble>();
  plugGamepad(1, device);
  frame();
  Gamepad& pad = *player().gamepads()[0];
  pad.setVibration(2, 1, 1);
  pad.setVibration(-1, 1, 1);
  // Only motors 0 and 1 exist here; any other index must not reach the device at all.
  EXPECT_TRUE(device->calls.empty());
  pad.setVibration(0, 7, 1);
  EXPECT_FLOAT_EQ(pad.vibrationLevel(0), 1);
  pad.setVibration(0, 0.5f, 0);  // no duration: stopped
  EXPECT_EQ(pad.vibrationLevel(0), 0);
  // Stopping is itself a command: the device is told level 0 and is not left to run out its
  // earlier second.
  EXPECT_FLOAT_EQ(device->calls.back().low, 0);
}

TEST_F(InputPlayers, MapFeedsTouchNamesFromKeysButtonsAndTriggers) {
  frame([&](InputState&) { key("x", true); });
  EXPECT_TRUE(touchInput().getButtonDown("TouchSubmit")) << "seen in the same frame as the key";
  // The "x" key is bound only to the touch name, so the UI action that does the same thing must
  // stay quiet.
  EXPECT_FALSE(player().getButtonDown("UISubmit"));
  frame();
  EXPECT_FALSE(touchInput().getButtonDown("TouchSubmit"));
  frame([&](InputState&) { key("x", false); });
  EXPECT_TRUE(touchInput().getButtonUp("TouchSubmit"));

  GamepadInput& pad = plugGamepad(2);
  pad.axes["righttrigger"] = 0.9f;
  frame();
  // A trigger has no pressed state of its own; pulled to 0.9 it counts as a press, and back at 0
  // as released.
  EXPECT_TRUE(touchInput().getButtonDown("TouchSubmit"));
  pad.axes["righttrigger"] = 0;
  frame();
  EXPECT_FALSE(touchInput().getButton("TouchSubmit"));
}

TEST_F(InputPlayers, ScriptedTouchValuesReachTheRegistryThatFrame) {
  frame([&](InputState& s) {
    // Neither of these two names is in the fixture's map: scripted touch values reach the touch
    // input without a binding.
    s.touchAxes["TouchHorizontal"] = 0.51f;
    InputState::press(s.touchButtons["TouchCancel"], true);
  });
  EXPECT_FLOAT_EQ(touchInput().getAxis("TouchHorizontal"), 0.51f);
  EXPECT_TRUE(touchInput().getButtonDown("TouchCancel"));
  frame([&](InputState& s) { InputState::press(s.touchButtons["TouchCancel"], false); });
  EXPECT_TRUE(touchInput().getButtonUp("TouchCancel"));
}

TEST_F(InputPlayers, DumpShowsPlayersGamepadsAndTouchState) {
  plugGamepad(4, std::make_shared<FakeRumble>());
  frame([&](InputState&) {
    key("right", true);
    key("x", true);
  });
  // Set after the last update, yet the dump below shows it: the motor level is read when the dump
  // is made.
  player().gamepads()[0]->setVibration(1, 0.3f, 0.1f);
  const Json d = system_.dump();
  EXPECT_EQ(d["lastActiveController"], "keyboard");
  EXPECT_EQ(d["players"][0]["actions"]["Move Horizontal"]["value"], 1.0);
  // Index 1 is the motor just set, so the levels are listed in the order of the motor numbers.
  EXPECT_FLOAT_EQ(d["players"][0]["gamepads"][0]["motors"][1].get<float>(), 0.3f);
  EXPECT_EQ(d["touch"]["buttons"]["TouchSubmit"]["pressed"], true);
}

}  // namespace
}  // namespace tarvok::engine

namespace tarvok::engine {
namespace {

// The system and its state both end with the inner block, while the pointer to the player is used
// after it. The player must therefore belong to neither of them.
TEST(InputPlayerLifetime, APlayerOutlivesTheInputSystemThatFedIt) {
  InputPlayer* kept = nullptr;
  {
    InputSystem system(parseInputMap(Json::parse(R"({"actions": {"Jump": {"kind": "button", "keys": ["space"]}}})")));
    InputState s;
    InputState::press(s.keys["space"], true);
    system.update(s, 1.0f / 60);
    kept = &inputPlayer(0);
    EXPECT_TRUE(kept->getButton("Jump"));
  }
  // A component that kept its player across the end of a run reads a quiet player, not freed memory.
  EXPECT_EQ(kept, &inputPlayer(0));
  // Space was never released, so the button reads up only because the end of the system quiets its
  // players.
  EXPECT_FALSE(kept->getButton("Jump"));
  EXPECT_EQ(kept->lastActiveController(), ControllerType::None);
}

}  // namespace
}  // namespace tarvok::engine
