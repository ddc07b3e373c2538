// The test street in the real window under a virtual X server, played with fingers: the script's
// finger lines are pushed through SDL's event queue as the finger events of a touch screen, one
// pointer per finger, and must run and jump the hero exactly as the same script does headless.
// The screenshot shows the knob where the thumb holds it.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/support/rgba_image.h"
#include "tests/support/run_tarvok.h"
#include "tests/support/test_runtime.h"
#include "tests/support/window_test.h"

namespace tarvok::testing {
namespace {

using Json = nlohmann::json;

// Two taps on jump (back) close the opening dialogue and its popup; a thumb on the joystick pushed
// fully right at frame 210, a tap on jump at 260.
constexpr const char* kScript = R"(50 finger down 1 1140 500
51 finger up 1 1140 500
80 finger down 1 1140 500
81 finger up 1 1140 500
210 finger down 0 200 540
212 finger move 0 276 540
260 finger down 1 1140 500
263 finger up 1 1140 500
)";
constexpr int kFrames = 290;

std::vector<Json> readDump(const std::filesystem::path& file) {
  std::vector<Json> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(Json::parse(line));
  return out;
}

const Json& object(const Json& frame, const std::string& path) {
  for (const Json& o : frame["objects"])
    if (o["path"] == path) return o;
  throw std::runtime_error("no object " + path);
}

class FingersInTheWindow : public WindowTest<190> {
 protected:
};

TEST_F(FingersInTheWindow, TheHeroRunsAndJumpsAsTheSameFingersMakeHimHeadless) {
  const auto script = dir_.write("input.txt", kScript);
  const std::string frameTime = "0.0166666675";
  const auto windowDump = dir_.path() / "window.jsonl", headlessDump = dir_.path() / "headless.jsonl";
  const auto shot = dir_.path() / "shot.png";
  const RunResult window =
      runTarvok({"--scene", "TestStreet", "--frame-time", frameTime, "--input", script.string(), "--dump",
                 windowDump.string(), "--dump-every", "1", "--dump-objects", "Hero", "--screenshot", shot.string(),
                 "--screenshot-frame", std::to_string(kFrames), "--data-dir", (dir_.path() / "data1").string()},
                windowEnv());
  ASSERT_EQ(window.exitCode, 0) << window.err;
  const RunResult headless =
      runTarvok({"--headless", "--scene", "TestStreet", "--frames", std::to_string(kFrames), "--frame-time", frameTime,
                 "--input", script.string(), "--dump", headlessDump.string(), "--dump-every", "1", "--dump-objects",
                 "Hero", "--data-dir", (dir_.path() / "data2").string()});
  ASSERT_EQ(headless.exitCode, 0) << headless.err;

  const std::vector<Json> w = readDump(windowDump), h = readDump(headlessDump);
  ASSERT_EQ(w.size(), std::size_t(kFrames));
  ASSERT_EQ(h.size(), std::size_t(kFrames));
  auto hero = [](const Json& frame) { return object(frame, "Hero")["position"]; };
  // The fingers arrived through SDL: two pointers while both are down.
  EXPECT_EQ(w[260 - 1]["systems"]["ui"]["pointersDown"], Json::array({1, 2}));
  EXPECT_FALSE(object(w[259 - 1], "Hero")["components"]["PlayerController"]["jumping"].get<bool>());
  EXPECT_TRUE(object(w[260 - 1], "Hero")["components"]["PlayerController"]["jumping"].get<bool>())
      << "the jump starts in the frame SDL delivers the finger";
  EXPECT_TRUE(w[kFrames - 1]["systems"]["input"]["touchScreen"].get<bool>());
  EXPECT_EQ(w[kFrames - 1]["systems"]["input"]["touch"]["axes"]["TouchHorizontal"], 1.0);
  float top = -10;
  for (int f = 0; f < kFrames; ++f) {
    ASSERT_NEAR(hero(w[f])[0].get<float>(), hero(h[f])[0].get<float>(), 1e-4f) << "frame " << f + 1;
    ASSERT_NEAR(hero(w[f])[1].get<float>(), hero(h[f])[1].get<float>(), 1e-4f) << "frame " << f + 1;
    if (f >= 259) top = std::max(top, hero(w[f])[1].get<float>());
  }
  EXPECT_GT(hero(w[kFrames - 1])[0].get<float>() - hero(w[210 - 1])[0].get<float>(), 4.0f) << "he ran right";
  EXPECT_GT(top, hero(w[259 - 1])[1].get<float>() + 1.0f) << "he jumped";

  // The knob is drawn where the thumb holds it (76 pixels right of the ring's middle, fully
  // opaque), and the middle of the ring shows the street through its dark glass.
  RgbaImage picture;
  ASSERT_TRUE(picture.load(shot));
  auto brightness = [&](int x, int y) {
    const std::uint8_t* p = picture.at(x, y);
    return (p[0] + p[1] + p[2]) / 3;
  };
  EXPECT_GT(brightness(276 + 12, 540 + 12), 200);
  EXPECT_LT(brightness(200, 540), 150);
}

}  // namespace
}  // namespace tarvok::testing
