// The shipped spawner test scene through the real executable: its street spawners start when the
// hero lands from his intro drop, and its arena zone holds the camera and brings in the arena's
// brawlers, throwers and drones.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/support/run_tarvok.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

using Json = nlohmann::json;

// Matches the whole path exactly and returns null when the frame has no such object. The pointer
// leads into the frame itself, so it is good only as long as that frame is kept.
const Json* find(const Json& frame, const std::string& path) {
  for (const Json& o : frame["objects"])
    if (o["path"] == path) return &o;
  return nullptr;
}
int countStartingWith(const Json& frame, const std::string& prefix) {
  int n = 0;
  // rfind with position 0 can match only at the very start, so this is a "starts with" test; its
  // result adds 0 or 1.
  for (const Json& o : frame["objects"]) n += o["path"].get<std::string>().rfind(prefix, 0) == 0;
  return n;
}

TEST(TestSpawnersScene, TheStreetStartsOnTheLandingAndTheArenaHoldsTheCameraWhileItsWavesCome) {
  TempDir dir;
  // Close the opening, run right into the arena and stand there.
  dir.write("input.txt",
            std::string(kSkipOpening) + "150 axis \"Move Horizontal\" 1\n1180 axis \"Move Horizontal\" 0\n");
  const auto dump = dir.path() / "dump.jsonl";
  const RunResult r = runTarvok({"--headless", "--scene", "TestSpawners", "--frames", "1800", "--input",
                                 (dir.path() / "input.txt").string(), "--dump", dump.string(), "--dump-every", "10",
                                 "--data-dir", (dir.path() / "data").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<Json> frames;
  std::ifstream in(dump);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) frames.push_back(Json::parse(line));
  // 1800 frames dumped every 10 give 180 records, so neighbouring indexes below are ten frames
  // apart.
  ASSERT_EQ(frames.size(), 180u);

  // A spawner that isn't in the frame counts as not launched.
  auto launched = [&](const Json& f, const char* spawner) {
    const Json* s = find(f, spawner);
    return s && s->at("components")["EnemySpawner"]["launched"].get<bool>();
  };
  auto landed = [&](const Json& f) { return !find(f, "Hero")->at("components")["PlayerController"]["startAnimHero"]; };
  int land = -1, lock = -1;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (land < 0 && landed(frames[i])) land = int(i);
    // The street spawner is removed later in the run, so it is compared only while it exists.
    // Asking for equality in each such record rules out a start before the landing as well as one
    // that comes late.
    if (find(frames[i], "StreetBrawlers")) {
      EXPECT_EQ(launched(frames[i], "StreetBrawlers"), landed(frames[i])) << "frame " << frames[i]["frame"];
    }
    if (lock < 0 && find(frames[i], "Main Camera")->at("components")["CameraController"]["blockedCamera"])
      lock = int(i);
  }
  // Above 0, not just found: in the first record he must still be dropping.
  ASSERT_GT(land, 0);
  ASSERT_GT(lock, land) << "he reached the arena";
  // He keeps running between records, so the position seen may be up to ten frames past the edge
  // of the zone; the tolerance of 0.6 allows for that.
  const float heroX = find(frames[std::size_t(lock)], "Hero")->at("position")[0];
  EXPECT_NEAR(heroX, 36, 0.6f) << "locked as he stepped into the zone";
  // The look is one record later, which gives the arena's spawners up to ten frames to start after
  // the lock.
  EXPECT_TRUE(launched(frames[std::size_t(lock) + 1], "ArenaBrawlers"));
  EXPECT_TRUE(launched(frames[std::size_t(lock) + 1], "ArenaDrones"));
  // The held position is taken from the first locked record, and every later one must equal it
  // exactly, without a tolerance.
  const float cameraX = find(frames[std::size_t(lock)], "Main Camera")->at("position")[0];
  int brawlers = 0, throwers = 0, drones = 0;
  for (std::size_t i = std::size_t(lock); i < frames.size(); ++i) {
    EXPECT_EQ(find(frames[i], "Main Camera")->at("position")[0].get<float>(), cameraX) << "held";
    // The highest count over the records is kept, not the last one, so a wave that has already
    // gone by the end still counts.
    brawlers = std::max(brawlers, countStartingWith(frames[i], "Enemy1(Clone)"));
    throwers = std::max(throwers, countStartingWith(frames[i], "Enemy2(Clone)"));
    drones = std::max(drones, countStartingWith(frames[i], "Lakitu(Clone)"));
  }
  EXPECT_GE(brawlers, 1);
  EXPECT_GE(throwers, 1);
  EXPECT_GE(drones, 1);
  EXPECT_FALSE(find(frames.back(), "StreetBrawlers")) << "the destroyer under the camera removed what it left behind";
  EXPECT_TRUE(find(frames.back(), "ArenaBrawlers"));
}

}  // namespace
}  // namespace tarvok::testing
