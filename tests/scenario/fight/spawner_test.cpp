// Spawners, arena zones and destroyer areas from the shipped templates: nothing before the hero's
// start signal, spawning by time and after the previous enemy is gone, the score, chance,
// off-screen and one-at-a-time rules, where the new enemy is put, the freeze, the camera held by
// a zone for its time, and the areas that remove spawners with what they hold.

#include "enemies/block_zone.h"
#include "enemies/enemy_spawner.h"
#include "engine/host/log_sink.h"
#include "player/camera_controller.h"
#include "tests/scenario/fight/fight_fixture.h"

namespace tarvok::testing {
namespace {

// Most cases fire the hero's start signal by hand through launch() instead of playing his landing,
// then check counts just before and just after a spawn is due.
class Spawners : public Fight {
 protected:
  Spawners() {
    // An enemy of no weight, for counting what a spawner makes.
    rt_.dir().write("templates/mark.json", R"({"name": "Mark", "position": [50, 50],
                                            "components": [{"type": "TimedDestroy", "fields": {"delay": 1000}}]})");
  }

  // The shipped spawner at (x, y) serving the hero; `fields` adds to its component.
  static std::string spawner(const std::string& name, float x, float y, const std::string& fields,
                             bool enabled = true) {
    // The name also serves as the id, which is how a zone refers to the spawner. `fields` follows
    // a comma that is already written, so here it must not be empty and must not begin with one.
    return R"({"template": "templates/enemy_spawner", "name": ")" + name + R"(", "id": ")" + name +
           R"(", "position": [)" + num(x) + ", " + num(y) +
           R"(], "components": [{"type": "EnemySpawner", "enabled": )" + (enabled ? "true" : "false") +
           R"(, "fields": {"playerTransform": "hero", )" + fields + "}}]}";
  }
  // The level's camera controller, following the hero (not a drawing camera).
  static std::string followCamera() {
    return R"({"id": "cam", "name": "Follow", "position": [0, 0, -10],
               "components": [{"type": "CameraController", "fields": {"playerTransform": "hero", "lerpSpeed": 4}}]})";
  }
  static std::string zone(const std::string& name, float x, float time, const std::string& spawners) {
    // `spawners` is pasted between the brackets as it is, so it takes quoted ids such as "Z1", or
    // nothing at all for an empty list. The id "cam" must be in the same scene, so load
    // followCamera() with every zone.
    return R"({"template": "templates/block_zone", "name": ")" + name + R"(", "position": [)" + num(x) +
           R"(, 0], "components": [{"type": "BlockZone", "fields": {"time": )" + num(time) +
           R"(, "cameraController": "cam", "enemySpawners": [)" + spawners + "]}}]}";
  }

  static EnemySpawner* spawnerNamed(const std::string& name) {
    SceneObject* o = findObject(name);
    return o ? o->getComponent<EnemySpawner>() : nullptr;
  }
  static int count(const std::string& prefix) { return static_cast<int>(named(prefix).size()); }
  // There is no null check here: use it only in scenes that were loaded with followCamera().
  static CameraController* camera() { return findObject("Follow")->getComponent<CameraController>(); }
  void launch() { hero()->startSpawners.invoke(); }
  // The street most cases play on: ground from -20 to 20, the hero at -10 and the spawner "S" at
  // (5, y) with those fields, started by the hero's signal two frames in.
  EnemySpawner* launchOnStreet(const std::string& fields, float y = 0.39f) {
    load({floor("Ground", -20, 20), hero(-10), spawner("S", 5, y, fields)}, 40);
    frames(2);
    launch();
    // No frame runs after the signal, so the callers' waits count from the launch itself.
    return spawnerNamed("S");
  }
};

