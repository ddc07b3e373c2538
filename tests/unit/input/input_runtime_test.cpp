// Input in a running game: the content's input map, the frame's input read before the
// components tick, and the input state in the --dump.

#include <gtest/gtest.h>

#include "platform/input.h"
#include "platform/touch.h"
#include "tests/support/test_runtime.h"

namespace tarvok {
namespace {

TEST(InputInTheRuntime, KeysFromTheContentMapReachPlayerZeroEachFrame) {
  testing::TestRuntime rt(std::map<std::string, std::string>{
      {"input_map.json", R"({"actions": {"Jump": {"kind": "button", "keys": ["space"]}},
      "touch": {"TouchSubmit": {"kind": "button", "keys": ["x"]}}})"}});
  rt.loadObjects("[]");
  engine::InputState::press(rt->input().keys["space"], true);
  engine::InputState::press(rt->input().keys["x"], true);
  rt->frame(1.0f / 60);  // beginFrame comes before the backend's poll, so press first
  EXPECT_TRUE(inputPlayer(0).getButtonDown("Jump"));
  EXPECT_TRUE(touchInput().getButtonDown("TouchSubmit"));
  rt.frames(1);
  EXPECT_FALSE(inputPlayer(0).getButtonDown("Jump"));
  EXPECT_TRUE(inputPlayer(0).getButton("Jump"));

  const Json d = rt->dump()["systems"]["input"];
  EXPECT_EQ(d["lastActiveController"], "keyboard");
  EXPECT_EQ(d["touch"]["buttons"]["TouchSubmit"]["held"], true);
}

TEST(InputInTheRuntime, ABrokenContentMapLeavesTouchAndScriptsWorking) {
  testing::TestRuntime rt(
      std::map<std::string, std::string>{{"input_map.json", R"({"actions": {"Jump": {"kind": "jump"}}})"}});
  rt.loadObjects("[]");
  engine::InputState::press(rt->input().keys["space"], true);
  rt->input().touchAxes["TouchHorizontal"] = -1;
  rt->input().actionAxes["Move Horizontal"] = 0.5f;
  rt->frame(1.0f / 60);
  EXPECT_FALSE(inputPlayer(0).getButton("Jump"));
  EXPECT_EQ(touchInput().getAxis("TouchHorizontal"), -1);
  EXPECT_FLOAT_EQ(inputPlayer(0).getAxis("Move Horizontal"), 0.5f);
}

}  // namespace
}  // namespace tarvok
