// Local game services: sign-in on the main loop, best scores per board kept in SQLite.

#include <gtest/gtest.h>

#include <fstream>

#include "engine/host/log_sink.h"
#include "engine/services/local_game_services.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

namespace fs = std::filesystem;
using engine::GameServicesAccess;

// start() only asks for the sign-in. The next frame completes it and raises the event, so a
// listener added right after start() would still hear it.
TEST(GameServices, SignInIsRaisedOnTheMainLoopOnce) {
  TestRuntime rt;
  GameServices& s = gameServices();
  int events = 0;
  // The listener refers to the local counter, so it is removed by this id before the counter goes
  // away.
  const auto id = s.userLoginSucceeded.add([&] {
    ++events;
    EXPECT_TRUE(gameServices().initialized());
  });
  s.reportScore("leaderboard_level1", 10);  // before sign-in: dropped
  s.showLeaderboards();
  EXPECT_FALSE(s.leaderboardsShown());
  s.start();
  EXPECT_FALSE(s.initialized()) << "never inside start()";
  EXPECT_EQ(events, 0);
  rt.frames(1);
  EXPECT_EQ(events, 1);
  s.start();
  rt.frames(2);
  EXPECT_EQ(events, 1) << "already signed in";
  s.userLoginSucceeded.remove(id);
  // The 10 reported before sign-in was not kept for later either.
  EXPECT_TRUE(s.bestScores("leaderboard_level1").empty());
  s.showLeaderboards();
  EXPECT_TRUE(s.leaderboardsShown());
  EXPECT_EQ(rt->dump()["systems"]["gameServices"]["initialized"], true);
}

TEST(GameServices, BoardsKeepEachPlayersBestAcrossRuns) {
  TempDir dir;
  const fs::path file = dir.path() / "leaderboards.db";
  // Plays one session on the same file. There is no main loop here, so finishStartUp() completes
  // the sign-in that start() began; without it the reports would be dropped.
  auto run = [&](const std::string& player, std::vector<std::int64_t> scores) {
    auto s = GameServicesAccess::open(file, player);
    s->start();
    GameServicesAccess::finishStartUp(*s);
    for (auto v : scores) s->reportScore("leaderboard_level1", v);
    return s;
  };
  // The returned services are not kept, so each session closes before the next one opens the file.
  run("ana", {300, 200, 5'000'000'000});  // a 64-bit score, and a lower one that changes nothing
  run("bo", {400});
  run("cy", {400});  // a tie: the earlier entry first
  auto s = run("ana", {100});
  const auto best = s->bestScores("leaderboard_level1");
  ASSERT_EQ(best.size(), 3u);
  EXPECT_EQ(best[0].player, "ana");
  EXPECT_EQ(best[0].score, 5'000'000'000);
  EXPECT_EQ(best[1].score, 400);
  EXPECT_EQ(best[2].score, 400);
  // Times may be equal when the sessions follow quickly, so the check allows that.
  EXPECT_LE(best[1].time, best[2].time);
  EXPECT_GT(best[0].time, 1'600'000'000);
  EXPECT_EQ(s->bestScores("leaderboard_level1", 1).size(), 1u);
  EXPECT_TRUE(s->bestScores("leaderboard_level2").empty());
}

TEST(GameServices, ABrokenBoardFileStartsAfresh) {
  TempDir dir;
  const fs::path file = dir.path() / "leaderboards.db";
  // The stream is a temporary, so the text is on disk before open() reads it. It is not an SQLite
  // database.
  std::ofstream(file) << "scores scores scores";
  auto s = GameServicesAccess::open(file, "ana");
  s->start();
  GameServicesAccess::finishStartUp(*s);
  s->reportScore("leaderboard_level3", 9);
  // Closes the file, so the score below comes from disk and not from memory.
  s.reset();
  EXPECT_EQ(GameServicesAccess::open(file, "ana")->bestScores("leaderboard_level3").at(0).score, 9);
}

}  // namespace
}  // namespace tarvok::testing

namespace tarvok::testing {
namespace {

TEST(ScoreServiceAddress, TheTokenTravelsInTheClearOnlyToThisMachine) {
  struct Case {
    const char* url;
    bool usable;
  };
  for (const Case c :
       {Case{"https://scores.example.net", true}, Case{"https://scores.example.net:8443/tarvok/", true},
        Case{"http://127.0.0.1:8080", true}, Case{"http://localhost:9000", true}, Case{"http://[::1]:9000", true},
        Case{"http://scores.example.net", false}, Case{"http://10.0.0.2:8080", false},
        Case{"ftp://scores.example.net", false}, Case{"scores.example.net", false}, Case{"", false}}) {
    // The check returns an error, or nothing when the address can be used, hence the negation.
    EXPECT_EQ(!engine::checkScoresServiceUrl(c.url), c.usable) << c.url;
  }
}

TEST(ScoreServiceAddress, TheUsersConfigurationOverridesTheGames) {
  TempDir dir;
  const fs::path game = dir.write("content/game_services.json", R"({"scoresService": "https://scores.example.net"})");
  // Only the path for now; the first reads must cope with the file not being there.
  const fs::path user = dir.path() / "config" / "game_services.json";
  EXPECT_EQ(engine::readScoresServiceAddress(dir.path() / "none.json", std::nullopt), "") << "none: local only";
  EXPECT_EQ(engine::readScoresServiceAddress(game, user), "https://scores.example.net") << "no user file";
  dir.write("config/game_services.json", R"({"scoresService": "http://127.0.0.1:8080"})");
  EXPECT_EQ(engine::readScoresServiceAddress(game, user), "http://127.0.0.1:8080");
  // null and a missing member differ: null switches the service off, while the empty object
  // further down leaves the game's address in force.
  dir.write("config/game_services.json", R"({"scoresService": null})");
  EXPECT_EQ(engine::readScoresServiceAddress(game, user), "") << "the player turned it off";
  dir.write("config/game_services.json", R"({})");
  EXPECT_EQ(engine::readScoresServiceAddress(game, user), "https://scores.example.net");
  engine::LogCapture log;
  // The object is never closed. A user file that cannot be read gives no service, not the game's,
  // and logs one line that names the file.
  dir.write("config/game_services.json", R"({"scoresService": 8080)");
  EXPECT_EQ(engine::readScoresServiceAddress(game, user), "");
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("game_services.json"), std::string::npos);
  EXPECT_EQ(engine::readScoresServiceAddress(fs::path(TARVOK_SOURCE_CONTENT) / "game_services.json", std::nullopt), "")
      << "the game names no service of its own";
}

TEST(ScoreServiceAddress, AnAddressThatCannotBeUsedKeepsTheBoardsLocal) {
  // Capturing starts before the runtime, which logs the refusal while it is being set up.
  engine::LogCapture log;
  TestRuntime rt({}, 1, {}, [](engine::RuntimeConfig& c) { c.scoresService = "http://scores.example.net"; });
  EXPECT_FALSE(gameServices().hasScoreService());
  EXPECT_TRUE(log.contains("must use https"));
}

}  // namespace
}  // namespace tarvok::testing