TEST_F(Spawners, NothingComesBeforeTheStartSignalWhateverTheMode) {
  for (const char* mode : {R"("spawnByTime": true, "spawnTime": 1)", R"("spawnByTime": false, "spawnTime": 1)"}) {
    SCOPED_TRACE(mode);
    load({floor("Ground", -20, 20), hero(-10), spawner("S", 5, 0.39f, mode + std::string(R"(, "oneAtTime": false)"))},
         40);
    // 4 s covers four periods of 1 s, so either mode would have produced something if it ran
    // without the signal.
    seconds(4);
    EXPECT_EQ(count("Enemy1"), 0);
    EXPECT_FALSE(spawnerNamed("S")->launched);
    // `spawning` is already true before the signal, so it can't be used to tell whether a spawner
    // has started; `launched` can.
    EXPECT_TRUE(spawnerNamed("S")->spawning);
  }
}

TEST_F(Spawners, ByTimeTheyComeEveryPeriodWhileEarlierOnesLiveAndASecondSignalChangesNothing) {
  EnemySpawner* s = launchOnStreet(R"("spawnByTime": true, "spawnTime": 2, "oneAtTime": false)");
  // Spawns are due at 0, 2, 4 and 6 s. The checks fall at about 0.03, 1.93, 2.13 and 6.13 s, which
  // gives 1, 1, 2 and 4.
  frames(2);
  EXPECT_EQ(count("Enemy1"), 1) << "the first at once";
  seconds(1.9f);
  EXPECT_EQ(count("Enemy1"), 1);
  // The signal comes again just before the second spawn is due. If it started another repetition
  // beside the first, its immediate enemy would make the next count 3 instead of 2.
  launch();  // the boss fight fires the signal again
  seconds(0.2f);
  EXPECT_EQ(count("Enemy1"), 2);
  seconds(4);
  EXPECT_EQ(count("Enemy1"), 4);
  s->StopSpawn();
  seconds(4);
  EXPECT_EQ(count("Enemy1"), 4);
}

TEST_F(Spawners, OneShotTheNextComesOnlyOnceThePreviousEnemyIsGoneAndAFrozenOneIsNeverGone) {
  EnemySpawner* s = launchOnStreet(R"("spawnTime": 2, "oneAtTime": false)");
  // Without spawnByTime the first enemy is not immediate: it comes one whole spawnTime after the
  // signal, so the checks sit at 1.9 and 2.1 s.
  seconds(1.9f);
  EXPECT_EQ(count("Enemy1"), 0);
  seconds(0.2f);
  ASSERT_EQ(count("Enemy1"), 1) << "spawnTime after the start";
  ASSERT_TRUE(s->spawnedTransform);
  Enemy1Controller* first = s->spawnedTransform->object().getComponent<Enemy1Controller>();
  EXPECT_EQ(first->playerTransform.get(), &hero()->transform()) << "it knows whom to chase";
  EXPECT_EQ(first->transform().position().x, s->transform().position().x) << "at the spawner, at the root";
  EXPECT_EQ(first->transform().parent(), nullptr);
  seconds(5);
  EXPECT_EQ(count("Enemy1"), 1) << "one while it lives";

  first->TakeDamage(3);
  // The next enemy is due 0.7 + 2 = 2.7 s after the death. This wait ends at 2.6 s and the
  // following one at 2.8 s, on either side of it.
  seconds(0.7f + 1.9f);  // gone 0.7 s after its death, the next 2 s later
  EXPECT_EQ(count("Enemy1"), 0);
  seconds(0.2f);
  ASSERT_EQ(count("Enemy1"), 1);

  // Stopping the spawner also freezes the enemy it made. That sets the enemy's `die` without
  // killing it: the damage of 10 below adds no points, so the score stays at the 100 from the
  // first one.
  s->Stop();  // what the beaten boss does
  EXPECT_TRUE(s->spawnedTransform->object().getComponent<Enemy1Controller>()->die);
  s->spawnedTransform->object().getComponent<Enemy1Controller>()->TakeDamage(10);
  seconds(6);
  EXPECT_EQ(count("Enemy1"), 1) << "a frozen enemy never dies, so no other comes";
  EXPECT_EQ(hero()->score->value, 100);
}

