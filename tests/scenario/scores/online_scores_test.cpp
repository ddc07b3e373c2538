// The game against a real score service (the tarvok-scores executable on a redis-server that the
// test starts): scores reported at the end of a level arrive, also when the service was away or
// the game was killed before it came back, and the leaderboards screen shows the world's best.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/levels_info.h"
#include "engine/content/content_loader.h"
#include "engine/services/local_game_services.h"
#include "engine/store/store.h"
#include "engine/ui/leaderboards_screen.h"
#include "platform/game_services.h"
#include "platform/store.h"
#include "server/config.h"
#include "server/redis.h"
#include "tests/support/child_process.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using engine::GameServicesAccess;

// "name:score" of each entry of the service's board, best first.
std::vector<std::string> worldBoard(int port, const std::string& board) {
  httplib::Client c("127.0.0.1", port);
  auto r = c.Get(("/v1/boards/" + board).c_str());
  if (!r || r->status != 200) return {"unreachable"};
  std::vector<std::string> out;
  const auto page = nlohmann::json::parse(r->body);
  for (const auto& e : page["top"])
    out.push_back(e["player"].get<std::string>() + ":" + std::to_string(e["score"].get<std::int64_t>()));
  return out;
}

// The tests ask often, all from one address: the limits get a test of their own (unit.scores).
std::vector<std::string> generousLimits(const TempDir& dir) {
  const auto file = dir.write("scores.json", R"({"limits": {
      "reportsPerPlayer": {"perMinute": 60000, "burst": 10000},
      "requestsPerAddress": {"perMinute": 60000, "burst": 10000},
      "registrationsPerAddress": {"perMinute": 60000, "burst": 10000}}})");
  return {"--config", file.string()};
}

std::string player() {
  const char* user = std::getenv("USER");
  return user && *user ? user : "Player";
}

