// The shipped controls through the real executable: keys from an input script reach the player's
// actions and the attack's touch name in the dump; the user's override rebinds, a broken one is
// reported once and the defaults play on.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/support/run_tarvok.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

using Json = nlohmann::json;

// Each test gets a fresh object and so its own directory: an override written by one never reaches
// another. The dump is taken every frame, so frames[i] is frame i + 1.
class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("scene.json", R"({"objects": [{"name": "Stage"}]})");
    // x goes down in frame 1, space in 3 and k in 5, which the tests read as frames[0], frames[2]
    // and frames[4].
    dir_.write("input.txt", "1 key x down\n2 key x up\n3 key space down\n4 key space up\n5 key k down\n6 quit\n");
  }
  // One dump per frame, by frame number.
  std::vector<Json> run(const std::string& userMap, std::string* err = nullptr) {
    // With an empty map no file is written and the shipped controls stand alone. TARVOK_CONFIG_DIR
    // still points into the test's directory, so a developer's own override has no say.
    if (!userMap.empty()) dir_.write("config/input_map.json", userMap);
    const auto dumpFile = dir_.path() / "dump.json";
    const RunResult r = runTarvok({"--headless", "--scene-file", (dir_.path() / "scene.json").string(), "--frames",
                                   "10", "--input", (dir_.path() / "input.txt").string(), "--dump", dumpFile.string(),
                                   "--dump-every", "1", "--data-dir", (dir_.path() / "data").string()},
                                  {"TARVOK_CONFIG_DIR=" + (dir_.path() / "config").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    if (err) *err = r.err;
    std::vector<Json> frames;
    std::ifstream in(dumpFile);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty()) frames.push_back(Json::parse(line));
    }
    return frames;
  }
  // An action missing from the dump counts as not pressed. It has to be looked up first, as
  // operator[] on a const Json must not be given an absent key.
  static bool pressed(const Json& frame, const std::string& action) {
    const Json& a = frame["systems"]["input"]["players"][0]["actions"];
    return a.contains(action) && a[action]["pressed"] == true;
  }
  TempDir dir_;
};

TEST_F(Controls, ShippedKeysDriveTheAttackAndTheJump) {
  const auto frames = run("");
  ASSERT_GE(frames.size(), 5u);
  const Json& touch1 = frames[0]["systems"]["input"]["touch"]["buttons"];
  EXPECT_EQ(touch1["TouchSubmit"]["pressed"], true) << "X attacks in its own frame";
  EXPECT_FALSE(pressed(frames[0], "UISubmit")) << "and does not also confirm";
  EXPECT_EQ(frames[1]["systems"]["input"]["touch"]["buttons"]["TouchSubmit"]["pressed"], false);
  EXPECT_TRUE(pressed(frames[2], "Jump"));
  EXPECT_TRUE(pressed(frames[4], "Jump")) << "K jumps too";
  EXPECT_EQ(frames[0]["systems"]["input"]["lastActiveController"], "keyboard");
}

TEST_F(Controls, TheUsersOverrideRebindsOnlyWhatItNames) {
  // Jump's key list is replaced, not extended: k is in it and space is gone, while the attack,
  // which the override does not mention, keeps x.
  const auto frames = run(R"({"actions": {"Jump": {"kind": "button", "keys": ["k"]}}})");
  ASSERT_GE(frames.size(), 5u);
  EXPECT_FALSE(pressed(frames[2], "Jump")) << "space no longer jumps";
  EXPECT_TRUE(pressed(frames[4], "Jump"));
  EXPECT_EQ(frames[0]["systems"]["input"]["touch"]["buttons"]["TouchSubmit"]["pressed"], true);
}

TEST_F(Controls, ABrokenOverrideIsReportedAndTheDefaultsPlay) {
  std::string err;
  // spacebar is no key name. An input script with that fault stops with status 2, but here run
  // expects status 0, and space still jumping shows that the default was kept.
  const auto frames = run(R"({"actions": {"Jump": {"kind": "button", "keys": ["spacebar"]}}})", &err);
  ASSERT_GE(frames.size(), 5u);
  EXPECT_TRUE(pressed(frames[2], "Jump"));
  EXPECT_NE(err.find("input_map.json"), std::string::npos) << err;
  EXPECT_NE(err.find("/actions/Jump/keys/0"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

}  // namespace
}  // namespace tarvok::testing