TEST_F(Spawners, OneAtATimeAFrozenEnemyHoldsARepeatingSpawnerToo) {
  EnemySpawner* s = launchOnStreet(R"("spawnByTime": true, "spawnTime": 1, "oneAtTime": true)");
  frames(2);
  ASSERT_EQ(count("Enemy1"), 1);
  s->Stop();
  // Four periods pass while the frozen enemy is still in the scene, and each of them has to be
  // skipped.
  seconds(4);
  EXPECT_EQ(count("Enemy1"), 1);
}

TEST_F(Spawners, TheChanceInPercentWithAFixedSeed) {
  struct Case {
    int chance;
    // The bounds fit a probability of (chance + 1) in 100: 0 gives about 20 of 2000, 50 about
    // 1020, and 99 already gives all 2000. So 0 does not mean never, and 99 and 100 act alike.
    int low, high;  // of 2000 tries
  } const cases[] = {{0, 8, 36}, {50, 940, 1100}, {99, 2000, 2000}, {100, 2000, 2000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chance);
    load({hero(-10),
          spawner("S", 5, 0,
                  R"("enemyGO": "templates/mark", "oneAtTime": false, "chance": )" + std::to_string(c.chance))},
         40);
    frames(2);
    // Spawn() is called directly, so neither the signal nor the timer takes part. oneAtTime has to
    // be false in this scene, or the first mark would hold back the rest.
    for (int i = 0; i < 2000; ++i) spawnerNamed("S")->Spawn();
    frames(1);
    const int made = count("Mark");
    EXPECT_GE(made, c.low);
    EXPECT_LE(made, c.high);
  }
}

TEST_F(Spawners, TheScoreMustReachTheThreshold) {
  load({hero(-10), spawner("S", 5, 0, R"("enemyGO": "templates/mark", "spawnAtScore": 300)")}, 40);
  frames(2);
  EnemySpawner* s = spawnerNamed("S");
  // Both pointers must be the same object: the test changes the points through the hero and
  // expects the spawner to see them without any other call.
  EXPECT_EQ(s->score, hero()->score) << "the hero's own score";
  // 299 and 300 are the two values on either side of the comparison, so the pair pins it as "at
  // least" and not "more than".
  hero()->score->value = 299;
  s->Spawn();
  EXPECT_FALSE(s->spawnedTransform);
  EXPECT_FALSE(s->spawning) << "a refused try still ends the pending one";
  hero()->score->value = 300;
  s->Spawn();
  EXPECT_TRUE(s->spawnedTransform) << "exactly the threshold is enough";
}

TEST_F(Spawners, OnScreenNothingComesAndTheOneShotTriesAgainUntilItIsOffScreen) {
  load({floor("Ground", -30, 30), hero(-20), spawner("S", 2, 0.39f, R"("spawnTime": 1, "spawnOutsideCamera": true)")},
       0);
  frames(2);
  EnemySpawner* s = spawnerNamed("S");
  EXPECT_TRUE(s->visible);
  EXPECT_EQ(s->getComponent<SpriteRenderer>()->color, (Color{0, 0, 0, 0})) << "made transparent";
  launch();
  seconds(3.5f);
  EXPECT_EQ(count("Enemy1"), 0);
  EXPECT_TRUE(s->spawning) << "the third try is pending";
  // The spawner at x 2 is now 17 units from the camera. Two frames let the change of view reach
  // `visible` before it is checked.
  findObject("Main Camera")->transform().setPosition({-15, 0, -10});
  frames(2);
  EXPECT_FALSE(s->visible);
  // Tries are 1 s apart, so one more second is sure to contain the next one.
  seconds(1);
  EXPECT_EQ(count("Enemy1"), 1) << "off screen, at the next try";
}

