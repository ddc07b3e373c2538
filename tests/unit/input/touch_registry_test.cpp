// The touch registry's rules: unknown names, first use, removal, pressed-this-frame.

#include <gtest/gtest.h>

#include "engine/host/log_sink.h"
#include "engine/input/input_state.h"
#include "platform/touch.h"

namespace tarvok {
namespace {

TEST(TouchRegistry, UnknownNamesReadZeroAndNeverDown) {
  TouchRegistry r;
  EXPECT_EQ(r.getAxis("TouchHorizontal"), 0);
  EXPECT_FALSE(r.getButtonDown("TouchSubmit"));
  EXPECT_FALSE(r.getButton("TouchSubmit"));
  EXPECT_FALSE(r.getButtonUp("TouchSubmit"));
  // Reading does not add a name.
  EXPECT_FALSE(r.axisExists("TouchHorizontal"));
  EXPECT_FALSE(r.buttonExists("TouchSubmit"));
}

TEST(TouchRegistry, NamesAreAddedOnFirstUse) {
  TouchRegistry r;
  r.setAxisNegative("TouchVertical");
  EXPECT_TRUE(r.axisExists("TouchVertical"));
  EXPECT_EQ(r.getAxis("TouchVertical"), -1);
  r.setAxisPositive("TouchVertical");
  EXPECT_EQ(r.getAxis("TouchVertical"), 1);
  r.setAxisZero("TouchVertical");
  EXPECT_EQ(r.getAxis("TouchVertical"), 0);
  r.setButtonUp("TouchCancel");  // up before any down: added, nothing released
  EXPECT_TRUE(r.buttonExists("TouchCancel"));
  r.newFrame();
  EXPECT_FALSE(r.getButtonUp("TouchCancel"));
}

TEST(TouchRegistry, AxisValuesAreClampedAndNanReadsZero) {
  TouchRegistry r;
  r.setAxis("a", 3);
  EXPECT_EQ(r.getAxis("a"), 1);
  r.setAxis("a", -2);
  EXPECT_EQ(r.getAxis("a"), -1);
  r.setAxis("a", std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(r.getAxis("a"), 0);
}

TEST(TouchRegistry, RegisteredAxisObjectIsReadThroughItsName) {
  TouchRegistry r;
  auto axis = std::make_shared<VirtualAxis>("TouchHorizontal");
  r.registerAxis(axis);
  axis->update(0.51f);
  EXPECT_FLOAT_EQ(r.getAxis("TouchHorizontal"), 0.51f);
  EXPECT_EQ(r.axis("TouchHorizontal"), axis);

  r.unregisterAxis("TouchHorizontal");
  EXPECT_FALSE(r.axisExists("TouchHorizontal"));
  axis->update(1);  // the old owner's writes reach nobody now
  EXPECT_EQ(r.getAxis("TouchHorizontal"), 0);
}

TEST(TouchRegistry, RemovingByObjectSparesANewerAxisOfTheSameName) {
  TouchRegistry r;
  auto older = std::make_shared<VirtualAxis>("TouchHorizontal");
  auto newer = std::make_shared<VirtualAxis>("TouchHorizontal");
  r.registerAxis(older);
  r.registerAxis(newer);
  newer->update(-1);
  r.unregisterAxis(*older);
  EXPECT_EQ(r.getAxis("TouchHorizontal"), -1);
  r.unregisterAxis(*newer);
  EXPECT_FALSE(r.axisExists("TouchHorizontal"));
}

// A key or a script that wrote the name first (the axis added on first use) is no second owner: a
// joystick coming back after a pause or a reload takes the name over quietly. A second joystick
// of the same name is logged.
TEST(TouchRegistry, AControlTakesOverAnAxisAddedOnFirstUseAndOnlyASecondOwnerIsLogged) {
  TouchRegistry r;
  engine::LogCapture log;
  r.setAxis("TouchHorizontal", 0.7f);
  auto joystick = std::make_shared<VirtualAxis>("TouchHorizontal");
  r.registerAxis(joystick);
  EXPECT_EQ(r.axis("TouchHorizontal"), joystick);
  EXPECT_EQ(r.getAxis("TouchHorizontal"), 0);
  r.unregisterAxis(*joystick);
  r.setAxis("TouchHorizontal", 1);
  r.registerAxis(joystick);  // after a reload: the same again
  EXPECT_TRUE(log.lines().empty()) << log.lines().front();

  r.registerAxis(std::make_shared<VirtualAxis>("TouchHorizontal"));
  EXPECT_TRUE(log.contains("registered twice"));
}

TEST(TouchRegistry, PressedThisFrameLastsExactlyOneFrame) {
  TouchRegistry r;
  r.setButtonDown("TouchSubmit");
  EXPECT_FALSE(r.getButtonDown("TouchSubmit")) << "a press counts from the next frame";
  r.newFrame();
  EXPECT_TRUE(r.getButtonDown("TouchSubmit"));
  EXPECT_TRUE(r.getButton("TouchSubmit"));
  r.newFrame();
  EXPECT_FALSE(r.getButtonDown("TouchSubmit")) << "held, but not pressed again";
  EXPECT_TRUE(r.getButton("TouchSubmit"));
  r.setButtonDown("TouchSubmit");  // a second down while held is not a new press
  r.newFrame();
  EXPECT_FALSE(r.getButtonDown("TouchSubmit"));
  r.setButtonUp("TouchSubmit");
  r.newFrame();
  EXPECT_TRUE(r.getButtonUp("TouchSubmit"));
  EXPECT_FALSE(r.getButton("TouchSubmit"));
  r.newFrame();
  EXPECT_FALSE(r.getButtonUp("TouchSubmit"));
}

TEST(TouchRegistry, ATapBetweenTwoFramesIsNotLost) {
  TouchRegistry r;
  r.setButtonDown("TouchCancel");
  r.setButtonUp("TouchCancel");
  r.newFrame();
  EXPECT_TRUE(r.getButtonDown("TouchCancel"));
  EXPECT_TRUE(r.getButtonUp("TouchCancel"));
  r.newFrame();
  EXPECT_FALSE(r.getButtonDown("TouchCancel"));
  EXPECT_FALSE(r.getButton("TouchCancel"));
}

TEST(TouchRegistry, ClearForgetsEverything) {
  TouchRegistry r;
  r.setAxis("x", 1);
  r.setButtonDown("b");
  r.clear();
  r.newFrame();
  EXPECT_FALSE(r.axisExists("x"));
  EXPECT_FALSE(r.getButtonDown("b"));
}

// Fingers get the smallest free pointer id from 1 and keep it until they go up.
TEST(FingerIds, AFingerTakesTheSmallestFreeIdUntilItGoesUp) {
  engine::FingerIds ids;
  EXPECT_EQ(ids.down(7, 100), 1);
  EXPECT_EQ(ids.down(7, 101), 2);
  EXPECT_EQ(ids.down(8, 100), 3) << "the same finger number on another device is another finger";
  EXPECT_EQ(ids.down(7, 100), 1) << "a repeated down keeps its id";
  EXPECT_EQ(ids.up(7, 100), 1);
  EXPECT_EQ(ids.find(7, 100), -1);
  EXPECT_EQ(ids.up(7, 100), -1) << "up twice";
  EXPECT_EQ(ids.find(7, 101), 2);
  EXPECT_EQ(ids.down(7, 102), 1) << "the freed id is taken again";
  EXPECT_EQ(ids.held(), (std::vector<int>{2, 3, 1}));
  ids.clear();
  EXPECT_EQ(ids.down(7, 101), 1);
}

}  // namespace
}  // namespace tarvok
