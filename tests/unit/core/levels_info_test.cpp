// Level progress: the stored records, the unlock rule and the leaderboard reports.

#include "core/levels_info.h"
#include "engine/content/content_loader.h"

#include <gtest/gtest.h>

#include <climits>

#include "engine/host/log_sink.h"
#include "platform/game_services.h"
#include "platform/store.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

// Runs the level records against a real settings store and game services, from loading and
// unlocking to saving and reporting. A level is unlocked by the best score of the level before it,
// and the threshold is kept in the level it opens. Names and thresholds come from the asset, while
// only the best score is read back from the store. Init loads the records and then reports them,
// and MaxPoints keeps a new best, saves all records and reports once signed in.
constexpr int T = 3000;  // the second level's threshold

class LevelsTest : public ::testing::Test {
 protected:
  // Each entry is the name, the points needed on the previous level, and the best score.
  LevelsTest() { levels.levelInfo = {{"Level1", 0, 0}, {"Level2", T, 0}, {"Level3", 6000, 0}}; }
  // Signing in completes during a frame, so one has to run after start(). A failed ASSERT here
  // leaves only this helper, and the calling test carries on.
  void signIn() {
    gameServices().start();
    rt.frames(1);
    ASSERT_TRUE(gameServices().initialized());
  }
  // Returns -1 for an empty board, which keeps "nothing reported" apart from a reported score of
  // 0.
  std::int64_t reported(const char* board) {
    auto best = gameServices().bestScores(board, 1);
    return best.empty() ? -1 : best[0].score;
  }
  TestRuntime rt;
  LevelsInfo levels;
};

TEST_F(LevelsTest, AFirstRunLoadsNothingAndReportsNothing) {
  signIn();
  // With no stored record, Init must set this to 0 instead of keeping it.
  levels.levelInfo[1].maxPoints = 50;  // whatever the asset held
  levels.Init();
  for (const auto& l : levels.levelInfo) EXPECT_EQ(l.maxPoints, 0);
  // The player is signed in here, so the boards stay empty because the bests are 0, not because
  // reporting was skipped.
  for (const char* b : {"leaderboard_level1", "leaderboard_level2", "leaderboard_level3"}) EXPECT_EQ(reported(b), -1);
  EXPECT_FALSE(settingsStore().hasKey("NewSavedLevel0")) << "loading writes nothing";
}

TEST_F(LevelsTest, TheUnlockThresholdIncludesATie) {
  struct Case {
    int best;
    bool unlocked;
  };
  // With a threshold of 3000, a best of 2999 on level 0 keeps level 1 locked and 3000 opens it.
  // IsNextUnclocked must give the same answer starting from the current level.
  for (const Case c : {Case{T - 1, false}, Case{T, true}, Case{T + 1, true}, Case{0, false}}) {
    levels.levelInfo[0].maxPoints = c.best;
    EXPECT_EQ(levels.IsUnlocked(1), c.unlocked) << c.best;
    levels.currentLevel = 0;
    EXPECT_EQ(levels.IsNextUnclocked(), c.unlocked) << c.best;
  }
  // The last case left a best of 0, and the first level is open all the same.
  EXPECT_TRUE(levels.IsUnlocked(0));
}

// UnlockNext compares the new score with the stored best: at a best of 2990, a score of 3000
// crosses the threshold and 2999 does not. MaxPoints stores the score, so a caller has to ask
// before calling it; afterwards the level counts as already open.
TEST_F(LevelsTest, UnlockNextAnswersOnlyTheFirstTime) {
  levels.currentLevel = 0;
  levels.levelInfo[0].maxPoints = T - 10;
  EXPECT_FALSE(levels.UnlockNext(T - 1));
  EXPECT_TRUE(levels.UnlockNext(T));
  EXPECT_TRUE(levels.UnlockNext(T)) << "asking changes nothing";
  levels.MaxPoints(T);
  EXPECT_FALSE(levels.UnlockNext(T)) << "after MaxPoints the new best counts";
  EXPECT_FALSE(levels.UnlockNext(INT_MAX));

  levels.currentLevel = 2;  // the last level has no next one
  for (int score : {0, 6000, INT_MAX}) EXPECT_FALSE(levels.UnlockNext(score)) << score;
  // An index past the end of the list must be answered with false, not used to read a record.
  levels.currentLevel = 7;
  EXPECT_FALSE(levels.UnlockNext(INT_MAX));
  EXPECT_FALSE(levels.IsNextUnclocked());
}

TEST_F(LevelsTest, MaxPointsWritesEveryRecordExactly) {
  // Quotes must be escaped in the stored text, while ñ is written as it is and not as an escape
  // sequence.
  levels.levelInfo[2].name = "Nivel \"3\" ñ";
  levels.currentLevel = 0;
  levels.MaxPoints(1234);
  SettingsStore& s = settingsStore();
  EXPECT_EQ(s.getString("NewSavedLevel0"), R"({"name":"Level1","pointsToUnlockThisLevel":0,"maxPoints":1234})");
  EXPECT_EQ(s.getString("NewSavedLevel1"), R"({"name":"Level2","pointsToUnlockThisLevel":3000,"maxPoints":0})");
  EXPECT_EQ(s.getString("NewSavedLevel2"), R"({"name":"Nivel \"3\" ñ","pointsToUnlockThisLevel":6000,"maxPoints":0})");

  // A lower score changes nothing but still rewrites all three records.
  for (const char* k : {"NewSavedLevel0", "NewSavedLevel1", "NewSavedLevel2"}) s.deleteKey(k);
  // The keys were just deleted, so finding them again proves a write even though 1000 is below the
  // best of 1234.
  levels.MaxPoints(1000);
  EXPECT_EQ(levels.levelInfo[0].maxPoints, 1234);
  EXPECT_EQ(s.getString("NewSavedLevel0"), R"({"name":"Level1","pointsToUnlockThisLevel":0,"maxPoints":1234})");
  EXPECT_TRUE(s.hasKey("NewSavedLevel1") && s.hasKey("NewSavedLevel2"));
}

