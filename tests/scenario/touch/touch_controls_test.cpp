// The shipped touch controls (templates/touch_controls) played with scripted fingers and the
// mouse: fingers go in through the headless backend as a touch screen delivers them, one pointer
// per finger. Positions below are picture pixels with the origin at the bottom left; the joystick
// ring rests at (200, 180) and the knob reaches R = 76 from its centre.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/options.h"
#include "engine/audio/audio_system.h"
#include "engine/backend/headless/headless_backend.h"
#include "engine/host/runtime.h"
#include "engine/ui/ui_access.h"
#include "gameplay_ui/gameplay_menu_controller.h"
#include "platform/application.h"
#include "platform/input.h"
#include "platform/touch.h"
#include "platform/ui.h"
#include "player/player_controller.h"
#include "tests/support/test_runtime.h"
#include "touch/button_handler.h"
#include "touch/joystick.h"
#include "touch/joystick_reposition.h"
#include "touch/left_handed_control.h"
#include "touch/touch_controls_visibility.h"

namespace tarvok::testing {
namespace {

using Kind = engine::PointerEvent::Kind;
constexpr float kDt = 1.0f / 60.0f;
constexpr float kR = 76;
const Vec2 kHome{200, 180};
const Vec2 kAttack{950, 130};
const Vec2 kJump{1140, 220};

class TouchControls : public ::testing::Test {
 protected:
  TouchControls() : rt_(TestRuntime::ShippedContent{}) {}

  void load(const std::string& moreObjects = "") {
    rt_.loadObjects(R"([
      {"name": "Audio", "components": [{"type": "AudioManager", "fields": {"music": "music", "sfx": "sfx"}}],
       "children": [{"id": "music", "name": "Music", "components": [{"type": "AudioSource"}]},
                    {"id": "sfx", "name": "Sfx", "components": [{"type": "AudioSource"}]}]},
      {"template": "templates/touch_controls", "name": "TouchControls"})" +
                    moreObjects + "]");
    found();
  }
  void found() {
    joystick_ = findObject("TouchControls/Layout/TouchArea/Ring/Knob")->getComponent<Joystick>();
    area_ = findObject("TouchControls/Layout/TouchArea")->getComponent<JoystickReposition>();
    ring_ = findObject("TouchControls/Layout/TouchArea/Ring")->getComponent<Image>();
    attack_ = findObject("TouchControls/Layout/AttackButton")->getComponent<ButtonHandler>();
    jump_ = findObject("TouchControls/Layout/JumpButton")->getComponent<ButtonHandler>();
    visibility_ = findObject("TouchControls")->getComponent<TouchControlsVisibility>();
    ASSERT_TRUE(joystick_ && area_ && ring_ && attack_ && jump_ && visibility_);
    options_ = joystick_->options;
    ASSERT_NE(options_, nullptr);
  }

  // A finger event at a picture point (origin bottom left), delivered at the next frame's poll.
  void finger(Kind kind, int id, Vec2 at) { backend_.injectFinger({kind, id, {at.x, 720 - at.y}}); }
  // A finger's tap: down in one frame, up in the next.
  void tap(int id, Vec2 at) {
    finger(Kind::Down, id, at);
    frame();
    finger(Kind::Up, id, at);
    frame();
  }
  // The test street's opening dialogue, then its points popup, closed with the on-screen back
  // button.
  void closeTheOpening() {
    for (int at : {50, 80}) {
      frames(at - static_cast<int>(rt_->app().frameCount()) - 1);
      tap(1, kJump);
    }
  }
  void mouse(Kind kind, Vec2 at) { mouse_.push_back({kind, {at.x, 720 - at.y}, engine::kMousePointer}); }
  void key(const char* name, bool down) { keys_.emplace_back(name, down); }
  // One frame: the backend's poll, then the mouse and keys, then the frame.
  void frame(float dt = kDt) {
    engine::InputState& in = rt_->input();
    in.beginFrame();
    backend_.poll(in);
    for (const auto& e : mouse_) in.pointerEvents.push_back(e);
    for (const auto& [name, down] : keys_) engine::InputState::press(in.keys[name], down);
    mouse_.clear();
    keys_.clear();
    rt_->frame(dt);
  }
  void frames(int n, float dt = kDt) {
    for (int i = 0; i < n; ++i) frame(dt);
  }

