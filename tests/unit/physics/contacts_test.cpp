// Bodies falling, resting and hitting things; what each side is told.

#include "tests/unit/physics/physics_fixture.h"

namespace tarvok::testing {
namespace {

using ContactsTest = PhysicsWorldTest;

TEST_F(ContactsTest, BoxFallsOntoFloorRestsAndFloorIsToldDown) {
  SceneObject& f = floor();
  auto* floorLog = f.addComponent<ContactLog>();
  SceneObject& b = object("Box", {0, 2});
  box(b, {1, 1});
  PhysicsBody& rb = body(b);
  auto* boxLog = b.addComponent<ContactLog>();
  steps(150);

  EXPECT_NEAR(b.transform().position().y, 0.5f, 0.02f);
  EXPECT_NEAR(rb.velocity().y, 0, 1e-3f);
  ASSERT_EQ(floorLog->begins, 1);
  EXPECT_EQ(floorLog->ends, 0);
  EXPECT_NEAR(floorLog->lastBegin.normal.x, 0, 1e-4f);
  EXPECT_NEAR(floorLog->lastBegin.normal.y, -1, 1e-4f);
  EXPECT_EQ(floorLog->lastBegin.body, &rb);
  EXPECT_EQ(&floorLog->lastBegin.object(), &b);
  EXPECT_GE(floorLog->lastBegin.pointCount, 1);
  EXPECT_NEAR(floorLog->lastBegin.points[0].y, 0, 0.05f);
  // The box is told the opposite, and that the floor has no body.
  ASSERT_EQ(boxLog->begins, 1);
  EXPECT_NEAR(boxLog->lastBegin.normal.y, 1, 1e-4f);
  EXPECT_EQ(boxLog->lastBegin.body, nullptr);
  EXPECT_LT(boxLog->lastBegin.relativeVelocity.y, -1);  // it was falling onto the floor
}

struct HitCase {
  const char* what;
  Vec2 start, velocity;
  Vec2 toldToWall;
};

TEST_F(ContactsTest, WallIsToldTheDirectionItWasHitFrom) {
  const HitCase cases[] = {
      {"from the left", {-3, 0}, {6, 0}, {1, 0}},
      {"from the right", {3, 0}, {-6, 0}, {-1, 0}},
      {"from below", {0, -3}, {0, 6}, {0, 1}},
  };
  for (const HitCase& c : cases) {
    SCOPED_TRACE(c.what);
    SceneObject& wall = object("Wall", {0, 0}, "Floor");
    box(wall, {1, 1});
    auto* log = wall.addComponent<ContactLog>();
    SceneObject& b = object("Ball", c.start);
    b.addComponent<CircleCollider>()->setRadius(0.25f);
    body(b, BodyType::Dynamic, 0).setVelocity(c.velocity);
    steps(50);
    ASSERT_EQ(log->begins, 1);
    EXPECT_NEAR(log->lastBegin.normal.x, c.toldToWall.x, 1e-3f);
    EXPECT_NEAR(log->lastBegin.normal.y, c.toldToWall.y, 1e-3f);
    destroy(wall);
    destroy(b);
    steps(1);
  }
}

TEST_F(ContactsTest, TriggerEnterStayExitOverKnownTicks) {
  // A zone 1 wide; a small box crossing it at 5 units a second, one tick = 0.1 units.
  SceneObject& zone = object("Zone", {0, 0});
  box(zone, {1, 1}, true);
  auto* zoneLog = zone.addComponent<ContactLog>();
  SceneObject& mover = object("Mover", {-1, 0});
  box(mover, {0.2f, 0.2f});
  body(mover, BodyType::Dynamic, 0).setVelocity({5, 0});
  auto* moverLog = mover.addComponent<ContactLog>();

  steps(40);
  EXPECT_EQ(zoneLog->enters, 1);
  EXPECT_EQ(zoneLog->exits, 1);
  EXPECT_EQ(zoneLog->begins, 0);  // triggers never collide
  // Overlapping while its centre is within 0.6 of the zone's: 1.2 / 0.1 = 12 ticks, give or take
  // the broad phase's fattened boxes that only decide when Box2D looks.
  EXPECT_GE(zoneLog->stays, 11);
  EXPECT_LE(zoneLog->stays, 13);
  // Both sides hear the same story, in order.
  EXPECT_EQ(moverLog->enters, 1);
  EXPECT_EQ(moverLog->stays, zoneLog->stays);
  EXPECT_EQ(moverLog->exits, 1);
  ASSERT_GE(zoneLog->order.size(), 3u);
  EXPECT_EQ(zoneLog->order.front(), "enter Mover");
  EXPECT_EQ(zoneLog->order[1], "stay Mover");  // the tick it enters counts as a stay too
  EXPECT_EQ(zoneLog->order.back(), "exit Mover");
}

TEST_F(ContactsTest, DisablingOrDestroyingAnOverlappingColliderReportsTheExitAtOnce) {
  SceneObject& zone = object("Zone", {0, 0});
  BoxCollider& zoneCollider = box(zone, {2, 2}, true);
  auto* zoneLog = zone.addComponent<ContactLog>();
  SceneObject& a = object("A", {0, 0});
  box(a, {0.5f, 0.5f});
  body(a, BodyType::Dynamic, 0);
  auto* aLog = a.addComponent<ContactLog>();
  steps(2);
  ASSERT_EQ(aLog->enters, 1);

  zoneCollider.setEnabled(false);
  EXPECT_EQ(aLog->exits, 1);     // told before setEnabled returns
  EXPECT_EQ(zoneLog->exits, 1);  // the zone's other components hear it too
  const int stays = aLog->stays;
  steps(3);
  EXPECT_EQ(aLog->stays, stays);  // a disabled collider reports nothing

  zoneCollider.setEnabled(true);
  steps(1);
  EXPECT_EQ(aLog->enters, 2);
  destroy(a);
  steps(1);  // destruction happens at the end of that frame
  EXPECT_EQ(zoneLog->exits, 2);
}

TEST_F(ContactsTest, InactiveObjectsAndDisabledComponentsReceiveNothing) {
  SceneObject& zone = object("Zone", {0, 0});
  box(zone, {2, 2}, true);
  auto* disabledLog = zone.addComponent<ContactLog>();
  disabledLog->setEnabled(false);
  SceneObject& a = object("A", {0, 0});
  box(a, {0.5f, 0.5f});
  body(a, BodyType::Dynamic, 0);
  SceneObject& sleeper = object("Sleeper", {0, 0});
  box(sleeper, {0.5f, 0.5f});
  body(sleeper, BodyType::Dynamic, 0);
  auto* sleeperLog = sleeper.addComponent<ContactLog>();
  sleeper.setActive(false);
  steps(3);
  EXPECT_EQ(disabledLog->enters + disabledLog->stays, 0);
  EXPECT_EQ(sleeperLog->enters + sleeperLog->stays, 0);
}

TEST_F(ContactsTest, DestroyingAndCreatingObjectsInsideContactCallbacksIsSafe) {
  floor();
  SceneObject& zone = object("Zone", {0, 1});
  box(zone, {4, 1}, true);
  auto* zoneLog = zone.addComponent<ContactLog>();
  int spawned = 0;
  zoneLog->onEnter = [&](Collider& other) {
    destroy(other.object());
    SceneObject& s = object("Spawned", {5, 3});
    box(s, {0.5f, 0.5f});
    body(s);
    ++spawned;
  };
  for (int i = 0; i < 3; ++i) {
    SceneObject& b = object("Falling", {-1.0f + i, 3});
    box(b, {0.3f, 0.3f});
    body(b);
    b.addComponent<ContactLog>();  // hears its own enter while it is being destroyed
  }
  steps(60);
  EXPECT_EQ(spawned, 3);
  EXPECT_EQ(zoneLog->exits, 3);                      // each destroyed object left the zone
  EXPECT_EQ(findAllWithTag("Untagged").size(), 5u);  // floor, zone and the three spawned
}

TEST_F(ContactsTest, ResizingAColliderKeepsItsContacts) {
  SceneObject& f = floor();
  auto* floorLog = f.addComponent<ContactLog>();
  SceneObject& hero = object("Hero", {0, 1.5f});
  BoxCollider& c = box(hero, {0.5f, 1});
  body(hero).setFixedRotation(true);
  SceneObject& feet = object("Feet", {0, 0});
  feet.transform().setParent(&hero.transform());
  box(feet, {0.4f, 0.2f}, true);
  auto* heroLog = hero.addComponent<ContactLog>();
  steps(50);
  ASSERT_EQ(floorLog->begins, 1);
  // Crouch and stand again: the box changes, the contacts stay.
  c.setSize({0.5f, 0.6f});
  c.setOffset({0, -0.2f});
  steps(5);
  c.setSize({0.5f, 1});
  c.setOffset({0, 0});
  steps(5);
  EXPECT_EQ(floorLog->begins, 1);
  EXPECT_EQ(floorLog->ends, 0);
  EXPECT_EQ(heroLog->exits, 0);
  EXPECT_NEAR(hero.transform().position().y, 0.5f, 0.03f);
}

// Writes what it hears into a log that outlives it, so that objects torn down can be heard too.
class ContactSink : public Component {
 public:
  std::vector<std::string>* log = nullptr;