TEST_F(Spawners, AChildEnemySitsAtItsSpawnerAndDoesNotFall) {
  // The spawner hangs at y 2, well above the ground, and the wait below is long enough for an
  // enemy with gravity to have dropped visibly.
  EnemySpawner* s = launchOnStreet(R"("setChild": true, "spawnTime": 1, "spawnByTime": true)", 2);
  seconds(1.5f);
  ASSERT_TRUE(s->spawnedTransform);
  Transform& e = *s->spawnedTransform;
  EXPECT_EQ(e.parent(), &s->transform());
  EXPECT_EQ(e.localScale(), (Vec3{1, 1, 1}));
  EXPECT_EQ(e.object().getComponent<PhysicsBody>()->gravityScale(), 0);
  EXPECT_NEAR(e.position().y, 2, 0.01f) << "it hangs where it was made";
}

TEST_F(Spawners, AZoneHoldsTheCameraForItsTimeWithItsSpawnersOnAndFiresOnce) {
  load({floor("Ground", -20, 40), hero(-5), followCamera(),
        spawner("Z1", 20, 0.39f, R"("spawnByTime": true, "spawnTime": 1, "oneAtTime": false)", false),
        zone("Zone", 0, 3, R"("Z1")")},
       40);
  frames(2);
  launch();
  // Z1 was loaded switched off, so the start signal just sent passes it by. Two periods go past to
  // show that it isn't merely late.
  seconds(2);
  EXPECT_EQ(count("Enemy1"), 0) << "switched off until the zone";
  EXPECT_FALSE(camera()->blockedCamera);
  hero()->transform().setPosition({0, 0, 0});
  frames(3);
  EXPECT_TRUE(camera()->blockedCamera);
  EXPECT_TRUE(spawnerNamed("Z1")->enabled());
  EXPECT_TRUE(spawnerNamed("Z1")->launched) << "the zone starts what missed the start signal";
  EXPECT_EQ(count("Enemy1"), 1);
  EXPECT_EQ(spawnerNamed("Z1")->spawnedTransform->object().getComponent<Enemy1Controller>()->playerTransform.get(),
            &hero()->transform());

  hero()->transform().setPosition({-5, 0, 0});
  seconds(0.5f);
  hero()->transform().setPosition({0, 0, 0});  // in again
  // About 2.75 s have passed since the first entry: the spawns at 0, 1 and 2 s make three, and the
  // camera is still held.
  seconds(2.2f);
  EXPECT_TRUE(camera()->blockedCamera);
  EXPECT_EQ(count("Enemy1"), 3);
  // This reaches about 3.15 s after the first entry. Had the second entry at about 0.55 s
  // restarted the time, the camera would stay held until about 3.55 s.
  seconds(0.4f);
  EXPECT_FALSE(camera()->blockedCamera) << "3 s after the first entry";
  EXPECT_FALSE(spawnerNamed("Z1")->enabled());
  // The count is taken here and not written as a number, because a spawn due at 3 s falls together
  // with the zone's end and may or may not be made.
  const int made = count("Enemy1");
  seconds(3);
  EXPECT_EQ(count("Enemy1"), made) << "its spawns are cancelled";
}

TEST_F(Spawners, ASpawnerAZoneSwitchesOnInViewKnowsItIsSeen) {
  load({floor("Ground", -20, 40), hero(-5), followCamera(),
        spawner("Z1", 3, 0.39f, R"("spawnByTime": true, "spawnTime": 1, "spawnOutsideCamera": true)", false),
        zone("Zone", 0, 5, R"("Z1")")},
       0);
  frames(2);
  hero()->transform().setPosition({0, 0, 0});
  // The zone lasts 5 s, and the two waits here add up to 3.1 s, so the spawner is still switched
  // on when the camera leaves.
  seconds(2);
  EXPECT_TRUE(spawnerNamed("Z1")->launched);
  EXPECT_TRUE(spawnerNamed("Z1")->visible);
  EXPECT_EQ(count("Enemy1"), 0) << "on screen since before it was switched on";
  findObject("Main Camera")->transform().setPosition({-20, 0, -10});
  // One period is 1 s, so this contains the first try made with the spawner out of view.
  seconds(1.1f);
  EXPECT_EQ(count("Enemy1"), 1);
}

