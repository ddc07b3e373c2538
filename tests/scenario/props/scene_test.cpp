// The shipped TestProps scene: it holds every prop, and its door leads to TestStreet through the
// flow screens' fade, entered with up only while the hero stands on the floor inside it.

#include <gtest/gtest.h>

#include "engine/host/runtime.h"
#include "engine/input/input_state.h"
#include "platform/application.h"
#include "player/player_controller.h"
#include "props/door.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

class PropsScene : public ::testing::Test {
 protected:
  PropsScene() : rt_(TestRuntime::ShippedContent{}) {
    const auto error = rt_->loadSceneNow("TestProps");
    EXPECT_FALSE(error) << *error;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      rt_->input().beginFrame();
      rt_->frame(1.0f / 60.0f);
    }
  }
  static PlayerController* hero() { return findObject("Hero")->getComponent<PlayerController>(); }
  TestRuntime rt_;
};

TEST_F(PropsScene, HoldsEveryPropAndItsDoorLeadsToTheStreetFromTheFloorOnly) {
  frames(10);
  for (const char* type : {"Box", "GlassCeiling", "Drum", "FarolaLight", "Citizen", "Pidgeon", "PapersVFX",
                           "AirMachine", "ShowArrow", "Door", "Sunshade", "PlatformMovePhysics", "TakeGun"}) {
    const auto found = findComponents([type](const Component& c) { return c.typeName() == type; });
    EXPECT_FALSE(found.empty()) << type;
  }
  EXPECT_EQ(findComponents([](const Component& c) { return c.typeName() == "Citizen"; }).size(), 5u);
  EXPECT_EQ(findComponents([](const Component& c) { return c.typeName() == "Sunshade"; }).size(), 2u);
  EXPECT_EQ(findComponents([](const Component& c) { return c.typeName() == "PlatformMovePhysics"; }).size(), 2u);
  Door* door = findComponent<Door>();
  ASSERT_TRUE(door->controller) << "the door finds the level's flow screens";
  EXPECT_EQ(door->levelToLoad, "TestStreet");

  // Up away from the door does nothing; up in the door while in the air waits for the floor.
  rt_->input().actionAxes["Move Vertical"] = 1;
  frames(30);
  EXPECT_FALSE(hero()->paused);
  const Vec3 at = door->transform().position();
  hero()->transform().setPosition({at.x, at.y + 1.2f, 0});
  frames(12);
  EXPECT_TRUE(hero()->door) << "in the door's area";
  EXPECT_FALSE(hero()->floor);
  EXPECT_FALSE(hero()->paused) << "not entered from the air";
  frames(40);
  EXPECT_TRUE(hero()->paused) << "entered once on the floor";
  EXPECT_EQ(app().sceneName(), "TestProps");
  frames(75);
  EXPECT_EQ(app().sceneName(), "TestStreet") << "after the fade to black";
}

}  // namespace
}  // namespace tarvok::testing
