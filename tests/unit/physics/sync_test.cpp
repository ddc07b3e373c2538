// The sync looks only at what changed since the last step, so every kind of change made by code
// must reach the world: through a parent, a layer, a new parent, a body coming or going above.

#include <cmath>
#include <functional>

#include "engine/physics/physics_system.h"
#include "tests/unit/physics/physics_fixture.h"

namespace tarvok::testing {
namespace {

using SyncTest = PhysicsWorldTest;

// The height of the first hit straight down at x on a layer, or NaN.
float topAt(float x, const char* layer) {
  const RaycastHit h = raycast({x, 10}, {0, -1}, 20, {layer});
  return h ? h.point.y : std::nanf("");
}

TEST_F(SyncTest, ChangesMadeAboveOrBesideAStaticColliderReachTheWorld) {
  // A post (top at 1) under a plain parent object with no physics of its own.
  SceneObject& street = object("Street", {0, 0});
  SceneObject& post = object("Post", {0, 0.5f}, "Floor");
  post.transform().setParent(&street.transform());
  box(post, {1, 1});
  steps(2);
  ASSERT_NEAR(topAt(0, "Floor"), 1, 1e-4f);

  struct Change {
    const char* what;
    std::function<void()> change;
    float x;
    const char* layer;
    float top;  // NaN: no hit
  };
  const Change changes[] = {
      {"the parent moves",
       [&] {
         street.transform().setPosition({3, 0, 0});
       },
       3, "Floor", 1},
      {"the parent grows",
       [&] {
         street.transform().setLocalScale({1, 2, 1});
       },
       3, "Floor", 2},
      {"the layer changes", [&] { post.setLayer(layerNamed("Props")); }, 3, "Props", 2},
      {"it leaves its parent", [&] { post.transform().setParent(nullptr); }, 3, "Props", 2},
      {"the old parent moves alone",
       [&] {
         street.transform().setPosition({-3, 0, 0});
       },
       3, "Props", 2},
      {"it moves at the root",
       [&] {
         post.transform().setPosition({5, 0.5f, 0});
       },
       5, "Props", 1.5f},
  };
  for (const Change& c : changes) {
    c.change();
    steps(1);
    const float top = topAt(c.x, c.layer);
    if (std::isnan(c.top))
      EXPECT_TRUE(std::isnan(top)) << c.what;
    else
      EXPECT_NEAR(top, c.top, 1e-3f) << c.what;
  }
  EXPECT_TRUE(std::isnan(topAt(3, "Floor"))) << "no trace left where it was";
}

TEST_F(SyncTest, AColliderFindsTheBodyAboveItWhenParentsChange) {
  SceneObject& cart = object("Cart", {0, 5});
  PhysicsBody& cartBody = body(cart, BodyType::Kinematic);
  SceneObject& crate = object("Crate", {4, 5});
  BoxCollider& crateBox = box(crate, {0.5f, 0.5f});
  steps(1);
  EXPECT_EQ(crateBox.attachedBody(), nullptr);

  crate.transform().setParent(&cart.transform());
  steps(1);
  EXPECT_EQ(crateBox.attachedBody(), &cartBody) << "reparented under a body: it rides on it";
  cartBody.setVelocity({1, 0});
  steps(10);
  EXPECT_NEAR(crate.transform().position().x, 4.2f, 1e-3f);
  EXPECT_NEAR(raycast({4.2f, 10}, {0, -1}, 20, LayerMask::everything()).point.y, 5.25f, 1e-3f);

  crate.transform().setParent(nullptr);
  steps(1);
  EXPECT_EQ(crateBox.attachedBody(), nullptr) << "taken off: static again";
  steps(10);
  EXPECT_NEAR(raycast({4.2f, 10}, {0, -1}, 20, LayerMask::everything()).point.y, 5.25f, 1e-3f) << "left behind";
}

TEST_F(SyncTest, ABodyUnderAMovedParentJumpsWithIt) {
  SceneObject& holder = object("Holder", {0, 0});
  SceneObject& ball = object("Ball", {0, 2});
  ball.transform().setParent(&holder.transform());
  box(ball, {0.5f, 0.5f});
  PhysicsBody& b = body(ball, BodyType::Dynamic, 0);
  steps(2);
  holder.transform().setPosition({6, 0, 0});
  steps(1);
  EXPECT_NEAR(b.position().x, 6, 1e-4f);
  EXPECT_NEAR(raycast({6, 10}, {0, -1}, 20, LayerMask::everything()).point.y, 2.25f, 1e-3f);
}

TEST_F(SyncTest, StaticCollidersShareBodiesYetMoveAndTouchEachOnItsOwn) {
  SceneObject& ground = floor();
  BoxCollider& groundBox = *ground.getComponent<BoxCollider>();
  SceneObject& crate = object("Crate", {0, 0.5f});
  box(crate, {1, 1});
  body(crate);
  auto* crateLog = crate.addComponent<ContactLog>();
  SceneObject& zone = object("Zone", {5, 0.5f});
  BoxCollider& zoneBox = box(zone, {1, 1}, true);
  auto* zoneLog = zone.addComponent<ContactLog>();
  for (int i = 0; i < 20; ++i) box(object("Post", {static_cast<float>(i), 50}, "Props"), {0.5f, 0.5f});
  steps(20);
  ASSERT_EQ(crateLog->begins, 1);
  // The crate's own body and the static bodies of the two squares the colliders stand in.
  EXPECT_LE(physics().world()->GetBodyCount(), 3);

  zone.transform().setPosition({0, 0.5f, 0});
  steps(1);
  EXPECT_EQ(zoneLog->enters, 1) << "moved onto the crate";
  EXPECT_EQ(crateLog->enters, 1);

  groundBox.setSize({30, 1});
  steps(5);
  EXPECT_EQ(crateLog->ends, 0) << "a resized floor keeps its contact";

  ground.transform().setPosition({0, -2.5f, 0});
  steps(100);
  EXPECT_NEAR(crate.transform().position().y, -1.5f, 0.02f) << "fell onto the floor where it went";
  EXPECT_EQ(crateLog->ends, 1);
  EXPECT_EQ(crateLog->begins, 2);
  EXPECT_EQ(crateLog->lastBegin.collider, &groundBox);
  EXPECT_EQ(crateLog->lastBegin.body, nullptr);
  EXPECT_EQ(zoneLog->exits, 1) << "the crate fell out of the zone";
  EXPECT_EQ(&zoneBox.object(), &zone);

  // Far from where it was built: the floor goes to the body of its new square.
  ground.transform().setPosition({3000, -2.5f, 0});
  steps(1);
  EXPECT_NEAR(topAt(3000, "Floor"), -2, 1e-3f);
  EXPECT_TRUE(std::isnan(topAt(0, "Floor")));
  EXPECT_NEAR(raycast({7, 60}, {0, -1}, 20, {"Props"}).point.y, 50.25f, 1e-3f) << "the posts stay";
  EXPECT_EQ(crateLog->ends, 2);
}

}  // namespace
}  // namespace tarvok::testing