TEST_F(LevelsTest, TheAssetsNameAndThresholdWinOverTheStore) {
  // This record differs from the asset in all three members, so each check below shows which side
  // won.
  settingsStore().setString("NewSavedLevel1", R"({"name":"Old name","pointsToUnlockThisLevel":1,"maxPoints":777})");
  levels.levelInfo[1].name = "Renamed";
  levels.Load();
  EXPECT_EQ(levels.levelInfo[1].maxPoints, 777);
  EXPECT_EQ(levels.levelInfo[1].name, "Renamed");
  EXPECT_EQ(levels.levelInfo[1].pointsToUnlockThisLevel, T);
}

TEST_F(LevelsTest, BestScoresReachTheLeaderboardsOnceSignedIn) {
  levels.currentLevel = 1;
  levels.MaxPoints(500);  // signed out: skipped silently
  EXPECT_EQ(reported("leaderboard_level2"), -1);

  signIn();
  levels.MaxPoints(800);  // a new best is reported at once
  EXPECT_EQ(reported("leaderboard_level2"), 800);
  levels.MaxPoints(600);
  EXPECT_EQ(reported("leaderboard_level2"), 800);

  // A score kept while signed out reaches its board with the next Init.
  levels.levelInfo[0].maxPoints = 0;
  // Written straight into the store, as an earlier run would have left it. The record has no name
  // or threshold, and neither is needed to load the score.
  settingsStore().setString("NewSavedLevel0", R"({"maxPoints":2500})");
  levels.Init();
  EXPECT_EQ(reported("leaderboard_level1"), 2500);
  EXPECT_EQ(reported("leaderboard_level3"), -1) << "a best of 0 is never reported";

  // Indexes beyond either end of the boards must simply return.
  levels.SaveLeaderboardInCloud(5);  // no such board
  levels.SaveLeaderboardInCloud(-1);
}

TEST_F(LevelsTest, AnUnreadableRecordCountsAsNeverPlayedAndIsReplaced) {
  struct Case {
    std::string stored;
    int best;
    bool logged;
  };
  // One bad member rejects the whole record: 99999999999 doesn't fit an int, 1.5 isn't a whole
  // number, and the deeply nested record is refused although its maxPoints of 3 is fine by itself.
  // A record that is readable but lacks the score is not an error, so it gives 0 without a log
  // line.
  const Case cases[] = {
      {"not json", 0, true},
      {R"({"maxPoints":18446744073709551615})", 0, true},  // read as a signed number it was -1
      {R"({"maxPoints":3,"deep":)" + std::string(200, '[') + std::string(200, ']') + "}", 0, true},
      {"[1,2,3]", 0, true},
      {R"({"maxPoints":"12"})", 0, true},
      {R"({"maxPoints":1.5})", 0, true},
      {R"({"maxPoints":99999999999})", 0, true},
      {R"({"name":"Level1"})", 0, false},  // a missing member reads as 0
      {R"({"maxPoints":5,"extra":true})", 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    LevelsInfo fresh;  // a new run: nothing reported yet
    fresh.levelInfo = levels.levelInfo;
    settingsStore().setString("NewSavedLevel0", c.stored);
    engine::LogCapture log;
    fresh.Load();
    // The second load meets the same bad record and must not log it again, so one line is expected
    // in total.
    fresh.Load();
    EXPECT_EQ(fresh.levelInfo[0].maxPoints, c.best);
    EXPECT_EQ(log.lines().size(), c.logged ? 1u : 0u);
    // Saving builds the record anew, so the unreadable text and the extra member are both gone
    // afterwards.
    fresh.Save();
    EXPECT_EQ(settingsStore().getString("NewSavedLevel0"),
              "{\"name\":\"Level1\",\"pointsToUnlockThisLevel\":0,\"maxPoints\":" + std::to_string(c.best) + "}");
  }
  // Stored as a number and not as record text, so 40 must not be taken for a best score.
  settingsStore().setInt("NewSavedLevel0", 40);  // a value of another kind
  levels.Load();
  EXPECT_EQ(levels.levelInfo[0].maxPoints, 0);
}

TEST(LevelsContent, TheGameHasThreeLevelsWithRisingThresholds) {
  TestRuntime rt;
  // Reads the game's own content folder, not the files of the test runtime.
  engine::ContentLoader content(TARVOK_SOURCE_CONTENT);
  // The cast gives null if the asset is missing or of another type, and the next check catches
  // both.
  auto* levels = dynamic_cast<LevelsInfo*>(content.asset("assets/levels_info"));
  ASSERT_NE(levels, nullptr);
  ASSERT_EQ(levels->levelInfo.size(), 3u);
  EXPECT_LT(levels->levelInfo[1].pointsToUnlockThisLevel, levels->levelInfo[2].pointsToUnlockThisLevel);
  // The test's store holds no records, so the bests are 0 and only the first level may be open.
  levels->Init();
  EXPECT_TRUE(levels->IsUnlocked(0));
  EXPECT_FALSE(levels->IsUnlocked(1));
  for (const char* name : {"score", "lives", "startLives", "maxLives"})
    EXPECT_NE(content.asset(std::string("assets/") + name), nullptr) << name;
}

}  // namespace
}  // namespace tarvok::testing
