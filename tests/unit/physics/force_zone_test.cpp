// A force zone pushes each dynamic body inside it once a step, however many of its colliders are
// inside, and stops when it leaves.

#include "tests/unit/physics/physics_fixture.h"

namespace tarvok::testing {
namespace {

using ForceZoneTest = PhysicsWorldTest;

TEST_F(ForceZoneTest, ItPushesEachBodyOnceAStepWhileItIsInside) {
  SceneObject& zone = object("Zone", {0, 0});
  box(zone, {2, 4}, true);
  zone.addComponent<ForceZone>()->force = {0, 9.81f};  // holds a body of mass 1 against gravity
  // Two colliders of one body inside: held, not lifted twice over.
  SceneObject& held = object("Held", {0, 0});
  PhysicsBody& rb = body(held);
  box(held, {0.3f, 0.3f});
  SceneObject& foot = object("Foot", {0, -0.1f});
  foot.transform().setParent(&held.transform());
  box(foot, {0.2f, 0.1f}, true);
  // A kinematic body is not pushed.
  SceneObject& lift = object("Lift", {0.5f, 0});
  PhysicsBody& kb = body(lift, BodyType::Kinematic);
  box(lift, {0.3f, 0.3f});
  // The push starts with the step after it entered; from then on its speed holds.
  steps(10);
  const float v = rb.velocity().y;
  EXPECT_NEAR(v, -9.81f * Application::kFixedStep, 1e-3f);
  steps(40);
  EXPECT_NEAR(rb.velocity().y, v, 1e-3f);
  EXPECT_EQ(kb.velocity(), Vec2(0, 0));
  // Out of the zone it falls as usual.
  held.transform().setPosition({5, 0, 0});
  steps(10);
  EXPECT_LT(rb.velocity().y, -1.5f);
}

}  // namespace
}  // namespace tarvok::testing
