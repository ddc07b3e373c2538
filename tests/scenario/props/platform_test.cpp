// Moving platforms: the shuttle between the ends with its arrival window, the hero carried while he
// stands still on top, and the speeds the content may not give.

#include "engine/host/runtime.h"
#include "tests/scenario/props/props_fixture.h"

namespace tarvok::testing {
namespace {

class Platforms : public Props {
 protected:
  // The shipped platform with its run and speed; its top at (x, top).
  static std::string platform(const std::string& name, float x, float top, float run, float speed) {
    return prop("moving_platform", name, x, top,
                R"([{"type": "PlatformMovePhysics", "fields": {"xDisplacement": )" + num(run) + R"(, "speed": )" +
                    num(speed) + "}}]");
  }
  PlatformMovePhysics* mover(const std::string& name) const { return component<PlatformMovePhysics>(name); }
  float xOf(const std::string& name) const { return findObject(name)->transform().position().x; }
};

TEST_F(Platforms, ItShuttlesBetweenItsEndsReversingInsideTheArrivalWindow) {
  struct Case {
    float run, speed;
  };
  for (const Case c : {Case{-2, 2}, Case{3, 9.9f}, Case{1.5f, 0.7f}}) {
    SCOPED_TRACE("run " + std::to_string(c.run) + " at " + std::to_string(c.speed));
    load({floor("Ground", -10, 10), hero(-8), platform("Lift", 0, 2, c.run, c.speed)});
    frames(1);
    const float origin = xOf("Lift");
    const float step = c.speed * Application::kFixedStep;
    const float far = origin + c.run;
    frames(3);
    EXPECT_EQ(xOf("Lift") < origin, c.run < 0) << "it heads for the far end first";
    float nearest = 1e9f, back = 1e9f;
    int turns = 0;
    float last = xOf("Lift");
    bool outward = true;
    const int steps = int(2.2f * std::fabs(c.run) / step) + 20;
    for (int i = 0; i < steps * 3 / 2; ++i) {
      frames(1);
      const float x = xOf("Lift");
      if (x == last) continue;
      const bool nowOutward = (x - last) * c.run > 0;
      if (nowOutward != outward) ++turns;
      outward = nowOutward;
      if (!outward)
        nearest = std::min(nearest, std::fabs(x - far));
      else if (turns > 0)
        back = std::min(back, std::fabs(x - origin));
      // It does not slow down: the step that enters a window may carry it past the end, never
      // by a whole step.
      EXPECT_LT((x - origin) / c.run, 1 + step / std::fabs(c.run)) << "never a step past the far end";
      EXPECT_GT((x - origin) / c.run, -step / std::fabs(c.run)) << "never a step behind the start";
      last = x;
    }
    EXPECT_GE(turns, 2) << "it turns at both ends";
    EXPECT_LT(nearest, PlatformMovePhysics::kArrival + step) << "it reaches the far end's window";
    EXPECT_LT(back, PlatformMovePhysics::kArrival + step) << "and comes back to the start's";
  }
}

TEST_F(Platforms, ItCarriesAHeroStandingStillAndNotOneWhoWalks) {
  load({floor("Ground", -10, -4), hero(0, 1.2f), platform("Lift", 0, 0.5f, 6, 1)});
  seconds(1);
  PlatformMovePhysics* lift = mover("Lift");
  ASSERT_TRUE(lift->playerRigidbody2D) << "he landed on top";
  // Standing still, he moves with it step for step.
  for (int i = 0; i < 30; ++i) {
    const float dx = heroAt().x - xOf("Lift");
    frames(1);
    EXPECT_NEAR(heroAt().x - xOf("Lift"), dx, 1e-3f);
  }
  // Walking, he moves by his own speed only.
  hold("Move Horizontal", 1);
  frames(1);
  const float x1 = heroAt().x;
  const double t1 = app().time();
  seconds(0.5f);
  const float walked = heroAt().x - x1;
  EXPECT_NEAR(walked / float(app().time() - t1), hero()->speed, 0.2f) << "not his speed plus the platform's";
  // Walking off its trailing edge, he is dropped at once.
  hold("Move Horizontal", -1);
  for (int i = 0; i < 120 && lift->playerRigidbody2D; ++i) frames(1);
  release("Move Horizontal");
  EXPECT_FALSE(lift->playerRigidbody2D);
  EXPECT_LT(heroAt().x, xOf("Lift") - 0.9f) << "past the edge when he stops being carried";
  const float lift0 = xOf("Lift");
  const float hero0 = heroAt().x;
  frames(30);
  EXPECT_GT(xOf("Lift") - lift0, 0.4f);
  EXPECT_LT(std::fabs(heroAt().x - hero0), 0.1f) << "no longer carried";
}

TEST_F(Platforms, AHeroMeetingItsSideOrUndersideIsNotCarried) {
  // One at knee height to walk into, one overhead to jump against.
  load({floor("Ground", -10, 10), hero(0), platform("Knee", 3, 0.3f, 0.01f, 0),
        platform("Overhead", -3, 1.35f, 0.01f, 0)});
  frames(10);
  walkTo(3, 1.2f);
  EXPECT_LT(heroAt().x, 2) << "its side stops him";
  EXPECT_FALSE(mover("Knee")->playerRigidbody2D);
  walkTo(-3, 2);
  jump();
  seconds(0.5f);
  EXPECT_FALSE(mover("Overhead")->playerRigidbody2D);
}

TEST_F(Platforms, ASpeedThatCouldStepOverTheArrivalWindowIsRefusedNamingThePlatform) {
  struct Case {
    float speed;
    bool refused;
  };
  const Case cases[] = {{9.9f, false}, {10, true}, {25, true}, {-1, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    const auto file =
        rt_.dir().write("scenes/Lifts.json", R"({"objects": [{"name": "Yard", "children": [)" +
                                                 Platforms::platform("FastLift", 0, 0, 3, c.speed) + "]}]}");
    const std::optional<std::string> error = rt_->loadSceneFileNow(file);
    EXPECT_EQ(error.has_value(), c.refused);
    if (!error) continue;
    EXPECT_NE(error->find("Yard/FastLift"), std::string::npos) << *error;
    EXPECT_NE(error->find("fields/speed"), std::string::npos) << *error;
    EXPECT_NE(error->find("0.2"), std::string::npos) << *error;
  }
}

}  // namespace
}  // namespace tarvok::testing
