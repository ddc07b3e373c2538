// The three city levels played by the autopilot through the real executable: each from its start to
// its win screen, a recorded run replayed to the same end, and the whole road from the title through
// the world map into the first level and back, with the second level unlocked only by a score that
// reached its threshold.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "tests/support/run_tarvok.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

constexpr float kHalfViewWidth = 2.8125f * 16 / 9;  // the levels' camera at 1280 x 720

Json readJson(const fs::path& p) {
  std::ifstream in(p);
  return Json::parse(in);
}

const Json* find(const Json& dump, const std::string& path) {
  for (const Json& o : dump["objects"])
    if (o["path"] == path) return &o;
  return nullptr;
}

int assetValue(const Json& dump, const std::string& asset) { return dump["assets"][asset]["value"].get<int>(); }

int mapWidth(const std::string& level) {
  return readJson(fs::path(TARVOK_SOURCE_CONTENT) / "maps" / (level + ".tmj"))["width"].get<int>();
}

class Autopilot : public ::testing::Test {
 protected:
  // Runs the bot; the dump is the state when it stopped.
  Json run(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    const fs::path dump = dir_.path() / "dump.json";
    args.insert(args.end(),
                {"--headless", "--autopilot", "--dump", dump.string(), "--data-dir", (dir_.path() / "data").string()});
    const RunResult r = runTarvok(args, env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return fs::exists(dump) ? readJson(dump) : Json::object();
  }
  TempDir dir_;
};

struct LevelCase {
  const char* scene;
  int frameBudget;  // the bot's run is well inside it: about 105 s, 115 s and 125 s of play
  int leastScore;   // the bot takes nearly every enemy: at least the next level's threshold
};

class EachLevel : public Autopilot, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(EachLevel, TheBotFinishesItToTheWinScreen) {
  const LevelCase& c = GetParam();
  const Json end = run({"--scene", c.scene, "--seed", "7", "--frames", std::to_string(c.frameBudget)});
  ASSERT_TRUE(end.contains("frame"));
  EXPECT_LT(end["frame"].get<int>(), c.frameBudget) << "the bot stopped on its own";
  EXPECT_EQ(end["scene"], c.scene);
  const Json* win = find(end, "LevelFrame/FlowCanvas/WinScreen");
  ASSERT_TRUE(win);
  EXPECT_TRUE((*win)["activeInHierarchy"].get<bool>()) << "on the win screen";
  EXPECT_FALSE((*find(end, "LevelFrame/FlowCanvas/LoseScreen"))["activeInHierarchy"].get<bool>());
  EXPECT_GE(assetValue(end, "assets/score"), c.leastScore);
  EXPECT_GE(assetValue(end, "assets/lives"), 1);
  EXPECT_EQ(end["timeScale"].get<float>(), 0.f);

  // The camera stayed within the street's art: it never went back from its start, and where the
  // level ends it still shows art to its right.
  const Json& camera = *find(end, "Main Camera");
  EXPECT_LE(camera["position"][0].get<float>() + kHalfViewWidth, static_cast<float>(mapWidth(c.scene)));
  const Json& hero = *find(end, "Hero");
  EXPECT_GT(hero["position"][0].get<float>(), mapWidth(c.scene) - 40.f) << "he reached the arena";
}

INSTANTIATE_TEST_SUITE_P(CityLevels, EachLevel,
                         ::testing::Values(LevelCase{"Level1", 7500, 3000}, LevelCase{"Level2", 8500, 6000},
                                           LevelCase{"Level3", 10000, 6000}),
                         [](const auto& info) { return std::string(info.param.scene); });

TEST_F(Autopilot, ARecordedRunReplaysToTheSameEnd) {
  const fs::path record = dir_.path() / "run.txt";
  const Json played = run({"--scene", "Level2", "--seed", "3", "--frames", "8000", "--record", record.string()});
  ASSERT_TRUE(played.contains("frame"));

  // The record is an input script of the bot's own inputs: buttons, axes and the touch attack.
  std::ifstream in(record);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("axis \"Move Horizontal\" 1"), std::string::npos);
  EXPECT_NE(text.find("touch-button TouchSubmit down"), std::string::npos);
  EXPECT_NE(text.find("button Jump down"), std::string::npos);
  EXPECT_TRUE(std::regex_search(text, std::regex("\n" + std::to_string(played["frame"].get<int>()) + " quit\n")));

