// A virtual SDL gamepad drives the actions through the real event path, and its rumble requests
// arrive per motor; pulling it out leaves the keyboard working.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/backend/sdl/sdl_input.h"
#include "engine/input/input_system.h"
#include "platform/input.h"
#include "platform/touch.h"

namespace tarvok::engine {
namespace {

// Keeps the rumble requests in the order they arrive, each as its low and high motor strength, so
// a test can check them one by one.
struct RumbleLog {
  std::vector<std::pair<Uint16, Uint16>> calls;
};

// SDL calls this with the userdata pointer from the device description, which SetUp points at the
// fixture's log. Returning 0 tells SDL that the rumble succeeded.
int recordRumble(void* userdata, Uint16 low, Uint16 high) {
  static_cast<RumbleLog*>(userdata)->calls.emplace_back(low, high);
  return 0;
}

class VirtualGamepad : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both drivers are chosen before SDL_Init, so the test needs no display or sound device. The
    // final 1 overrides whatever the environment already says.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    ASSERT_TRUE(initSdlInput());

    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Virtual Test Pad";
    // SDL keeps this raw pointer for as long as the device exists. The log is a fixture member, so
    // it outlives SDL_Quit in TearDown.
    desc.userdata = &rumble_;
    desc.Rumble = recordRumble;
    deviceIndex_ = SDL_JoystickAttachVirtualEx(&desc);
    // Index 0 is a valid device, and only a negative value means failure.
    ASSERT_GE(deviceIndex_, 0) << SDL_GetError();
    joystick_ = SDL_JoystickOpen(deviceIndex_);
    ASSERT_NE(joystick_, nullptr) << SDL_GetError();
    // This first frame handles the device-added event, so each test starts with the pad already
    // joined.
    pump();
  }
  void TearDown() override {
    // The pads are let go while SDL is still running, before SDL_Quit ends the library beneath
    // them.
    state_.gamepads.clear();
    if (joystick_) SDL_JoystickClose(joystick_);
    SDL_Quit();
  }

  // Frame step 1 as the window backend runs it.
  void pump() {
    // The order matters. The frame begins first, SDL_JoystickUpdate then turns values set on the
    // virtual pad into events, the poll loop puts them into state_, and only then does the input
    // system work out the actions.
    state_.beginFrame();
    SDL_JoystickUpdate();
    SDL_Event e;
    while (SDL_PollEvent(&e)) handleSdlInputEvent(e, state_);
    system_.update(state_, 1.0f / 60);
  }

  InputSystem system_{parseInputMap(Json::parse(R"({"actions": {
      "Jump": {"kind": "button", "keys": ["space"], "buttons": ["a"]},
      "Move Horizontal": {"kind": "axis", "axes": ["leftx"]}},
      "touch": {"TouchSubmit": {"kind": "button", "buttons": ["x"]}}})"))};
  InputState state_;
  RumbleLog rumble_;
  int deviceIndex_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

TEST_F(VirtualGamepad, JoinsPlayerZeroAndDrivesActions) {
  ASSERT_EQ(inputPlayer(0).gamepads().size(), 1u);
  EXPECT_EQ(inputPlayer(0).gamepads()[0]->name(), "Virtual Test Pad");

  SDL_JoystickSetVirtualButton(joystick_, SDL_CONTROLLER_BUTTON_A, 1);
  // -32768 is the far left end of the axis, and the action must read exactly -1 for it.
  SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX, -32768);
  pump();
  EXPECT_TRUE(inputPlayer(0).getButtonDown("Jump"));
  EXPECT_EQ(inputPlayer(0).getAxis("Move Horizontal"), -1);
  EXPECT_EQ(lastActiveController(), ControllerType::Joystick);
  // The button is still held in this second frame, so it reads as down but no longer as newly
  // pressed.
  pump();
  EXPECT_FALSE(inputPlayer(0).getButtonDown("Jump"));
  EXPECT_TRUE(inputPlayer(0).getButton("Jump"));

  SDL_JoystickSetVirtualButton(joystick_, SDL_CONTROLLER_BUTTON_X, 1);
  pump();
  EXPECT_TRUE(touchInput().getButtonDown("TouchSubmit"));
}

TEST_F(VirtualGamepad, RumbleRequestsArrivePerMotor) {
  ASSERT_EQ(inputPlayer(0).gamepads().size(), 1u);
  Gamepad& pad = *inputPlayer(0).gamepads()[0];
  ASSERT_TRUE(pad.supportsVibration());
  pad.setVibration(0, 1.0f, 0.4f);
  pad.setVibration(1, 0.3f, 0.1f);
  ASSERT_GE(rumble_.calls.size(), 2u);
  EXPECT_EQ(rumble_.calls[0], std::make_pair(Uint16{0xFFFF}, Uint16{0}));
  // The first request gave motor 0 full strength, 0xFFFF. The second is 0.3 × 65535 = 19660.5,
  // which rounds to 19661, and it must resend motor 0's value because one SDL call sets both
  // motors.
  EXPECT_EQ(rumble_.calls[1], std::make_pair(Uint16{0xFFFF}, Uint16{19661}));  // 0.3, motor 0 kept
}

TEST_F(VirtualGamepad, PullingItOutLeavesTheKeyboardWorking) {
  // A is held while the pad is pulled out, so the test also shows that Jump does not stay stuck
  // down.
  SDL_JoystickSetVirtualButton(joystick_, SDL_CONTROLLER_BUTTON_A, 1);
  pump();
  SDL_JoystickClose(joystick_);
  // The null pointer keeps TearDown from closing the joystick a second time.
  joystick_ = nullptr;
  ASSERT_EQ(SDL_JoystickDetachVirtual(deviceIndex_), 0) << SDL_GetError();
  pump();
  EXPECT_TRUE(inputPlayer(0).gamepads().empty());
  EXPECT_TRUE(state_.gamepads.empty());
  EXPECT_FALSE(inputPlayer(0).getButton("Jump"));
  InputState::press(state_.keys["space"], true);
  // Only the actions are updated here, because pump() would begin another frame after the press.
  system_.update(state_, 1.0f / 60);
  EXPECT_TRUE(inputPlayer(0).getButtonDown("Jump"));
}

}  // namespace
}  // namespace tarvok::engine