TEST_F(Spawners, TwoZonesInARowEachHoldTheCameraAndAnEmptyOneLetsItGoToo) {
  // The capture has to exist before load(), because the report about an empty list is written
  // while the scene is loading.
  engine::LogCapture log;
  load({floor("Ground", -20, 60), hero(-5), followCamera(), spawner("Z1", 20, 0.39f, R"("spawnTime": 1)", false),
        zone("First", 0, 2, R"("Z1")"), zone("Second", 10, 1, "")},
       40);
  EXPECT_TRUE(log.contains("\"Second\" lists no spawners")) << "the empty zone is reported";
  EXPECT_FALSE(log.contains("\"First\" lists no spawners"));
  frames(2);
  hero()->transform().setPosition({0, 0, 0});
  frames(3);
  EXPECT_TRUE(camera()->blockedCamera);
  // With the three frames above this makes about 2.05 s, just past the first zone's 2 s. The
  // second zone is checked with the same margin, against its 1 s.
  seconds(2);
  EXPECT_FALSE(camera()->blockedCamera);
  hero()->transform().setPosition({10, 0, 0});
  frames(3);
  EXPECT_TRUE(camera()->blockedCamera) << "the second zone";
  seconds(1);
  EXPECT_FALSE(camera()->blockedCamera) << "an empty zone releases the camera when its time ends";
}

TEST_F(Spawners, ADestroyerAreaRemovesASpawnerWithTheEnemyItHoldsAndNoPoints) {
  const std::string destroyer =
      R"({"template": "templates/enemy_destroyer", "name": "Destroyer", "position": [-30, 0]})";
  // The area starts far to the left and is moved over the spawner only once the enemy exists. With
  // setChild the enemy is the spawner's child, so it goes with it, and since that is no kill the
  // score stays 0.
  load({floor("Ground", -40, 20), hero(-10), destroyer,
        spawner("S", 5, 0.39f, R"("setChild": true, "spawnByTime": true, "spawnTime": 1)")},
       40);
  frames(2);
  launch();
  frames(3);
  ASSERT_EQ(count("Enemy1"), 1);
  findObject("Destroyer")->transform().setPosition({5, 0, 0});
  frames(3);
  EXPECT_FALSE(findObject("S"));
  EXPECT_EQ(count("Enemy1"), 0);
  EXPECT_EQ(hero()->score->value, 0);
  launch();  // a signal after the spawner has gone reaches nothing
  frames(2);
}

TEST_F(Spawners, APeriodThatTheDelayedCallsCannotRepeatIsRefusedWithTheSceneLoaded) {
  struct Case {
    const char* what;
    std::string object;
    const char* message;
  } const cases[] = {
      {"a spawner by time every 0 s", spawner("S", 0, 0, R"("spawnByTime": true, "spawnTime": 0)"),
       "a spawnTime of at least 1 second for a spawner that spawns by time, not 0"},
      {"a drone dropping every 0 s",
       R"({"template": "templates/lakitu", "name": "D", "components": [{"type": "Lakitu", "fields": {"atackRateTime": 0}}]})",
       "an atackRateTime above 0 seconds"},
  };
  // A good scene has to be running first, so that a refused load has something to leave in place.
  load({hero(0)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto file =
        rt_.dir().write("scenes/bad.json", R"({"objects": [{"id": "hero", "name": "Hero"}, )" + c.object + "]}");
    // The returned value is set when loading fails and empty when it succeeds, which is why the
    // last check of this test expects false.
    const auto error = rt_->loadSceneFileNow(file);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(c.message), std::string::npos) << *error;
    EXPECT_TRUE(findObject("Hero")) << "the running scene stays";
  }
  // Waiting after the last enemy is gone needs no period: 0 is a spawn every frame it is absent.
  const auto file = rt_.dir().write("scenes/fine.json", R"({"objects": [{"id": "hero", "name": "Hero"}, )" +
                                                            spawner("S", 0, 0, R"("spawnTime": 0)") + "]}");
  EXPECT_FALSE(rt_->loadSceneFileNow(file));
}

}  // namespace
}  // namespace tarvok::testing
