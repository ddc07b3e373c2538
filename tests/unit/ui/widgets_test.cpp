// Widgets and the event system in a running runtime: focus navigation, the input module's repeat,
// toggles and sliders, pointer clicks and the dump's focused widget.
#include <gtest/gtest.h>

#include "engine/input/input_state.h"
#include "engine/ui/ui_system.h"
#include "platform/application.h"
#include "platform/ui.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    canvasObject = &createObject("Canvas");
    canvasObject->addComponent<Canvas>();
    SceneObject& es = createObject("EventSystem");
    events = es.addComponent<EventSystem>();
    es.addComponent<UIInputModule>();
  }
  template <class W = Button>
  W* widget(const std::string& name, Vec2 at, Vec2 size = {100, 50}) {
    SceneObject& o = createObject(name);
    o.transform().setParent(&canvasObject->transform(), false);
    auto* r = o.addComponent<RectTransform>();
    r->sizeDelta = size;
    r->setAnchoredPosition(at);
    o.addComponent<Image>();
    return o.addComponent<W>();
  }
  std::string focused() const { return events->currentSelected() ? events->currentSelected()->name() : "none"; }
  engine::UiSystem& ui() { return *rt->system<engine::UiSystem>(); }

  TestRuntime rt;
  SceneObject* canvasObject = nullptr;
  EventSystem* events = nullptr;
};

TEST_F(UiTest, TheCurrentEventSystemIsTheFirstOnAnActiveObject) {
  SceneObject& second = createObject("Second");
  auto* later = second.addComponent<EventSystem>();
  EXPECT_EQ(EventSystem::current(), events);
  events->setEnabled(false);
  EXPECT_EQ(EventSystem::current(), events) << "a disabled one still counts";
  events->object().setActive(false);
  EXPECT_EQ(EventSystem::current(), later);
  events->object().setActive(true);
  EXPECT_EQ(EventSystem::current(), events);
  destroy(events->object());
  rt.frames(1);
  EXPECT_EQ(EventSystem::current(), later);
}