  float h() const { return touchInput().getAxis("TouchHorizontal"); }
  float v() const { return touchInput().getAxis("TouchVertical"); }
  Vec2 knob() const { return Vec2(joystick_->transform().position()); }
  Vec2 centre() const { return Vec2(joystick_->m_StartPos); }
  float knobAlpha() const { return joystick_->myImage->color.a; }
  float alpha(const ButtonHandler* b) const { return b->myImage->color.a; }

  TestRuntime rt_;
  engine::HeadlessBackend backend_;
  std::vector<engine::PointerEvent> mouse_;
  std::vector<std::pair<std::string, bool>> keys_;
  Joystick* joystick_ = nullptr;
  JoystickReposition* area_ = nullptr;
  Image* ring_ = nullptr;
  ButtonHandler* attack_ = nullptr;
  ButtonHandler* jump_ = nullptr;
  TouchControlsVisibility* visibility_ = nullptr;
  Options* options_ = nullptr;
};

TEST_F(TouchControls, TheKnobStaysInsideItsRangeAndTheAxesAreItsOffsetOverTheRange) {
  load();
  frames(2);
  ASSERT_EQ(joystick_->MovementRange(), kR);
  ASSERT_EQ(centre(), kHome);
  const float d = 1 / std::sqrt(2.0f);
  struct Case {
    Vec2 drag;  // from the centre
    float h, v;
    float knobFromCentre;
  } cases[] = {
      {{kR, 0}, 1, 0, kR},                   // exactly at the edge
      {{2 * kR, 0}, 1, 0, kR},               // beyond it: clamped
      {{kR, kR}, d, d, kR},                  // both ways: the circle limits the square
      {{-kR, -3 * kR}, -d, -d, kR},          // each axis clamped first, then the circle
      {{0.3f * kR, 0}, 0.3f, 0, 0.3f * kR},  // inside the middle: no dead zone, the hero's 0.5 decides
      {{3, -2}, 3 / kR, -2 / kR, std::sqrt(13.0f)},
  };
  for (const Case& c : cases) {
    finger(Kind::Down, 0, kHome);  // on the knob itself
    frame();
    EXPECT_EQ(h(), 0);
    finger(Kind::Move, 0, kHome + c.drag);
    frame();
    EXPECT_NEAR(h(), c.h, 1e-4f) << c.drag.x << ", " << c.drag.y;
    EXPECT_NEAR(v(), c.v, 1e-4f) << c.drag.x << ", " << c.drag.y;
    EXPECT_NEAR(glm::length(knob() - centre()), c.knobFromCentre, 1e-3f);
    EXPECT_LE(std::hypot(h(), v()), 1.0f + 1e-5f);
    finger(Kind::Up, 0, kHome + c.drag);
    frame();
    EXPECT_EQ(h(), 0);
    EXPECT_EQ(v(), 0);
    EXPECT_EQ(knob(), centre());
  }
  // A press on the ring beside the knob moves the knob there in the same event.
  finger(Kind::Down, 3, kHome + Vec2(kR, 0));
  frame();
  EXPECT_NEAR(h(), 1, 1e-4f);
  finger(Kind::Up, 3, kHome + Vec2(kR, 0));
  frame();
}

TEST_F(TouchControls, TheKnobShowsFullWhileHeldAndFadesBackToHalfOverHalfASecondOnRelease) {
  load();
  frames(40);  // the creation fade (0.5 s) is over
  EXPECT_NEAR(knobAlpha(), 0.5f, 1e-4f);
  EXPECT_NEAR(ring_->color.a, 0.5f, 1e-4f);
  finger(Kind::Down, 0, kHome);
  finger(Kind::Move, 0, kHome + Vec2(40, 0));
  frames(2);
  EXPECT_NEAR(knobAlpha(), 1, 1e-4f);
  finger(Kind::Up, 0, kHome + Vec2(40, 0));
  frame();
  EXPECT_EQ(h(), 0) << "released in the same event";
  frames(14);  // 0.25 s of the 0.5 s fade
  EXPECT_GT(knobAlpha(), 0.5f);
  EXPECT_LT(knobAlpha(), 1.0f);
  frames(20);
  EXPECT_NEAR(knobAlpha(), 0.5f, 1e-4f);
  EXPECT_NEAR(ring_->color.a, 0.5f, 1e-4f) << "the ring does not follow presses";
}

TEST_F(TouchControls, AHorizontalOnlyJoystickKeepsTheKnobOnItsLineAndRegistersNoVerticalAxis) {
  load();
  frame();
  joystick_->axesToUse = AxisOption::OnlyHorizontal;
  joystick_->object().setActive(false);
  joystick_->object().setActive(true);
  EXPECT_TRUE(touchInput().axisExists("TouchHorizontal"));
  EXPECT_FALSE(touchInput().axisExists("TouchVertical"));
  finger(Kind::Down, 0, kHome);
  finger(Kind::Move, 0, kHome + Vec2(30, 60));
  frame();
  EXPECT_NEAR(h(), 30 / kR, 1e-4f);
  EXPECT_EQ(knob().y, centre().y);
  EXPECT_EQ(knob().x, centre().x + 30);
  // Switched off, the joystick takes its axes out of the registry.
  joystick_->object().setActive(false);
  EXPECT_FALSE(touchInput().axisExists("TouchHorizontal"));
}

TEST_F(TouchControls, AThumbOnTheJoystickAndAFingerOnAButtonWorkAtOnce) {
  load();
  frame();
  finger(Kind::Down, 0, kHome);
  finger(Kind::Move, 0, kHome + Vec2(kR, 0));
  finger(Kind::Down, 1, kJump);
  frame();
  EXPECT_NEAR(h(), 1, 1e-4f);
  EXPECT_TRUE(touchInput().getButtonDown("TouchCancel"));
  EXPECT_TRUE(jump_->isDown());
  // A third finger landing on the joystick's area neither moves nor takes the joystick.
  finger(Kind::Down, 2, kHome + Vec2(0, -60));
  finger(Kind::Move, 2, kHome + Vec2(-70, -60));
  frame();
  EXPECT_NEAR(h(), 1, 1e-4f);
  EXPECT_EQ(v(), 0);
  finger(Kind::Up, 2, kHome + Vec2(-70, -60));
  // The button's finger lifts; the thumb keeps running and then turns.
  finger(Kind::Up, 1, kJump);
  frame();
  EXPECT_FALSE(touchInput().getButton("TouchCancel"));
  EXPECT_NEAR(h(), 1, 1e-4f);
  finger(Kind::Move, 0, kHome + Vec2(-kR, 0));
  finger(Kind::Down, 1, kAttack);
  frame();
  EXPECT_NEAR(h(), -1, 1e-4f);
  EXPECT_TRUE(touchInput().getButtonDown("TouchSubmit"));
  finger(Kind::Up, 0, kHome + Vec2(-kR, 0));
  frame();
  EXPECT_EQ(h(), 0);
  EXPECT_TRUE(touchInput().getButton("TouchSubmit")) << "the other finger still holds attack";
  EXPECT_FALSE(touchInput().getButtonDown("TouchSubmit")) << "one press, one frame";
}

TEST_F(TouchControls, AFingerSlidingOffAButtonReleasesItAndTheMouseIsOneFinger) {
  load();
  frame();
  finger(Kind::Down, 0, kAttack);
  frame();
  EXPECT_TRUE(touchInput().getButton("TouchSubmit"));
  finger(Kind::Move, 0, kAttack + Vec2(40, 0));  // still on the button (radius 80)
  frame();
  EXPECT_TRUE(touchInput().getButton("TouchSubmit"));
  finger(Kind::Move, 0, kAttack + Vec2(0, 150));  // off it, the finger still down
  frame();
  EXPECT_FALSE(touchInput().getButton("TouchSubmit"));
  EXPECT_FALSE(attack_->isDown());
  finger(Kind::Move, 0, kAttack);  // sliding back does not press it again
  frame();
  EXPECT_FALSE(touchInput().getButton("TouchSubmit"));
  finger(Kind::Up, 0, kAttack);
  frame();

  mouse(Kind::Down, kJump);
  frame();
  EXPECT_TRUE(touchInput().getButtonDown("TouchCancel"));
  mouse(Kind::Move, kJump + Vec2(0, 200));
  frame();
  EXPECT_FALSE(touchInput().getButton("TouchCancel"));
  mouse(Kind::Up, kJump + Vec2(0, 200));
  mouse(Kind::Down, kHome);
  mouse(Kind::Move, kHome + Vec2(0, kR));
  frame();
  EXPECT_NEAR(v(), 1, 1e-4f) << "the mouse drags the joystick";
  mouse(Kind::Up, kHome + Vec2(0, kR));
  frame();
  EXPECT_EQ(v(), 0);
}

TEST_F(TouchControls, EveryPressClicksAndAPairOfButtonsDrivesTheTwoEndsOfOneAxis) {
  // Two buttons of another canvas, 300 either side of the middle and 200 up: one axis "PadX".
  auto pad = [](const char* id, int x, const char* press) {
    return std::string(R"({"id": ")") + id + R"(", "name": ")" + id +
           R"(", "components": [
        {"type": "RectTransform", "fields": {"sizeDelta": [100, 100], "anchoredPosition": [)" +
           std::to_string(x) +
           R"(, 200]}},
        {"type": "Image"},
        {"type": "EventTrigger", "fields": {"onPointerDown": [{"target": ")" +
           id + R"(", "method": ")" + press + R"("}], "onPointerUp": [{"target": ")" + id +
           R"(", "method": "SetAxisNeutralState"}]}},
        {"type": "ButtonHandler", "fields": {"Name": "PadX"}}]})";
  };
  load(R"(, {"name": "Pad", "components": [{"type": "Canvas"}], "children": [)" +
       pad("left", -300, "SetAxisNegativeState") + ", " + pad("right", 300, "SetAxisPositiveState") + "]}");
  frame();
  auto& audio = *rt_->system<engine::AudioSystem>();
  for (int i = 0; i < 3; ++i) {
    const auto voices = audio.voiceCount();
    finger(Kind::Down, 0, kJump);
    frame();
    EXPECT_EQ(audio.voiceCount(), voices + 1) << "press " << i;
    finger(Kind::Up, 0, kJump);
    frames(10);
  }
  struct Step {
    Vec2 at;
    Kind kind;
    float axis;
  } steps[] = {
      {{340, 560}, Kind::Down, -1}, {{340, 560}, Kind::Up, 0}, {{940, 560}, Kind::Down, 1}, {{940, 560}, Kind::Up, 0}};
  for (const Step& s : steps) {
    finger(s.kind, 0, s.at);
    frame();
    EXPECT_EQ(touchInput().getAxis("PadX"), s.axis);
  }
}

TEST_F(TouchControls, LeftHandedModeMirrorsTheLayoutWithTheButtonsUprightAndKeepsTheOpacity) {
  load();
  frames(40);
  options_->ChangeOpacity(0.6f);
  const float knobAlpha0 = knobAlpha(), ringAlpha0 = ring_->color.a, attackAlpha0 = alpha(attack_);
  options_->ChangeLeftHandedMode(true);
  // At once: the groups turn; the ring is mirrored about the middle of the picture.
  const Vec2 ringAt = Vec2(ring_->transform().position());
  EXPECT_NEAR(ringAt.x, 1280 - kHome.x, 1e-3f);
  EXPECT_NEAR(ringAt.y, kHome.y, 1e-3f);
  EXPECT_NEAR(Vec2(attack_->transform().position()).x, 1280 - kAttack.x, 1e-3f);
  EXPECT_NEAR(Vec2(jump_->transform().position()).x, 1280 - kJump.x, 1e-3f);
  // The pictures on the buttons are not mirrored: their own turn undoes the layout's.
  EXPECT_NEAR(attack_->transform().right().x, 1, 1e-5f);
  EXPECT_NEAR(jump_->transform().right().x, 1, 1e-5f);
  EXPECT_NEAR(findObject("TouchControls/Layout")->transform().right().x, -1, 1e-5f);
  // The knob follows 0.1 s later.
  EXPECT_EQ(centre(), kHome);
  frames(3);
  EXPECT_EQ(centre(), kHome);
  frames(4);
  EXPECT_NEAR(centre().x, 1280 - kHome.x, 1e-3f);
  EXPECT_NEAR(knob().x, 1280 - kHome.x, 1e-3f);
  EXPECT_EQ(h(), 0);
  frames(30);
  EXPECT_NEAR(knobAlpha(), knobAlpha0, 1e-4f) << "the knob's jump shows it, then it rests as before";
  EXPECT_NEAR(ring_->color.a, ringAlpha0, 1e-4f);
  EXPECT_NEAR(alpha(attack_), attackAlpha0, 1e-4f);

  // The mirrored controls take touches where they are drawn, and right is still right.
  const Vec2 home{1280 - kHome.x, kHome.y};
  finger(Kind::Down, 0, home);
  finger(Kind::Move, 0, home + Vec2(kR, 0));
  finger(Kind::Down, 1, {1280 - kJump.x, kJump.y});
  frame();
  EXPECT_NEAR(h(), 1, 1e-4f);
  EXPECT_TRUE(touchInput().getButtonDown("TouchCancel"));
  finger(Kind::Up, 0, home + Vec2(kR, 0));
  finger(Kind::Up, 1, {1280 - kJump.x, kJump.y});
  frame();

  options_->ChangeLeftHandedMode(false);
  frames(7);
  EXPECT_NEAR(centre().x, kHome.x, 1e-3f);
  EXPECT_NEAR(Vec2(attack_->transform().position()).x, kAttack.x, 1e-3f);
}

TEST_F(TouchControls, OpacityChangesShowAtOnceAndAPressShowsTheFullOpacity) {
  load();
  frames(40);
  options_->ChangeOpacity(0.8f);
  EXPECT_NEAR(knobAlpha(), 0.4f, 1e-5f);
  EXPECT_NEAR(ring_->color.a, 0.32f, 1e-5f);
  EXPECT_NEAR(alpha(attack_), 0.4f, 1e-5f);
  EXPECT_NEAR(alpha(jump_), 0.4f, 1e-5f);
  finger(Kind::Down, 0, kHome);
  finger(Kind::Move, 0, kHome + Vec2(10, 0));
  finger(Kind::Down, 1, kAttack);
  frames(2);
  EXPECT_NEAR(knobAlpha(), 0.8f, 1e-5f);
  EXPECT_NEAR(alpha(attack_), 0.8f, 1e-5f);
  EXPECT_NEAR(alpha(jump_), 0.4f, 1e-5f);
  EXPECT_NEAR(ring_->color.a, 0.32f, 1e-5f);
  // Fades run on unscaled time: they finish while the game is paused.
  finger(Kind::Up, 1, kAttack);
  rt_->app().setTimeScale(0);
  frames(40);
  EXPECT_NEAR(alpha(attack_), 0.4f, 1e-5f);
}

TEST_F(TouchControls, RelocationMovesTheJoystickToTheTouchAndSwitchingItOffBringsItHome) {
  load();
  frames(70);  // the relocation listener joins a second after activation
  options_->ChangeRelocation(true);
  const Vec2 touch{380, 300};
  finger(Kind::Down, 0, touch);
  frame();
  EXPECT_EQ(Vec2(ring_->transform().position()), touch);
  EXPECT_EQ(centre(), touch);
  EXPECT_EQ(knob(), touch);
  EXPECT_EQ(h(), 0);
  EXPECT_EQ(v(), 0);
  finger(Kind::Move, 0, touch + Vec2(0, -kR / 2));
  frame();
  EXPECT_NEAR(v(), -0.5f, 1e-4f) << "measured from the new centre";
  finger(Kind::Up, 0, touch + Vec2(0, -kR / 2));
  frame();
  EXPECT_EQ(centre(), touch) << "it stays where the thumb left it";
  // Near the corner the ring comes as close as it fits on the screen (its half size, 128), so the
  // thumb can still push down; the knob starts toward the touch.
  finger(Kind::Down, 0, {60, 30});
  frame();
  EXPECT_EQ(centre(), Vec2(128, 128));
  finger(Kind::Move, 0, {128, 128 - kR});
  frame();
  EXPECT_NEAR(v(), -1, 1e-4f);
  finger(Kind::Up, 0, {128, 128 - kR});
  frame();
  options_->ChangeRelocation(false);
  EXPECT_EQ(Vec2(ring_->transform().position()), kHome);
  EXPECT_EQ(centre(), kHome);
  EXPECT_EQ(knob(), kHome);
  // Without relocation a touch on the area away from the ring drags from home.
  finger(Kind::Down, 0, {kHome.x + 200, kHome.y});
  frame();
  EXPECT_NEAR(h(), 1, 1e-4f);
  EXPECT_EQ(centre(), kHome);
}

TEST_F(TouchControls, TheJoystickFollowsItsCanvasWhenThePictureChangesSize) {
  load();
  frames(2);
  // A bigger window: the canvas scales by 1.5 and its layout moves with it.
  engine::setUiPictureSize({1920, 1080});
  frame();
  const Vec2 home = kHome * 1.5f;
  EXPECT_EQ(joystick_->MovementRange(), kR * 1.5f);
  backend_.injectFinger({Kind::Down, 0, {home.x, 1080 - home.y}});
  backend_.injectFinger({Kind::Move, 0, {home.x + kR * 1.5f * 0.5f, 1080 - home.y}});
  frame();
  EXPECT_NEAR(Vec2(ring_->transform().position()).x, home.x, 1e-3f);
  EXPECT_NEAR(centre().x, home.x, 1e-3f);
  EXPECT_NEAR(centre().y, home.y, 1e-3f);
  EXPECT_NEAR(h(), 0.5f, 1e-4f);
  EXPECT_NEAR(v(), 0, 1e-4f);
  engine::setUiPictureSize({1280, 720});
}

TEST_F(TouchControls, AnAreaSwitchedOffWithinItsFirstSecondAddsNoListenerThatNothingRemoves) {
  load();
  const std::size_t before = options_->relocateChanged.size();
  frames(30);
  EXPECT_FALSE(area_->listening());
  area_->object().setActive(false);
  frames(90);  // well past the second
  EXPECT_FALSE(area_->listening());
  EXPECT_EQ(options_->relocateChanged.size(), before);
  // Back on: one listener a second later, removed again on deactivation.
  area_->object().setActive(true);
  area_->object().setActive(false);
  area_->object().setActive(true);
  frames(30);
  EXPECT_EQ(options_->relocateChanged.size(), before);
  frames(40);
  EXPECT_TRUE(area_->listening());
  EXPECT_EQ(options_->relocateChanged.size(), before + 1);
  area_->object().setActive(false);
  EXPECT_EQ(options_->relocateChanged.size(), before);
}

TEST_F(TouchControls, TheControlsHideWhileKeysAreUsedAndComeBackOnTheNextTouch) {
  load();
  frame();
  auto tint = [&] { return ring_->colorTint().a; };
  EXPECT_FALSE(visibility_->shown) << "no touch screen: a desktop starts without them";
  EXPECT_EQ(tint(), 0);
  // The first touch shows them and already presses.
  finger(Kind::Down, 0, kJump);
  frame();
  EXPECT_TRUE(visibility_->shown);
  EXPECT_TRUE(touchInput().getButtonDown("TouchCancel"));
  finger(Kind::Up, 0, kJump);
  frames(15);
  EXPECT_EQ(tint(), 1);
  key("right", true);
  frame();
  EXPECT_FALSE(visibility_->shown);
  frames(15);
  EXPECT_EQ(tint(), 0);
  EXPECT_EQ(jump_->myImage->colorTint().a, 0);
  key("right", false);
  mouse(Kind::Move, {640, 600});  // moving the mouse is no touch
  frames(3);
  EXPECT_FALSE(visibility_->shown);
  finger(Kind::Down, 0, kHome);
  frame();
  EXPECT_TRUE(visibility_->shown);
  finger(Kind::Up, 0, kHome);
  frame();
  // A gamepad's button hides them the same way.
  rt_->input().gamepads[1].name = "Pad";
  frame();
  EXPECT_TRUE(visibility_->shown) << "plugging a gamepad in is no use of it";
  rt_->input().beginFrame();
  engine::InputState::press(rt_->input().gamepads[1].buttons["a"], true);
  rt_->frame(kDt);
  EXPECT_FALSE(visibility_->shown);
  rt_->input().gamepads.clear();
  finger(Kind::Down, 0, kAttack);
  frame();
  EXPECT_TRUE(visibility_->shown);
  finger(Kind::Up, 0, kAttack);
  frame();

  // A scene loaded after the keyboard was used starts with the controls hidden even on a touch
  // screen; after a touch it starts with them shown.
  key("space", true);
  frame();
  load();
  frame();
  EXPECT_TRUE(touchScreenPresent());
  EXPECT_FALSE(visibility_->shown);
  finger(Kind::Down, 0, {640, 600});  // a touch anywhere makes the last controller a touch
  frame();
  load();
  frame();
  EXPECT_TRUE(visibility_->shown);
}

// The hero of the test street reads the registry in the frame the finger arrives.
TEST_F(TouchControls, TheHeroRunsAndJumpsInTheFrameTheFingersArrive) {
  auto error = rt_->loadSceneNow("TestStreet");
  ASSERT_FALSE(error) << *error;
  found();
  auto* hero = findObject("Hero")->getComponent<PlayerController>();
  ASSERT_NE(hero, nullptr);
  closeTheOpening();
  int waited = 0;
  while ((hero->paused || !hero->floor) && waited++ < 300) frame();
  frames(5);
  ASSERT_FALSE(hero->paused);
  ASSERT_TRUE(hero->floor);
  EXPECT_EQ(hero->myRigidbody2D->velocity().x, 0);

  finger(Kind::Down, 0, kHome);
  finger(Kind::Move, 0, kHome + Vec2(kR * 0.6f, 0));
  frame();
  EXPECT_GT(hero->myRigidbody2D->velocity().x, 0) << "running in the same frame";
  frames(10);
  finger(Kind::Down, 1, kJump);
  frame();
  EXPECT_TRUE(hero->jumping) << "jumping in the same frame";
  EXPECT_GT(hero->myRigidbody2D->velocity().y, 0);
  finger(Kind::Up, 1, kJump);
  const float x0 = hero->transform().position().x;
  frames(30);
  EXPECT_GT(hero->transform().position().x, x0 + 1);
  // At 0.4 of the range the joystick is inside the hero's middle: he stops.
  finger(Kind::Move, 0, kHome + Vec2(kR * 0.4f, 0));
  frames(20);
  EXPECT_EQ(hero->myRigidbody2D->velocity().x, 0);
}

// The box and popup of a dialogue lie clear of the controls in either hand's layout: the dialogue
// is read while its two buttons (confirm, skip) stay in reach.
TEST_F(TouchControls, InALevelTheDialogueLiesClearOfTheControlsInEitherLayout) {
  auto error = rt_->loadSceneNow("TestStreet");
  ASSERT_FALSE(error) << *error;
  found();
  const auto bounds = [](const char* path) {
    SceneObject* o = findObject(path);
    EXPECT_NE(o, nullptr) << path;
    Vec3 c[4];
    o->getComponent<RectTransform>()->worldCorners(c);
    Vec2 lo(c[0]), hi(c[0]);
    for (const Vec3& p : c) lo = glm::min(lo, Vec2(p)), hi = glm::max(hi, Vec2(p));
    return std::pair{lo, hi};
  };
  const auto overlap = [](std::pair<Vec2, Vec2> a, std::pair<Vec2, Vec2> b) {
    return a.first.x < b.second.x && b.first.x < a.second.x && a.first.y < b.second.y && b.first.y < a.second.y;
  };
  const char* controls[] = {"TouchControls/Layout/TouchArea/Ring", "TouchControls/Layout/AttackButton",
                            "TouchControls/Layout/JumpButton"};
  const auto clear = [&](const char* panel) {
    for (bool leftHanded : {false, true}) {
      options_->ChangeLeftHandedMode(leftHanded);
      frames(10);
      for (const char* control : controls)
        EXPECT_FALSE(overlap(bounds(panel), bounds(control)))
            << panel << " under " << control << (leftHanded ? " (left-handed)" : "");
    }
  };
  frames(30);
  clear("LevelFrame/GameplayCanvas/DialogueBox");
  key("escape", true);  // the dialogue ends into its points popup
  frame();
  key("escape", false);
  frames(30);
  clear("LevelFrame/GameplayCanvas/PointsPopup");
}

// The flow screens and the black cover lie over the controls; the cover lets taps through while
// the level fades in and is gone once clear, so the pause screen's buttons take taps, and the
// controls stay up on the pause screen to move through it and to resume.
TEST_F(TouchControls, ThePanelsAndTheCoverLieOverTheControlsAndTapsReachWhatIsOnTop) {
  auto error = rt_->loadSceneNow("TestStreet");
  ASSERT_FALSE(error) << *error;
  found();
  auto* flow = findObject("LevelFrame/FlowScreens")->getComponent<GameplayMenuController>();
  SceneObject* black = findObject("LevelFrame/FlowCanvas/Black");
  ASSERT_TRUE(flow && black);
  frames(5);
  ASSERT_GT(flow->blackImage->color.a, 0.5f);
  EXPECT_EQ(engine::raycastUi(kJump), &jump_->object()) << "a tap through the clearing cover";
  frames(60);
  EXPECT_FALSE(black->activeSelf());

  flow->ShowPause();
  frame();
  EXPECT_TRUE(findObject("TouchControls")->activeInHierarchy());
  SceneObject* resume = findObject("LevelFrame/FlowCanvas/PauseScreen/Resume");
  EXPECT_EQ(engine::raycastUi(Vec2(640, 360 + 110)), resume);
  // Where the pause panel's corner meets the attack button, the panel is on top.
  const SceneObject* hit = engine::raycastUi(Vec2(885, 150));
  EXPECT_TRUE(hit && hit->transform().isChildOf(flow->pausePanel->transform())) << (hit ? hit->path() : "nothing");
  tap(1, kJump);  // back: resumes
  EXPECT_FALSE(flow->pausePanel->object().activeSelf());
  EXPECT_EQ(rt_->app().timeScale(), 1);

  flow->Restart();
  frame();
  EXPECT_EQ(engine::raycastUi(kJump), black) << "no tap through the cover on the way out";
}

// A touch player pauses with the HUD's pause button, and the level's settings and controls screens
// lead back to the pause screen by a tap or a click of their Back button, as the menu's do (the
// keys' ways are the pause key both times).
TEST_F(TouchControls, AFingerPausesAndComesBackFromTheLevelsSubScreens) {
  auto error = rt_->loadSceneNow("TestStreet");
  ASSERT_FALSE(error) << *error;
  found();
  auto* flow = findObject("LevelFrame/FlowScreens")->getComponent<GameplayMenuController>();
  closeTheOpening();
  frames(60);  // the HUD comes back
  const Vec2 back{12 + 90, 720 - 20 - 30};
  // A finger has the HUD's pause button, as a keyboard the pause key.
  const Vec2 pauseButton{1280 - 282 - 30, 720 - 12 - 30};
  tap(2, pauseButton);
  EXPECT_TRUE(flow->pausePanel->object().activeSelf());
  EXPECT_EQ(rt_->app().timeScale(), 0);
  flow->Resume();
  for (auto open : {&GameplayMenuController::ShowSettings, &GameplayMenuController::ShowControls}) {
    flow->ShowPause();
    (flow->*open)();
    frame();
    ASSERT_FALSE(flow->pausePanel->object().activeSelf());
    mouse(Kind::Down, back);
    frame();
    mouse(Kind::Up, back);
    frame();
    EXPECT_TRUE(flow->pausePanel->object().activeSelf());
    EXPECT_FALSE(flow->settingsScreen->object().activeSelf() || flow->controlsScreen->object().activeSelf());
    flow->Resume();
  }
}

}  // namespace
}  // namespace tarvok::testing
