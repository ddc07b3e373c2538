// Dialogues: typing, skipping, advancing, cancelling, mirroring, and the points popup.

#include "core/names.h"
#include "tests/scenario/gameplay_ui/hud_fixture.h"

namespace tarvok::testing {
namespace {

TEST_F(HudTest, DialogueTypesSkipsAdvancesMirrorsAndEndsWithThePointsPopup) {
  build(0, 0, "", R"(, "secuence": "assets/talk", "startOnAwake": true)");
  EXPECT_TRUE(dialogue_->started);
  EXPECT_TRUE(dialogue_->boxTransform->object().activeSelf());
  EXPECT_TRUE(findObject("Camera")->getComponent<TintImageEffectScript>()->enabled());
  EXPECT_FALSE(dialogue_->textFinished);
  press(Actions::UISubmit);  // completes the line, does not advance
  EXPECT_TRUE(dialogue_->textFinished);
  EXPECT_EQ(dialogue_->pointer, 1);
  EXPECT_EQ(label("Line").text(), "Line1");  // a term without a translation shows its key
  press(Actions::UISubmit);
  EXPECT_EQ(dialogue_->pointer, 2);
  EXPECT_NEAR(dialogue_->boxTransform->object().transform().localEulerAngles().y, 180, 0.01f);
  EXPECT_NEAR(findObject("Speaker")->transform().localEulerAngles().y, 180, 0.01f);
  seconds(1);
  press(Actions::UISubmit);
  EXPECT_EQ(dialogue_->pointer, 3);
  EXPECT_NEAR(dialogue_->boxTransform->object().transform().localEulerAngles().y, 0, 0.01f);
  seconds(1);
  press(Actions::UISubmit);  // after the last entry: the end, and the popup for level 2
  EXPECT_FALSE(dialogue_->started);
  EXPECT_FALSE(dialogue_->boxTransform->object().activeSelf());
  EXPECT_TRUE(dialogue_->pointsPopup->activeSelf());
  EXPECT_EQ(label("PopupPoints").text(), "0003000");
  press(Actions::UISubmit);  // during the grow: ignored
  seconds(0.4f);
  EXPECT_TRUE(dialogue_->pointsPopup->activeSelf());
  press(Actions::UICancel);
  seconds(0.4f);
  EXPECT_FALSE(dialogue_->pointsPopup->activeSelf());
  EXPECT_TRUE(findObject("Time")->activeSelf());  // the HUD came back
}

TEST_F(HudTest, CancelEndsAtOnceAndRunsTheCallbackNoPopupWhenUnlocked) {
  build(0, 5000, "", R"(, "secuence": "assets/talk")");
  bool ran = false;
  dialogue_->StartSecuence([&] { ran = true; });
  frame();
  frame([](engine::InputState& in) { engine::InputState::press(in.touchButtons[TouchNames::Cancel], true); });
  frame();
  EXPECT_FALSE(dialogue_->started);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(dialogue_->pointsPopup->activeSelf());  // level 2 is open already
}

TEST_F(HudTest, AnEmptyDialogueEndsInTheSameCall) {
  build(2, 0, "", R"(, "secuence": "assets/silence")");
  bool ran = false;
  dialogue_->StartSecuence([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_FALSE(dialogue_->started);
  EXPECT_FALSE(dialogue_->pointsPopup->activeSelf());  // the last level shows no popup
}

}  // namespace
}  // namespace tarvok::testing