class OnlineScoresTest : public ::testing::Test {
 protected:
  OnlineScoresTest()
      : rt({}, 1, {}, [this](engine::RuntimeConfig& c) { c.scoresService = service.url(); }),
        content(TARVOK_SOURCE_CONTENT),
        levels(*dynamic_cast<LevelsInfo*>(content.asset("assets/levels_info"))) {}
  void SetUp() override {
    client().setRetryDelays(100ms, 400ms);
    gameServices().start();
    rt.frames(1);
    ASSERT_TRUE(gameServices().initialized());
  }
  engine::ScoresClient& client() { return *GameServicesAccess::scoresClient(gameServices()); }
  // What the lose screen does with the final score.
  void loseWith(int level, int score) {
    levels.currentLevel = level;
    levels.UnlockNext(score);
    levels.MaxPoints(score);
  }
  // Runs frames on the real clock until `done` holds.
  template <class F>
  bool playUntil(F done, std::chrono::milliseconds limit = 5s) {
    for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
      rt.frames(1);
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  Json online() { return rt->dump()["systems"]["gameServices"]["online"]; }

  TempDir dir;
  RedisServer redis{dir.path() / "redis"};
  ScoresServer service{dir.path() / "service", redis.address(), generousLimits(dir)};
  TestRuntime rt;
  engine::ContentLoader content;
  LevelsInfo& levels;
};

TEST_F(OnlineScoresTest, AScoreStoredAtTheLoseScreenArrives) {
  const std::string me = player() + ":1234";
  loseWith(0, 1234);
  EXPECT_TRUE(playUntil([&] { return worldBoard(service.port(), "leaderboard_level1") == std::vector{me}; }))
      << ::testing::PrintToString(worldBoard(service.port(), "leaderboard_level1"));
  EXPECT_TRUE(playUntil([&] { return online()["pending"].empty(); }));
  loseWith(0, 900);  // not a new best: nothing more is sent
  loseWith(1, 777);
  EXPECT_TRUE(playUntil([&] { return worldBoard(service.port(), "leaderboard_level2").size() == 1; }));
  // The board can show the score a moment before the client has read the service's answer; until
  // it has, the score still waits and a world-map visit would send it again.
  EXPECT_TRUE(playUntil([&] { return online()["pending"].empty(); }));
  // The level progress reports every best again on each world-map visit: the service has them.
  levels.Init();
  rt.frames(5);
  EXPECT_TRUE(online()["pending"].empty());
  auto reports = [&] {
    const std::string log = service.log();
    std::size_t n = 0;
    for (std::size_t at = 0; (at = log.find("POST /v1/scores", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  // The service writes its log a few times a second: wait for both reports, then a little longer
  // for any that should not be there.
  EXPECT_TRUE(playUntil([&] { return reports() >= 2; }));
  playUntil([] { return false; }, 300ms);
  EXPECT_EQ(reports(), 2u) << service.log();
  const std::string log = service.log();
  EXPECT_EQ(log.find("POST /v1/players"), log.rfind("POST /v1/players")) << "joined once";

  // The token is kept beside the local boards, never in the settings store.
  EXPECT_EQ(online()["joined"], true);
  bool tokenInSettings = false;
  for (const char* key : {"token", "scoresToken", "playerToken"}) tokenInSettings |= settingsStore().hasKey(key);
  EXPECT_FALSE(tokenInSettings);
  EXPECT_EQ(fs::status(rt.dir().path() / "data" / "leaderboards.db").permissions() & fs::perms::others_read,
            fs::perms::none);
}

TEST_F(OnlineScoresTest, WithTheServiceDownAReportWaitsAndArrivesWhenItIsBack) {
  service.stop();
  loseWith(0, 2000);
  EXPECT_EQ(online()["pending"]["leaderboard_level1"], 2000);
  EXPECT_TRUE(playUntil([&] { return online()["failures"].get<int>() >= 2; })) << "tried, and tried again later";
  EXPECT_EQ(online()["pending"]["leaderboard_level1"], 2000);
  loseWith(0, 2500);  // a better score made meanwhile replaces the waiting one
  service.start();
  EXPECT_TRUE(
      playUntil([&] { return worldBoard(service.port(), "leaderboard_level1") == std::vector{player() + ":2500"}; }));
  EXPECT_TRUE(playUntil([&] { return online()["pending"].empty() && online()["failures"] == 0; }));
}

TEST_F(OnlineScoresTest, AfterTheServiceLostItsDataTheGameJoinsAgain) {
  loseWith(0, 1500);
  ASSERT_TRUE(playUntil([&] { return online()["pending"].empty(); }));
  // Redis comes back empty and the service starts afresh: the player's token means nothing now.
  scores::Redis(scores::parseRedisAddress(redis.address()), 250ms, 1000ms).run(scores::RedisCommand{"FLUSHALL"});
  service.kill();
  service.start();
  loseWith(0, 1600);
  EXPECT_TRUE(playUntil([&] {
    return worldBoard(service.port(), "leaderboard_level1") == std::vector{player() + ":1600"};
  })) << service.log();
  EXPECT_EQ(online()["joined"], true);
  EXPECT_TRUE(playUntil([&] { return service.log().find("\"POST /v1/scores\" 401") != std::string::npos; }))
      << "the old token was refused, and the game joined again";
}

TEST_F(OnlineScoresTest, AReportTheServiceRefusesIsNotSentAgain) {
  loseWith(2, 99'999'999);  // beyond anything a level gives
  EXPECT_TRUE(playUntil([&] { return online()["pending"].empty(); }));
  EXPECT_TRUE(playUntil([&] { return service.log().find("POST /v1/scores\" 422") != std::string::npos; }));
  EXPECT_EQ(worldBoard(service.port(), "leaderboard_level3"), std::vector<std::string>{});
}

TEST_F(OnlineScoresTest, TheScreenShowsTheWorldsTopTenAndThePlayersRank) {
  // Eleven other players ahead of and behind this one.
  httplib::Client c("127.0.0.1", service.port());
  for (int i = 1; i <= 11; ++i) {
    auto join = c.Post("/v1/players", nlohmann::json{{"name", "rival" + std::to_string(i)}}.dump(), "application/json");
    ASSERT_TRUE(join && join->status == 201);
    const std::string token = nlohmann::json::parse(join->body)["token"];
    auto r = c.Post("/v1/scores", {{"Authorization", "Bearer " + token}},
                    nlohmann::json{{"board", "leaderboard_level1"}, {"score", i * 1000}}.dump(), "application/json");
    ASSERT_TRUE(r && r->status == 200);
  }
  loseWith(0, 4500);  // seven rivals above: rank 8 of 12
  ASSERT_TRUE(playUntil([&] { return online()["pending"].empty(); }));
  gameServices().showLeaderboards();
  ASSERT_TRUE(playUntil([&] {
    const auto v = gameServices().leaderboardView("leaderboard_level1");
    return v.online && v.player && v.player->rank == 8;
  }));
  rt.frames(2);
  auto* screen = findComponent<engine::LeaderboardsScreen>();
  ASSERT_NE(screen, nullptr);
  const auto lines = screen->lines();
  auto has = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
  EXPECT_TRUE(has("WorldBest"));
  EXPECT_FALSE(has("LocalResults"));
  EXPECT_TRUE(has(" 1. 0011000  rival11"));
  EXPECT_TRUE(has(" 8. 0004500  " + player()));
  EXPECT_TRUE(has("10. 0003000  rival3"));
  EXPECT_FALSE(has("11. 0002000  rival2")) << "the top ten only";
  EXPECT_TRUE(has("YourRank #8  0004500"));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "NoScores"), 2) << "the other two boards are empty";

  // The service goes away: the next opening shows this device's scores and says so.
  gameServices().hideLeaderboards();
  rt.frames(2);
  service.kill();
  gameServices().showLeaderboards();
  ASSERT_TRUE(playUntil([&] { return !gameServices().leaderboardView("leaderboard_level1").online; }));
  rt.frames(2);
  const auto local = findComponent<engine::LeaderboardsScreen>()->lines();
  EXPECT_EQ(local.back(), "LocalResults");
  EXPECT_NE(std::find(local.begin(), local.end(), "0004500  " + player()), local.end());
}

// The child: a game that reports a score while the service is away and is then killed.
[[noreturn]] void reportAndWait(const fs::path& file, const std::string& url, int reportFd) {
  engine::ScoresClientOptions options;
  options.url = url;
  auto s = GameServicesAccess::open(file, "ana", options);
  s->start();
  GameServicesAccess::finishStartUp(*s);
  s->reportScore("leaderboard_level1", 3100);
  const char queued = 'q';
  if (write(reportFd, &queued, 1) != 1) _exit(3);
  for (;;) {
    GameServicesAccess::poll(*s);
    usleep(1000);
  }
}

TEST(OnlineScoresKill, AKilledGameLosesNoQueuedReport) {
  TempDir dir;
  RedisServer redis{dir.path() / "redis"};
  ScoresServer service{dir.path() / "service", redis.address(), generousLimits(dir)};
  service.stop();
  const fs::path file = dir.path() / "leaderboards.db";
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeFds[0]);
    reportAndWait(file, service.url(), pipeFds[1]);
  }
  close(pipeFds[1]);
  char queued = 0;
  ASSERT_EQ(read(pipeFds[0], &queued, 1), 1);
  close(pipeFds[0]);
  usleep(20'000);  // let it try the absent service
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  service.start();
  engine::ScoresClientOptions options;
  options.url = service.url();
  auto s = GameServicesAccess::open(file, "ana", options);
  EXPECT_EQ(GameServicesAccess::scoresClient(*s)->pendingCount(), 1u) << "the report survived the kill";
  s->start();
  GameServicesAccess::finishStartUp(*s);
  bool arrived = false;
  for (auto until = std::chrono::steady_clock::now() + 5s; !arrived && std::chrono::steady_clock::now() < until;) {
    GameServicesAccess::poll(*s);
    arrived = GameServicesAccess::scoresClient(*s)->pendingCount() == 0;
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(arrived) << "the service accepted it";
  EXPECT_EQ(worldBoard(service.port(), "leaderboard_level1"), std::vector<std::string>{"ana:3100"});
}

}  // namespace
}  // namespace tarvok::testing
