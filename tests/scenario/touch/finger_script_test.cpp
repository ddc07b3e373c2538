// Finger lines of an input script through the real executable, headless: the test street's
// opening dialogue closed with the on-screen back button, the hero run by a thumb on the joystick
// and made to jump by a second finger, and broken finger lines.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/support/run_tarvok.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

using Json = nlohmann::json;

const Json& object(const Json& frame, const std::string& path) {
  for (const Json& o : frame["objects"])
    if (o["path"] == path) return o;
  throw std::runtime_error("no object " + path);
}

// Two taps on jump (the back button in a dialogue) close the street's opening dialogue and its
// points popup, so the hero drops at once; control returns near frame 190. The thumb goes down on
// the joystick at frame 210 and pushes it fully right; a finger taps jump at frame 260; the thumb
// lets go at 300. Window pixels from the top left.
constexpr const char* kScript = R"(50 finger down 1 1140 500
51 finger up 1 1140 500
80 finger down 1 1140 500
81 finger up 1 1140 500
210 finger down 0 200 540
212 finger move 0 276 540
260 finger down 1 1140 500
263 finger up 1 1140 500
300 finger up 0 276 540
)";

TEST(FingerScript, AThumbOnTheJoystickRunsTheHeroAndASecondFingerMakesHimJump) {
  TempDir dir;
  dir.write("input.txt", kScript);
  const auto dump = dir.path() / "dump.jsonl";
  const RunResult r = runTarvok({"--headless", "--scene", "TestStreet", "--frames", "320", "--input",
                                 (dir.path() / "input.txt").string(), "--dump", dump.string(), "--dump-every", "1",
                                 "--dump-objects", "Hero,TouchControls", "--data-dir", (dir.path() / "data").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<Json> frames;
  std::ifstream in(dump);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) frames.push_back(Json::parse(line));
  ASSERT_EQ(frames.size(), 320u);
  auto at = [&](int frame) -> const Json& { return frames[static_cast<std::size_t>(frame - 1)]; };
  auto heroX = [&](int frame) { return object(at(frame), "Hero")["position"][0].get<float>(); };
  auto heroY = [&](int frame) { return object(at(frame), "Hero")["position"][1].get<float>(); };
  auto touch = [&](int frame) { return at(frame)["systems"]["input"]["touch"]; };

  EXPECT_FALSE(object(at(209), "Hero")["components"]["PlayerController"]["paused"].get<bool>())
      << "the taps on the back button closed the opening dialogue";
  EXPECT_EQ(touch(209)["axes"]["TouchHorizontal"], 0.0);
  EXPECT_EQ(touch(212)["axes"]["TouchHorizontal"], 1.0);
  EXPECT_EQ(at(212)["systems"]["ui"]["pointersDown"], Json::array({1}));
  EXPECT_EQ(at(260)["systems"]["ui"]["pointersDown"], Json::array({1, 2}));
  EXPECT_TRUE(touch(260)["buttons"]["TouchCancel"]["pressed"].get<bool>());
  EXPECT_TRUE(object(at(260), "Hero")["components"]["PlayerController"]["jumping"].get<bool>())
      << "the jump starts in the frame of the touch";
  EXPECT_GT(heroX(299) - heroX(210), 4.0f) << "3.5 units a second for 1.5 s";
  float top = -10;
  for (int f = 260; f <= 300; ++f) top = std::max(top, heroY(f));
  EXPECT_GT(top, heroY(259) + 1.0f);
  EXPECT_EQ(touch(300)["axes"]["TouchHorizontal"], 0.0);
  EXPECT_NEAR(heroX(320), heroX(305), 0.05f) << "stopped once the thumb let go";
  EXPECT_TRUE(object(at(320), "TouchControls")["components"]["TouchControlsVisibility"]["shown"].get<bool>());
}

TEST(FingerScript, ABrokenFingerLineStopsTheRunWithItsPlace) {
  TempDir dir;
  struct Case {
    const char* line;
    const char* says;
  } cases[] = {
      {"5 finger down 200 540", "expected finger down|move|up ID X Y"},
      {"5 finger down -1 200 540", "expected a finger number from 0 to 99"},
      {"5 finger down 100 200 540", "expected a finger number from 0 to 99"},
      {"5 finger press 0 200 540", "expected down, move or up"},
      {"5 finger up 0 200 x", "expected pixel coordinates X Y"},
  };
  for (const Case& c : cases) {
    const auto file = dir.write("input.txt", std::string("1 finger down 0 10 10\n") + c.line + "\n");
    const RunResult r = runTarvok({"--headless", "--scene", "TestStreet", "--frames", "3", "--input", file.string(),
                                   "--data-dir", (dir.path() / "data").string()});
    EXPECT_EQ(r.exitCode, 2) << c.line;
    EXPECT_NE(r.err.find(file.string() + ":2: " + c.says), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace tarvok::testing