 protected:
  void onTriggerEnter(Collider& o) override { add("enter", o); }
  void onTriggerStay(Collider& o) override { add("stay", o); }
  void onTriggerExit(Collider& o) override { add("exit", o); }
  void onCollisionBegin(const Collision& c) override { add("begin", *c.collider); }
  void onCollisionEnd(const Collision& c) override { add("end", *c.collider); }

 private:
  void add(const char* what, Collider& other) {
    if (log) log->push_back(object().name() + " " + what + " " + other.object().name());
  }
};

TEST_F(ContactsTest, ASceneSwitchSendsNoContactCallbacks) {
  std::vector<std::string> log;
  // The hero, kept across the load, stands on the floor inside a zone; a crate rests beside him.
  SceneObject& f = floor();
  SceneObject& zone = object("Zone", {0, 1});
  box(zone, {4, 2}, true);
  SceneObject& crate = object("Crate", {3, 0.5f});
  box(crate, {1, 1});
  body(crate);
  SceneObject& hero = object("Hero", {0, 0.5f});
  box(hero, {1, 1});
  body(hero);
  keepAcrossSceneLoads(hero);
  for (SceneObject* o : {&f, &zone, &crate, &hero}) o->addComponent<ContactSink>()->log = &log;
  steps(5);
  ASSERT_FALSE(log.empty());
  log.clear();

  rt_.loadScene(R"({"objects": []})");
  EXPECT_TRUE(log.empty()) << log.front();  // neither the dying objects nor the hero hear exits
  steps(3);                                 // the hero falls through the empty new scene
  EXPECT_TRUE(log.empty()) << log.front();
}

TEST_F(ContactsTest, TimeScaleZeroFreezesTheWorld) {
  SceneObject& b = object("Box", {0, 5});
  box(b, {1, 1});
  PhysicsBody& rb = body(b);
  steps(5);
  const float y = b.transform().position().y;
  const auto taken = rt_->physicsStepsTaken();
  app().setTimeScale(0);
  steps(30);
  EXPECT_EQ(rt_->physicsStepsTaken(), taken);
  EXPECT_EQ(b.transform().position().y, y);
  app().setTimeScale(1);
  steps(1);
  EXPECT_LT(b.transform().position().y, y);
  EXPECT_LT(rb.velocity().y, 0);
}

// The owner of a hit area: what a contact's receiver looks for on the other side.
class HitOwner : public Component {};

TEST_F(ContactsTest, ReceiverReadsTheOtherSidesLayerAndOwnerInOneCall) {
  const LayerName enemy{"Enemy"}, floorLayer{"Floor"}, missing{"NoSuchLayer"};
  SceneObject& zone = object("Zone", {0, 0}, "Floor");
  box(zone, {1, 1}, true);
  auto* log = zone.addComponent<ContactLog>();
  bool onEnemy = false, onFloor = true, onMissing = true;
  HitOwner* owner = nullptr;
  log->onEnter = [&](Collider& other) {
    onEnemy = other.onLayer(enemy);
    onFloor = other.onLayer(floorLayer);
    onMissing = other.onLayer(missing);
    owner = other.find<HitOwner>();
  };
  SceneObject& enemyObject = object("Enemy", {0, 3}, "Enemy");
  auto* expectedOwner = enemyObject.addComponent<HitOwner>();
  body(enemyObject, BodyType::Dynamic, 0).setVelocity({0, -5});
  SceneObject& hitArea = createObject("HitArea");
  hitArea.transform().setParent(&enemyObject.transform(), false);
  hitArea.setLayer(layerNamed("Enemy"));
  box(hitArea, {0.5f, 0.5f});
  steps(40);
  ASSERT_EQ(log->enters, 1);
  EXPECT_TRUE(onEnemy);
  EXPECT_FALSE(onFloor);
  EXPECT_FALSE(onMissing);  // an unknown name matches no object
  EXPECT_EQ(owner, expectedOwner);
  EXPECT_EQ(enemy.id(), layerNamed("Enemy"));
}

TEST_F(ContactsTest, TagsCompareByInternedIdAndFollowChanges) {
  const TagName noEnemy{"NoEnemy"};
  SceneObject& o = object("Street", {0, 0});
  EXPECT_FALSE(o.compareTag(noEnemy));
  EXPECT_EQ(tagId("Untagged"), 0);
  o.setTag("NoEnemy");
  EXPECT_TRUE(o.compareTag(noEnemy));
  EXPECT_TRUE(o.compareTag("NoEnemy"));
  o.setTag("Other");
  EXPECT_FALSE(o.compareTag(noEnemy));
}

}  // namespace
}  // namespace tarvok::testing
