// Forces, impulses, kinematic moves, ray casts and shapes that follow their transforms.

#include <cmath>
#include <functional>
#include <limits>

#include "engine/host/runtime.h"
#include "tests/unit/physics/physics_fixture.h"

namespace tarvok::testing {
namespace {

using MotionTest = PhysicsWorldTest;

// One push on a body at rest, with the velocity it must have after a single step.
struct PushCase {
  const char* what;
  float mass;
  Vec2 push;
  ForceMode mode;
  Vec2 velocityAfterOneStep;
};

TEST_F(MotionTest, ForcesAndImpulsesChangeVelocityByTheExpectedAmount) {
  // An impulse changes velocity by push / mass, so 30 on mass 2 gives 15. A force also counts the
  // step's length, push × dt / mass.
  const float dt = Application::kFixedStep;
  const PushCase cases[] = {
      {"impulse on mass 1", 1, {3, 0}, ForceMode::Impulse, {3, 0}},
      {"impulse on mass 2", 2, {0, 30}, ForceMode::Impulse, {0, 15}},
      {"force on mass 1 lasts one step", 1, {50, 0}, ForceMode::Force, {50 * dt, 0}},
      {"force on mass 4", 4, {0, -20}, ForceMode::Force, {0, -20 * dt / 4}},
  };
  for (const PushCase& c : cases) {
    SCOPED_TRACE(c.what);
    SceneObject& o = object("Pushed", {0, 0});
    box(o, {0.5f, 0.5f});
    // The last argument is the gravity scale. At 0, the push is the only thing that changes the
    // velocity.
    PhysicsBody& b = body(o, BodyType::Dynamic, 0);
    b.setMass(c.mass);
    b.addForce(c.push, c.mode);
    steps(1);
    EXPECT_NEAR(b.velocity().x, c.velocityAfterOneStep.x, 1e-4f);
    EXPECT_NEAR(b.velocity().y, c.velocityAfterOneStep.y, 1e-4f);
    steps(1);  // a force is spent after its step; nothing accelerates the body any more
    EXPECT_NEAR(b.velocity().x, c.velocityAfterOneStep.x, 1e-4f);
    destroy(o);
    // This step carries out the destruction, so the next case's body does not start on top of the
    // old one.
    steps(1);
  }
}

TEST_F(MotionTest, TorqueTurnsTheBodyAndItsObject) {
  SceneObject& o = object("Spinner", {0, 0});
  // The circle gives the body the inertia that a torque needs to act on.
  o.addComponent<CircleCollider>()->setRadius(0.5f);
  PhysicsBody& b = body(o, BodyType::Dynamic, 0);
  b.addTorque(1, ForceMode::Impulse);
  steps(10);
  EXPECT_GT(b.angularVelocity(), 0);
  EXPECT_GT(o.transform().eulerAngles().z, 0);
  b.setFixedRotation(true);
  b.setAngularVelocity(0);
  b.addTorque(1, ForceMode::Impulse);
  // Read without a step: with rotation fixed, the impulse must not add any spin, even for a
  // moment.
  EXPECT_EQ(b.angularVelocity(), 0);
}

TEST_F(MotionTest, KinematicPlatformMovedEachTickCarriesNothingByItself) {
  SceneObject& platform = object("Platform", {0, 0}, "Floor");
  box(platform, {6, 0.5f});
  PhysicsBody& pb = body(platform, BodyType::Kinematic);
  SceneObject& rider = object("Rider", {0, 0.5f});
  box(rider, {0.5f, 0.5f});
  PhysicsBody& rb = body(rider);
  rb.setFixedRotation(true);
  // The rider starts touching the platform, as 0.25 + 0.25 = 0.5, and gets time to come to rest
  // before his x is noted.
  steps(20);  // settle
  const float riderX = rider.transform().position().x;
  for (int i = 0; i < 50; ++i) {
    // Each move starts from the body's current position, so 50 moves of 0.02 bring the platform to
    // x = 1.
    pb.movePosition(pb.position() + Vec2(0.02f, 0));
    steps(1);
  }
  EXPECT_NEAR(platform.transform().position().x, 1.0f, 1e-3f);
  EXPECT_NEAR(pb.velocity().x, 0, 1e-6f);  // the move's speed lasts only its own step
  // The platform slid a whole unit beneath him, but friction must not have dragged him along.
  EXPECT_NEAR(rider.transform().position().x, riderX, 1e-3f);
  EXPECT_NEAR(rider.transform().position().y, 0.5f, 0.03f);  // still standing on it
  // Carrying is done by moving the rider too, and then he keeps his own (zero) velocity.
  for (int i = 0; i < 10; ++i) {
    pb.movePosition(pb.position() + Vec2(0.02f, 0));
    rb.movePosition(rb.position() + Vec2(0.02f, 0));
    steps(1);
  }
  // Ten moves of 0.02 add 0.2 to where he stood.
  EXPECT_NEAR(rider.transform().position().x, riderX + 0.2f, 2e-3f);
  EXPECT_TRUE(vectorsEqual(Vec2(rb.velocity().x, 0), Vec2(0, 0)));
}

TEST_F(MotionTest, PositionSetByCodeMovesTheBody) {
  SceneObject& o = object("Teleported", {0, 0});
  box(o, {1, 1});
  PhysicsBody& b = body(o, BodyType::Dynamic, 0);
  steps(1);
  // The transform is written, not the body. The next step has to hand the new position to physics
  // rather than overwrite it with the body's old one.
  o.transform().setPosition({10, 4, 3});
  steps(1);
  EXPECT_NEAR(b.position().x, 10, 1e-5f);
  EXPECT_NEAR(b.position().y, 4, 1e-5f);
  EXPECT_EQ(o.transform().position().z, 3);  // depth is the transform's own
  // The ray starts at y = 10 above the new place, so it finds the box only if the shape moved too.
  EXPECT_TRUE(raycast({10, 10}, {0, -1}, 20, LayerMask::everything()));
}

// One ray and the name of the object it should hit. The layers are names, as game code passes
// them.
struct RayCase {
  const char* what;
  Vec2 origin, direction;
  float length;
  std::initializer_list<std::string_view> layers;
  const char* hit;  // object name, or nullptr
};

TEST_F(MotionTest, RayCastsFilterByLayerStopAtTheFirstColliderAndIgnoreOneAroundTheOrigin) {
  // Along +x: an enemy at 2, a wall at 4; a big enemy zone around the origin.
  box(object("Enemy", {2, 0}, "Enemy"), {0.5f, 0.5f});
  box(object("Wall", {4, 0}, "Floor"), {0.5f, 2});
  // This zone is on the Enemy layer and contains the origin, so the rays from there start inside
  // it and must pass over it.
  box(object("Around", {0, 0}, "Enemy"), {1, 1}, true);
  object("Capsule", {0, 3}, "Enemy").addComponent<CapsuleCollider>()->setSize({0.5f, 1.5f});
  // The enemy's near face is at 2 - 0.25 = 1.75, so a ray of 1.5 falls short and one of 2 reaches
  // it. The capsule ray runs from y = 5 down to 3.5 and meets the top at 3.75.
  const RayCase cases[] = {
      {"first collider blocks", {0, 0}, {1, 0}, 10, {"Enemy", "Floor"}, "Enemy"},
      {"layer filter skips the enemy", {0, 0}, {1, 0}, 10, {"Floor"}, "Wall"},
      {"too short", {0, 0}, {1, 0}, 1.5f, {"Enemy", "Floor"}, nullptr},
      {"the other way: nothing but the zone it starts in", {0, 0}, {-1, 0}, 10, {"Enemy"}, nullptr},
      {"direction need not be unit length", {0, 0}, {7, 0}, 2, {"Enemy"}, "Enemy"},
      {"unknown layer finds nothing", {0, 0}, {1, 0}, 10, {"Nowhere"}, nullptr},
      {"capsule end", {0, 5}, {0, -1}, 1.5f, {"Enemy"}, "Capsule"},
      {"zero direction", {0, 0}, {0, 0}, 10, {"Enemy"}, nullptr},
  };
  steps(1);
  for (const RayCase& c : cases) {
    SCOPED_TRACE(c.what);
    const RaycastHit hit = raycast(c.origin, c.direction, c.length, c.layers);
    // A case without a name expects no hit, and the collider must not be read then.
    if (!c.hit) {
      EXPECT_FALSE(hit);
      continue;
    }
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider->object().name(), c.hit);
  }
  const RaycastHit toEnemy = raycast({0, 0}, {1, 0}, 10, {"Enemy"});
  EXPECT_NEAR(toEnemy.point.x, 1.75f, 0.02f);
  EXPECT_NEAR(toEnemy.distance, 1.75f, 0.02f);
  EXPECT_NEAR(toEnemy.normal.x, -1, 1e-4f);
  // The capsule's rounded end is where its size says: 0.75 above its centre.
  EXPECT_NEAR(raycast({0, 5}, {0, -1}, 5, {"Enemy"}).point.y, 3.75f, 0.02f);
}

TEST_F(MotionTest, ChildColliderOfAnObjectTurnedAboutYLiesMirrored) {
  SceneObject& hero = object("Hero", {0, 0});
  box(hero, {0.5f, 1});
  body(hero, BodyType::Dynamic, 0);
  SceneObject& fist = object("Fist", {0, 0}, "Enemy");
  fist.transform().setParent(&hero.transform());
  // With half a width of 0.15, the fist's near face is at 0.6 - 0.15 = 0.45.
  fist.transform().setLocalPosition({0.6f, 0.2f, 0});
  box(fist, {0.3f, 0.3f}, true);
  steps(1);
  // Casts at the fist's height and only on the Enemy layer, so the hero's own box, which surrounds
  // the origin, does not get in the way.
  auto hitX = [](float dir) { return raycast({0, 0.2f}, {dir, 0}, 3, {"Enemy"}); };
  ASSERT_TRUE(hitX(1));
  EXPECT_NEAR(hitX(1).point.x, 0.45f, 0.02f);
  EXPECT_FALSE(hitX(-1));

  // The half turn puts the child at x = -0.6 with its near face at -0.45, and nothing remains on
  // the right.
  hero.transform().setLocalEulerAngles({0, 180, 0});
  steps(1);
  ASSERT_TRUE(hitX(-1));
  EXPECT_NEAR(hitX(-1).point.x, -0.45f, 0.02f);
  EXPECT_FALSE(hitX(1));
  EXPECT_NEAR(hero.transform().position().x, 0, 1e-5f);  // turning is not moving

  // Scale reaches the shape as well.
  fist.transform().setLocalScale({2, 2, 1});
  steps(1);
  // Doubled in size, the fist reaches 0.3 to each side of -0.6, so the near face moves to -0.3.
  EXPECT_NEAR(hitX(-1).point.x, -0.3f, 0.02f);
}

// A ray cast's hit point along x or y, or NaN for no hit.
float hitAt(Vec2 origin, Vec2 direction, std::string_view layer) {
  // The cast goes 20 units and looks at one layer only.
  const RaycastHit h = raycast(origin, direction, 20, {layer});
  if (!h) return std::nanf("");
  // Meant for rays along an axis: any sideways part in the direction selects x.
  return direction.x != 0 ? h.point.x : h.point.y;
}

TEST_F(MotionTest, ColliderSetUpRightAfterItIsAddedIsUsableAtOnce) {
  // No step in this test: queries, forces and owners see colliders as configured.
  SceneObject& plank = object("Plank", {0, 0});
  box(plank, {6, 0.5f});  // added at the default size, then resized
  // The ray comes down at x = 2.5, inside the half width of 3, and stops at the top face, half of
  // 0.5 above the centre.
  EXPECT_NEAR(hitAt({2.5f, 5}, {0, -1}, "Default"), 0.25f, 0.02f);
  // Here the collider is there before its body, and with the wheel below the body comes first.
  // Both orders must link the two at once.
  PhysicsBody& plankBody = body(plank, BodyType::Dynamic, 0);
  EXPECT_EQ(plank.getComponent<BoxCollider>()->attachedBody(), &plankBody);

  SceneObject& wheel = object("Wheel", {10, 0});
  PhysicsBody& wheelBody = body(wheel, BodyType::Dynamic, 0);
  auto* rim = wheel.addComponent<CircleCollider>();
  rim->setRadius(1);
  EXPECT_EQ(rim->attachedBody(), &wheelBody);
  // The point is 0.9 from the centre, inside the new radius of 1.
  EXPECT_TRUE(rim->overlapsPoint({10.9f, 0}));
  wheelBody.addTorque(1, ForceMode::Impulse);  // needs the circle's inertia
  EXPECT_GT(wheelBody.angularVelocity(), 0);
}

TEST_F(MotionTest, ChangesByCodeBetweenStepsReachTheShapes) {
  // A box with an offset on a kinematic body, and a static post.
  SceneObject& hero = object("Hero", {0, 0}, "Enemy");
  BoxCollider& heroBox = box(hero, {0.5f, 0.5f});
  // The box is centred at x = 1 with a half width of 0.25, so its right face is at 1.25.
  heroBox.setOffset({1, 0});
  body(hero, BodyType::Kinematic);
  SceneObject& post = object("Post", {0, 3}, "Floor");
  box(post, {0.5f, 0.5f});
  steps(2);
  EXPECT_NEAR(hitAt({5, 0}, {-1, 0}, "Enemy"), 1.25f, 0.02f);

  hero.transform().setLocalEulerAngles({0, 180, 0});  // the offset mirrors
  steps(1);
  // After the turn the box spans -1.25 to -0.75. The two casts come from opposite sides to check
  // both faces.
  EXPECT_NEAR(hitAt({-5, 0}, {1, 0}, "Enemy"), -1.25f, 0.02f);
  EXPECT_NEAR(hitAt({5, 0}, {-1, 0}, "Enemy"), -0.75f, 0.02f);

  heroBox.setSize({1.5f, 0.5f});
  steps(1);
  // The wider box has a half width of 0.75 around -1, which puts its left face at -1.75.
  EXPECT_NEAR(hitAt({-5, 0}, {1, 0}, "Enemy"), -1.75f, 0.02f);

  // The post is still at x = 0, so a ray down at x = 2 finds nothing and the helper returns NaN.
  EXPECT_TRUE(std::isnan(hitAt({2, 10}, {0, -1}, "Floor")));
  // The post has no body, so this shows that moving a static collider's transform reaches its
  // shape as well.
  post.transform().setPosition({2, 3, 0});
  steps(1);
  EXPECT_NEAR(hitAt({2, 10}, {0, -1}, "Floor"), 3.25f, 0.02f);
  steps(3);  // and it stays where it was put
  EXPECT_NEAR(hitAt({2, 10}, {0, -1}, "Floor"), 3.25f, 0.02f);
}

TEST_F(MotionTest, CompoundBodyAndColliderOutlivingItsBody) {
  SceneObject& root = object("Root", {0, 3});
  PhysicsBody& b = body(root);
  SceneObject& part = object("Part", {1, 3});
  part.transform().setParent(&root.transform());
  // The part has a collider but no body of its own, so its shape belongs to the nearest body above
  // it, the root's.
  BoxCollider& c = box(part, {0.5f, 0.5f});
  steps(1);
  EXPECT_EQ(c.attachedBody(), &b);
  EXPECT_LT(part.transform().position().y, 3);  // falls with the body
  // Destroys only the body component. The root object, the part and its collider live on.
  destroy(b);
  steps(2);
  EXPECT_EQ(c.attachedBody(), nullptr);  // static from now on
  const float y = part.transform().position().y;
  steps(10);
  // Compared exactly, because a static collider must not move at all.
  EXPECT_EQ(part.transform().position().y, y);
  EXPECT_TRUE(raycast({1, 10}, {0, -1}, 20, LayerMask::everything()));
}

TEST_F(MotionTest, SceneGravityAndGravityScale) {
  SceneObject& o = object("Floating", {0, 0});
  box(o, {1, 1});
  PhysicsBody& b = body(o, BodyType::Dynamic, 0.5f);
  steps(1);
  // One step adds gravity × scale × step length to the velocity, here half of what a scale of 1
  // would give.
  EXPECT_NEAR(b.velocity().y, -9.81f * 0.5f * Application::kFixedStep, 1e-4f);
  setGravity({0, 0});
  // Clears the speed gained in the first step, so that anything left after three more would come
  // from gravity.
  b.setVelocity({0, 0});
  steps(3);
  EXPECT_EQ(b.velocity().y, 0);
  EXPECT_EQ(gravity(), Vec2(0, 0));
}

TEST_F(MotionTest, GravityScaleWakesABodyThatFellAsleepHanging) {
  SceneObject& o = object("Hanging", {0, 5});
  box(o, {1, 1});
  PhysicsBody& b = body(o, BodyType::Dynamic, 0);
  steps(200);  // long enough at rest for the world to put it to sleep
  EXPECT_EQ(o.transform().position().y, 5);
  // A sleeping body is left out of the simulation, so the new scale has to wake it or it would go
  // on hanging there.
  b.setGravityScale(1);
  steps(5);
  // Five steps of full gravity give nearly -1, well past the limit.
  EXPECT_LT(b.velocity().y, -0.5f);
  EXPECT_LT(o.transform().position().y, 5);
}

TEST_F(MotionTest, PersistentBodiesSurviveASceneLoad) {
  SceneObject& hero = object("Hero", {0, 3});
  box(hero, {1, 1});
  PhysicsBody& b = body(hero);
  b.setVelocity({2, 0});
  keepAcrossSceneLoads(hero);
  floor();
  steps(5);
  // The new scene brings its own gravity and no objects. The hero was marked to be kept, so his
  // body and its velocity must carry on.
  rt_.loadScene(R"({"settings": {"gravity": [0, -2]}, "objects": []})");
  EXPECT_EQ(gravity(), Vec2(0, -2));
  EXPECT_NEAR(b.velocity().x, 2, 0.01f);
  const float x = hero.transform().position().x;
  steps(5);
  EXPECT_GT(hero.transform().position().x, x);
  EXPECT_LT(b.velocity().y, 0);
  // The ray runs half a unit below the height where the old floor had its top.
  EXPECT_FALSE(raycast({-5, -0.5f}, {1, 0}, 10, {"Floor"}));  // the old floor went with its scene
}

// Code can set anything at run time; Box2D aborts on an infinity or a shape whose inertia
// overflows. Each abuse leaves a world that steps, with finite state, and a value that is
// clamped into range (or, not being a number, leaves the old one).
TEST_F(MotionTest, ValuesSetByCodeStayWithinWhatPhysicsTakes) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  const float nan = std::nanf("");
  // The action gets the object, its body and its collider, and each case names only the ones it
  // uses.
  struct Abuse {
    const char* what;
    std::function<void(SceneObject&, PhysicsBody&, BoxCollider&)> apply;
  };
  const Abuse abuses[] = {
      {"huge size", [](auto&, auto&, BoxCollider& c) { c.setSize({1e30f, 1e30f}); }},
      {"infinite size", [&](auto&, auto&, BoxCollider& c) { c.setSize({inf, -inf}); }},
      {"size not a number", [&](auto&, auto&, BoxCollider& c) { c.setSize({nan, 2}); }},
      {"huge offset", [](auto&, auto&, BoxCollider& c) { c.setOffset({1e30f, -1e30f}); }},
      {"friction and bounce", [&](auto&, auto&, BoxCollider& c) { c.setFriction(-1), c.setBounciness(inf); }},
      {"infinite velocity", [&](auto&, PhysicsBody& b, auto&) { b.setVelocity({inf, -inf}); }},
      {"velocity not a number", [&](auto&, PhysicsBody& b, auto&) { b.setVelocity({nan, nan}); }},
      {"spin", [&](auto&, PhysicsBody& b, auto&) { b.setAngularVelocity(inf); }},
      {"gravity", [&](auto&, PhysicsBody& b, auto&) { setGravity({0, -inf}), b.setGravityScale(1e38f); }},
      {"mass", [&](auto&, PhysicsBody& b, auto&) { b.setMass(nan), b.setMass(-1), b.setLinearDamping(-inf); }},
      {"force", [&](auto&, PhysicsBody& b, auto&) { b.addForce({1e38f, inf}), b.addTorque(nan); }},
      {"impulse", [&](auto&, PhysicsBody& b, auto&) { b.addForce({inf, 0}, ForceMode::Impulse); }},
      {"move far away", [&](auto&, PhysicsBody& b, auto&) { b.movePosition({inf, 1e30f}); }},
      {"position", [](SceneObject& o, auto&, auto&) { o.transform().setPosition({1e30f, -1e30f, 0}); }},
      {"scale", [](SceneObject& o, auto&, auto&) { o.transform().setLocalScale({1e30f, 1e30f, 1}); }},
      {"turn", [](SceneObject& o, auto&, auto&) { o.transform().setLocalEulerAngles({0, 0, 1e30f}); }},
      {"position not a number", [&](SceneObject& o, auto&, auto&) { o.transform().setPosition({nan, 0, 0}); }},
  };
  for (const Abuse& a : abuses) {
    SCOPED_TRACE(a.what);
    // An empty scene for each case, so the crate from the case before is gone.
    rt_.loadObjects("[]");
    floor();
    SceneObject& o = object("Crate", {0, 2});
    BoxCollider& c = box(o, {1, 1});
    PhysicsBody& b = body(o);
    // The body has been through a step before the odd value arrives, so the change hits a running
    // simulation and not just the setup.
    steps(1);
    a.apply(o, b, c);
    // Several steps give the value time to work its way into position and velocity.
    steps(5);
    const Vec2 v = b.velocity(), p = b.position();
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(p.x) && std::isfinite(p.y));
    EXPECT_LE(std::abs(c.size().x), 1e5f);
    EXPECT_FALSE(std::isnan(c.size().x));
    EXPECT_TRUE(std::isfinite(gravity().y));
    // The results of these two casts do not matter. They only have to return without stopping the
    // program.
    raycast({nan, 0}, {1, 0}, 10, {"Floor"});
    raycast({0, 5}, {0, -inf}, 1e30f, {"Floor"});
    // The square of 1e30 is too big for a float, so scaling this direction to unit length takes
    // care, and so does the infinite length.
    EXPECT_TRUE(raycast({0, 5}, {0, -1e30f}, inf, {"Floor"})) << "a long ray down still finds the floor";
  }
  // Clamped, or kept when not a number.
  rt_.loadObjects("[]");
  SceneObject& o = object("Crate", {0, 0});
  BoxCollider& c = box(o, {1, 2});
  c.setSize({nan, 1e30f});
  // Each part is handled by itself: the x that is not a number keeps the old 1, while the huge y
  // is clamped to 1e5.
  EXPECT_EQ(c.size(), Vec2(1, 1e5f));
  PhysicsBody& b = body(o);
  b.setMass(0);
  // A mass of 0 has no usable inverse, so the body must end up with a positive one.
  EXPECT_GT(b.mass(), 0);
}

TEST_F(MotionTest, DumpShowsVelocityAndColliderState) {
  SceneObject& o = object("Dumped", {0, 0});
  BoxCollider& c = box(o, {2, 3});
  c.setOffset({0.5f, 0});
  body(o, BodyType::Dynamic, 0).setVelocity({1, 2});
  // The collider is switched off before the dump, which must still list its size and offset.
  c.setEnabled(false);
  const Json dump = rt_->dump();
  // The searches below match the compact text form, without spaces and with whole floats written
  // as 1.0.
  const std::string text = dump.dump();
  EXPECT_NE(text.find(R"("velocity":[1.0,2.0])"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("size":[2.0,3.0])"), std::string::npos);
  EXPECT_NE(text.find(R"("offset":[0.5,0.0])"), std::string::npos);
  EXPECT_NE(text.find(R"("enabled":false)"), std::string::npos);
}

}  // namespace
}  // namespace tarvok::testing
