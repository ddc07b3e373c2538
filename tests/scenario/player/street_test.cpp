// The shipped test street through the real executable: the intro drop with its landing, shake,
// dust and music, then a run to the right, a jump onto the ledge and the fall off its far end.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/support/run_tarvok.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

using Json = nlohmann::json;

// Needs the exact path and returns null if no object has it. The pointer refers into the given
// frame, so that frame has to outlive it.
const Json* find(const Json& frame, const std::string& path) {
  for (const Json& o : frame["objects"])
    if (o["path"] == path) return &o;
  return nullptr;
}
bool hasObjectStartingWith(const Json& frame, const std::string& prefix) {
  // rfind with position 0 can match only at the very start, which makes it a prefix test; a path
  // with anything after the prefix still counts.
  for (const Json& o : frame["objects"])
    if (o["path"].get<std::string>().rfind(prefix, 0) == 0) return true;
  return false;
}

// Drives the game as a separate process and judges it only by the JSON it dumps. Each test gets
// its own temporary directory for script, dump and game data, so runs do not share files.
class Street : public ::testing::Test {
 protected:
  // Puts the script behind the shared lines that skip the opening, runs the executable and parses
  // the dump. With a dump on every frame, one object per line, the index in the result serves as
  // the frame number.
  std::vector<Json> play(const std::string& script, int frames) {
    dir_.write("input.txt", std::string(kSkipOpening) + script);
    const auto dump = dir_.path() / "dump.jsonl";
    const RunResult r =
        runTarvok({"--headless", "--scene", "TestStreet", "--frames", std::to_string(frames), "--input",
                   (dir_.path() / "input.txt").string(), "--dump", dump.string(), "--dump-every", "1", "--dump-objects",
                   "Hero,Main Camera", "--data-dir", (dir_.path() / "data").string()});
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void. After a failed run the result may be short, so callers check its size before
    // indexing.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<Json> out;
    std::ifstream in(dump);
    std::string line;
    while (std::getline(in, line))
      if (!line.empty()) out.push_back(Json::parse(line));
    return out;
  }
  TempDir dir_;
};

TEST_F(Street, TheIntroDropLandsWithShakeDustAndThenGivesControlBack) {
  const auto frames = play("# nothing\n", 200);
  ASSERT_EQ(frames.size(), 200u);
  const Json& first = *find(frames[0], "Hero");
  EXPECT_NEAR(first["position"][1].get<float>(), -1.8f + 4, 0.01f) << "he hangs 4 units above his place";
  EXPECT_FALSE(first["components"]["BoxCollider"]["enabled"].get<bool>());

  // -1 means not seen yet, and each variable keeps the first frame where its event shows. The
  // search for released needs landed to be set, so being unpaused before the landing does not
  // count.
  int landed = -1, released = -1, shook = -1;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Json& hero = *find(frames[i], "Hero");
    const Json& pc = hero["components"]["PlayerController"];
    if (landed < 0 && hero["components"]["BoxCollider"]["enabled"].get<bool>()) {
      landed = int(i);
      EXPECT_TRUE(hasObjectStartingWith(frames[i], "HeroLanding")) << "the landing burst";
      EXPECT_TRUE(pc["paused"].get<bool>()) << "paused until the landing animation ends";
      EXPECT_FALSE(pc["startAnimHero"].get<bool>());
    }
    if (shook < 0 && find(frames[i], "Main Camera")->at("components")["CameraController"]["shaking"].get<bool>())
      shook = int(i);
    if (landed >= 0 && released < 0 && !pc["paused"].get<bool>()) released = int(i);
  }
  ASSERT_GT(landed, 80) << "the opening dialogue holds him until it is closed";
  // The shake has to show in the very frame in which the collider is switched on again, not one
  // later.
  EXPECT_EQ(shook, landed);
  ASSERT_GT(released, landed);
  // Frame indexes become seconds at 60 frames a second: 30 frames between landing and release give
  // 0.5, and 24 to 36 are accepted.
  EXPECT_NEAR((released - landed) / 60.0, 0.5, 0.1) << "the landing animation's length";
  const Json& last = *find(frames.back(), "Hero");
  EXPECT_NEAR(last["position"][1].get<float>(), -1.8f, 0.03f);
  EXPECT_TRUE(last["components"]["PlayerController"]["floor"].get<bool>());
  EXPECT_EQ(last["components"]["Animator"]["state"], "Idle");
  // The landing dust puffs as he touches down, and not again when the landing animation ends.
  auto dust = [&](std::size_t i) {
    // The count falls back to 0 when the emitter's dump has no particleCount entry.
    return find(frames[i], "Hero/LandDust")->at("components")["ParticleEmitter"].value("particleCount", 0);
  };
  EXPECT_GT(dust(std::size_t(landed)), 0);
  EXPECT_EQ(dust(std::size_t(released) + 1), 0);

  bool dropSound = false;
  // Effects are listed in the frame in which they start, so every frame is searched. The music has
  // to be still playing at the end, so the last frame is enough.
  for (const Json& f : frames)
    for (const Json& e : f["systems"]["audio"]["effectsStarted"]) dropSound = dropSound || e == "sfx/hero_drop";
  EXPECT_TRUE(dropSound);
  bool music = false;
  for (const Json& s : frames.back()["systems"]["audio"]["sources"])
    music = music || (s["clip"] == "music/level_downtown" && s["playing"] == true);
  EXPECT_TRUE(music);
}

TEST_F(Street, RunJumpOntoTheLedgeAndFallOffItsFarEnd) {
  // Control returns near frame 190; the ledge (1.2 up) starts at x = 14, its far end is x = 24.
  const auto frames = play(
      "210 axis \"Move Horizontal\" 1\n"
      "560 button Jump down\n"
      "561 button Jump up\n",
      820);
  ASSERT_EQ(frames.size(), 820u);
  float highest = -10;
  bool fell = false, onLedge = false;
  for (std::size_t i = 460; i < frames.size(); ++i) {
    const Json& hero = *find(frames[i], "Hero");
    const float x = hero["position"][0], y = hero["position"][1];
    // The ledge's top is at -1.8 + 1.2 = -0.6. The x range stays 1 unit inside its ends at 14 and
    // 24, so its corners do not count.
    if (x > 15 && x < 23 && std::abs(y - (-0.6f)) < 0.05f) onLedge = true;
    // The fall is looked for a little beyond the far end at 24, so a JumpDown state during the
    // jump up to the ledge cannot pass for it.
    if (x > 24.2f && hero["components"]["Animator"]["state"] == "JumpDown") fell = true;
    highest = std::max(highest, y);
  }
  EXPECT_TRUE(onLedge);
  EXPECT_TRUE(fell) << "walking off the far end becomes the fall pose";
  const Json& last = *find(frames.back(), "Hero");
  EXPECT_NEAR(last["position"][1].get<float>(), -1.8f, 0.03f) << "back on the street";
  const Json& cam = *find(frames.back(), "Main Camera");
  EXPECT_GT(cam["position"][0].get<float>(), 20) << "the camera came along";
}

}  // namespace
}  // namespace tarvok::testing