TEST_F(UiTest, MovesOverAGridGoToTheNearestButtonInTheDirection) {
  // a b c
  // d e f      (e is disabled)
  // g h i
  const char* names[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
  for (int i = 0; i < 9; ++i) widget(names[i], {(i % 3 - 1) * 200.f, (1 - i / 3) * 100.f});
  findObject("e")->getComponent<Button>()->interactable = false;
  rt.frames(1);
  struct Case {
    const char* from;
    MoveDirection dir;
    const char* to;
  } cases[] = {
      {"a", MoveDirection::Right, "b"}, {"a", MoveDirection::Down, "d"},  {"a", MoveDirection::Left, "a"},
      {"a", MoveDirection::Up, "a"},    {"d", MoveDirection::Right, "b"},  // e is disabled: the nearer one ahead
      {"b", MoveDirection::Down, "h"},  {"i", MoveDirection::Up, "f"},    {"i", MoveDirection::Left, "h"},
      {"h", MoveDirection::Up, "b"},    {"c", MoveDirection::Left, "b"},
  };
  for (const auto& c : cases) {
    events->setSelected(findObject(c.from));
    events->executeMove(c.dir);
    EXPECT_EQ(focused(), c.to) << c.from << " moved " << static_cast<int>(c.dir);
  }
}

TEST_F(UiTest, TheInputModuleFocusesTheFirstWidgetThenRepeatsAHeldDirection) {
  Button* a = widget("a", {-200, 0});
  widget("b", {0, 0});
  widget("c", {200, 0});
  widget("d", {400, 0});
  events->firstSelected = &a->object();
  rt.frames(1);
  rt->app().setTimeScale(0);  // menus navigate while play is frozen
  rt->input().actionAxes["UIHorizontal"] = 1;
  rt.frames(1, 0.1f);
  EXPECT_EQ(focused(), "a");  // nothing had the focus: the first move focuses the first widget
  rt.frames(4, 0.1f);         // 0.4 s held: no repeat before the delay of 0.5 s
  EXPECT_EQ(focused(), "a");
  rt.frames(1, 0.1f);
  EXPECT_EQ(focused(), "b");
  rt.frames(1, 0.1f);
  EXPECT_EQ(focused(), "c");
  rt->input().actionAxes["UIHorizontal"] = 0;
  rt.frames(3, 0.1f);
  EXPECT_EQ(focused(), "c");
  rt->input().actionAxes["UIHorizontal"] = -1;
  rt.frames(1, 0.1f);
  EXPECT_EQ(focused(), "b");
  events->sendNavigationEvents = false;
  rt.frames(10, 0.1f);
  EXPECT_EQ(focused(), "b");
  EXPECT_EQ(rt->dump()["systems"]["ui"]["focused"], "Canvas/b");
}

TEST_F(UiTest, TogglesAndSlidersNotifyOnlyRealChangesAndNeverWhenSetSilently) {
  auto* toggle = widget<Toggle>("toggle", {0, 0});
  auto* slider = widget<Slider>("slider", {0, -100}, {200, 20});
  rt.frames(1);
  std::vector<bool> states;
  std::vector<float> values;
  toggle->onValueChanged.add([&](bool on) { states.push_back(on); });
  slider->onValueChanged.add([&](float v) { values.push_back(v); });

  toggle->setIsOnWithoutNotify(false);
  toggle->setIsOn(false);  // no change
  toggle->setIsOn(true);
  events->setSelected(&toggle->object());
  events->executeSubmit();
  EXPECT_EQ(states, (std::vector<bool>{true, false}));
  EXPECT_FALSE(toggle->isOn());

  slider->setMinValue(0);
  slider->setMaxValue(11);
  slider->setWholeNumbers(true);
  slider->setValueWithoutNotify(3.4f);
  EXPECT_EQ(slider->value(), 3);
  slider->setValue(2.6f);  // rounds to 3: no change
  slider->setValue(20);    // clamps to the maximum
  events->setSelected(&slider->object());
  events->executeMove(MoveDirection::Left);  // one whole step
  events->executeMove(MoveDirection::Up);    // not the slider's: the focus would move
  EXPECT_EQ(values, (std::vector<float>{11, 10}));
}

// The fill runs from the slider's left edge to the value, and the handle sits at the value, for
// every value: moving the anchors keeps each one's offset from them.
TEST_F(UiTest, ASlidersFillRunsFromItsLeftEdgeToTheValue) {
  auto* slider = widget<Slider>("slider", {0, 0}, {200, 20});
  const auto part = [&](const char* name) {
    SceneObject& o = createObject(name);
    o.transform().setParent(&slider->object().transform(), false);
    auto* r = o.addComponent<RectTransform>();
    r->anchorMin = {0, 0}, r->anchorMax = {1, 1}, r->sizeDelta = {0, 0};
    r->setAnchoredPosition({0, 0});
    return r;
  };
  slider->fillRect = part("fill");
  RectTransform* handle = part("handle");
  handle->sizeDelta = {20, 0};
  slider->handleRect = handle;
  rt.frames(1);
  const float left = slider->transform().position().x - 100;
  for (float v : {0.3f, 0.75f, 0.1f, 1.f}) {
    slider->setValue(v);
    Vec3 c[4];
    slider->fillRect->worldCorners(c);
    EXPECT_NEAR(c[0].x, left, 0.01f) << v;
    EXPECT_NEAR(c[1].x, left + 200 * v, 0.01f) << v;
    EXPECT_NEAR(handle->transform().position().x, left + 200 * v, 0.01f) << v;
  }
}

// A focused button switched off with its panel loses the focus and its focused look: when the
// panel opens again on another button, only that one looks focused.
TEST_F(UiTest, AFocusedButtonSwitchedOffComesBackLookingUnfocused) {
  auto* a = widget("a", {0, 0});
  auto* b = widget("b", {0, -100});
  a->selectedColor = {1, 1, 0, 1};
  rt.frames(1);
  events->setSelected(&b->object());
  b->object().setActive(false);
  EXPECT_EQ(events->currentSelected(), nullptr);
  events->setSelected(&a->object());
  b->object().setActive(true);
  EXPECT_EQ(b->state(), SelectionState::Normal);
  EXPECT_EQ(a->state(), SelectionState::Selected);
}

TEST_F(UiTest, APointerClickNeedsDownAndUpOnTheSameButton) {
  // Canvas at scale 1: picture pixels = reference units, (640, 360) is the centre.
  Button* left = widget("left", {-200, 0});
  Button* right = widget("right", {200, 0});
  rt.frames(1);
  int leftClicks = 0, rightClicks = 0;
  left->onClick.add([&] { ++leftClicks; });
  right->onClick.add([&] { ++rightClicks; });
  using K = engine::PointerEvent::Kind;
  ui().pointer(K::Down, {440, 360});
  EXPECT_EQ(focused(), "left");  // a press focuses
  EXPECT_EQ(left->state(), SelectionState::Pressed);
  ui().pointer(K::Up, {440, 370});
  ui().pointer(K::Down, {440, 360});
  ui().pointer(K::Move, {840, 360});
  ui().pointer(K::Up, {840, 360});    // released over the other one: no click
  ui().pointer(K::Down, {640, 100});  // nothing there
  ui().pointer(K::Up, {640, 100});
  EXPECT_EQ(leftClicks, 1);
  EXPECT_EQ(rightClicks, 0);
  left->interactable = false;
  ui().pointer(K::Down, {440, 360});
  ui().pointer(K::Up, {440, 360});
  EXPECT_EQ(leftClicks, 1);
}

TEST_F(UiTest, EachFingerKeepsItsOwnPressAndALiftedFingerLeavesWhatItWasOver) {
  Button* left = widget("left", {-200, 0});
  Button* right = widget("right", {200, 0});
  auto* trigger = right->object().addComponent<EventTrigger>();
  rt.frames(1);
  int leftClicks = 0, rightClicks = 0, rightExits = 0;
  left->onClick.add([&] { ++leftClicks; });
  right->onClick.add([&] { ++rightClicks; });
  trigger->pointerExit.add([&] { ++rightExits; });
  using K = engine::PointerEvent::Kind;
  ui().pointer(K::Down, {440, 360}, 1);
  ui().pointer(K::Down, {840, 360}, 2);
  EXPECT_EQ(ui().pointersDown(), (std::vector<int>{1, 2}));
  EXPECT_EQ(left->state(), SelectionState::Pressed);
  ui().pointer(K::Move, {840, 420}, 1);  // the first finger wanders off: its press stays its own
  ui().pointer(K::Up, {840, 360}, 2);    // the second clicks its own button
  EXPECT_EQ(rightClicks, 1);
  EXPECT_EQ(rightExits, 1) << "a lifted finger is over nothing";
  ui().pointer(K::Up, {840, 420}, 1);  // lifted away from its button: no click
  EXPECT_EQ(leftClicks, 0);
  EXPECT_EQ(left->state(), SelectionState::Normal) << "no longer pressed (the other press took the focus)";
  EXPECT_TRUE(ui().pointersDown().empty());
  // The mouse stays over what it was over.
  ui().pointer(K::Down, {840, 360});
  ui().pointer(K::Up, {840, 360});
  EXPECT_EQ(rightClicks, 2);
  EXPECT_EQ(rightExits, 1);
  EXPECT_EQ(rt->dump()["systems"]["ui"]["hovered"], "Canvas/right");
}

TEST_F(UiTest, MirroredWidgetsAreHitWhereTheyAreDrawn) {
  // A dialogue box turned 180 degrees about y with its pivot at the left edge covers the left side.
  Button* box = widget("box", {0, 0}, {300, 100});
  box->getComponent<RectTransform>()->pivot = {0, 0.5f};
  box->transform().setLocalEulerAngles({0, 180, 0});
  rt.frames(1);
  auto* r = box->getComponent<RectTransform>();
  EXPECT_TRUE(r->containsWorldPoint({640 - 150, 360}));
  EXPECT_FALSE(r->containsWorldPoint({640 + 150, 360}));
}

TEST_F(UiTest, AnchoredPositionsFollowTheParentsRect) {
  Button* b = widget("corner", {10, -20});
  auto* r = b->getComponent<RectTransform>();
  r->anchorMin = r->anchorMax = {1, 1};  // top right of the 1280x720 canvas
  r->setAnchoredPosition({-50, -25});
  EXPECT_EQ(r->anchoredPosition(), Vec2(-50, -25));
  EXPECT_EQ(b->transform().position(), Vec3(1280 - 50, 720 - 25, 0));
  tweenAnchorPosX(*r, -1050, 1).setEase(Ease::Linear);
  rt.frames(30, 1 / 60.f);
  EXPECT_NEAR(r->anchoredPosition().x, -550, 1);
}

}  // namespace
}  // namespace tarvok::testing

namespace tarvok::testing {
namespace {
TEST(UiContent, AnchoredPositionsFromContentUseTheCanvasRect) {
  TestRuntime rt;
  rt.loadObjects(R"([{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Top", "components": [{"type": "RectTransform", "fields": {"anchorMin": [0.5, 1], "anchorMax": [0.5, 1],
        "sizeDelta": [200, 50], "anchoredPosition": [0, -28]}}]}]}])");
  rt.frames(1);
  EXPECT_EQ(findObject("Canvas/Top")->transform().position(), Vec3(640, 720 - 28, 0));
}
}  // namespace
}  // namespace tarvok::testing