  const fs::path dump = dir_.path() / "replayed.json";
  const RunResult r = runTarvok({"--headless", "--scene", "Level2", "--seed", "3", "--input", record.string(), "--dump",
                                 dump.string(), "--data-dir", (dir_.path() / "replay-data").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Json replayed = readJson(dump);
  EXPECT_EQ(replayed["frame"], played["frame"]);
  EXPECT_EQ(assetValue(replayed, "assets/score"), assetValue(played, "assets/score"));
  EXPECT_TRUE(replayed == played) << "the whole final state is the same";
}

TEST_F(Autopilot, RefusesAnInputScriptBesideItAndARecordWithoutIt) {
  dir_.write("in.txt", "1 quit\n");
  EXPECT_EQ(runTarvok({"--headless", "--autopilot", "--input", (dir_.path() / "in.txt").string()}).exitCode, 2);
  EXPECT_EQ(runTarvok({"--headless", "--record", (dir_.path() / "out.txt").string()}).exitCode, 2);
}

// The marker's picture tells a player whether its level is open.
std::string markerSprite(const Json& dump, int n) {
  const Json* m = find(dump, "Canvas/WorldMapScreen/Marker" + std::to_string(n));
  return m ? (*m)["components"]["Image"]["sprite"].get<std::string>() : "";
}

TEST_F(Autopilot, FromTheTitleIntoTheFirstLevelAndBackToTheMapWithTheSecondUnlocked) {
  const Json end = run({"--frames", "9000"});
  ASSERT_TRUE(end.contains("frame"));
  EXPECT_LT(end["frame"].get<int>(), 9000);
  EXPECT_EQ(end["scene"], "Menu");
  EXPECT_TRUE((*find(end, "Canvas/WorldMapScreen"))["activeInHierarchy"].get<bool>());
  const Json& levels = end["assets"]["assets/levels_info"]["levelInfo"];
  EXPECT_GE(levels[0]["maxPoints"].get<int>(), 3000);
  EXPECT_NE(markerSprite(end, 2), "menu/marker_lock");
  EXPECT_EQ(markerSprite(end, 3), "menu/marker_lock");
  const std::string stored = end["systems"]["store"]["NewSavedLevel0"].get<std::string>();
  EXPECT_NE(stored.find("\"maxPoints\":"), std::string::npos);
  EXPECT_GE(Json::parse(stored)["maxPoints"].get<int>(), 3000);
}

TEST_F(Autopilot, AWinShortOfTheThresholdLeavesTheSecondLevelLocked) {
  // The same game with a second level that asks for more than the first level holds.
  TempDir content;
  fs::copy(TARVOK_SOURCE_CONTENT, content.path(), fs::copy_options::recursive);
  const fs::path info = content.path() / "assets" / "levels_info.json";
  Json levels = readJson(info);
  levels["fields"]["levelInfo"][1]["pointsToUnlockThisLevel"] = 900000;
  std::ofstream(info) << levels.dump(1);

  const Json end = run({"--frames", "9000"}, {"TARVOK_CONTENT_DIR=" + content.path().string()});
  ASSERT_TRUE(end.contains("frame"));
  EXPECT_EQ(end["scene"], "Menu");
  EXPECT_TRUE((*find(end, "Canvas/WorldMapScreen"))["activeInHierarchy"].get<bool>());
  EXPECT_EQ(markerSprite(end, 2), "menu/marker_lock");
  // Winning stores nothing: the first level has no record yet.
  EXPECT_EQ(end["assets"]["assets/levels_info"]["levelInfo"][0]["maxPoints"].get<int>(), 0);
}

}  // namespace
}  // namespace tarvok::testing
