// The TestProps scene in the real window: the props standing at the start of the street are drawn
// where a headless dump of the same frame puts them, pixel for pixel of their atlas sprites.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/support/rgba_image.h"
#include "tests/support/run_tarvok.h"
#include "tests/support/sprite_pixels.h"
#include "tests/support/test_runtime.h"
#include "tests/support/window_test.h"

namespace tarvok::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr float kPixelsPerUnit = 128;  // the camera shows 2 picture pixels per art pixel
constexpr int kFrame = 90;
const std::string kFrameTime = "0.0166666675";

const Json& object(const Json& dump, const std::string& path) {
  for (const Json& o : dump["objects"])
    if (o["path"] == path) return o;
  throw std::runtime_error("no object " + path);
}

// Opaque pixels of the sprite, and how many of them the screenshot shows in the atlas's colour
// when the sprite's pivot sits at (px, py) in picture pixels from the top left.
std::pair<int, int> match(const RgbaImage& shot, const RgbaImage& atlas, const Json& sprite, float px, float py) {
  int pixels = 0, same = 0;
  forEachDrawnPixel(shot, atlas, sprite, false, px, py, kPixelsPerUnit / 64,
                    [&](const std::uint8_t* s, const std::uint8_t* p) {
                      ++pixels;
                      same += std::abs(p[0] - s[0]) <= 12 && std::abs(p[1] - s[1]) <= 12 && std::abs(p[2] - s[2]) <= 12;
                    });
  return {pixels, same};
}

TEST(PropsPicture, ThePropsAreDrawnWhereTheDumpPutsThem) {
  VirtualDisplay display(160);
  std::string error;
  ASSERT_TRUE(display.start(error)) << error;
  TempDir dir;
  const auto dumpFile = dir.path() / "dump.json";
  const RunResult headless =
      runTarvok({"--headless", "--scene", "TestProps", "--frames", std::to_string(kFrame), "--frame-time", kFrameTime,
                 "--dump", dumpFile.string(), "--data-dir", (dir.path() / "data").string()});
  ASSERT_EQ(headless.exitCode, 0) << headless.err;
  const auto shotFile = dir.path() / "shot.png";
  const RunResult window =
      runTarvok({"--scene", "TestProps", "--frame-time", kFrameTime, "--screenshot", shotFile.string(),
                 "--screenshot-frame", std::to_string(kFrame), "--data-dir", (dir.path() / "data-window").string()},
                windowEnv(display));
  ASSERT_EQ(window.exitCode, 0) << window.err;

  std::ifstream dumpIn(dumpFile);
  const Json dump = Json::parse(dumpIn);
  std::ifstream atlasIn(fs::path(TARVOK_GENERATED_CONTENT) / "art" / "props.json");
  const Json atlasJson = Json::parse(atlasIn);
  RgbaImage atlas, shot;
  ASSERT_TRUE(atlas.load(fs::path(TARVOK_GENERATED_CONTENT) / "art" / "props.png"));
  ASSERT_TRUE(shot.load(shotFile));
  const Json& camera = object(dump, "Main Camera");
  for (const char* path : {"Props/FarolaA/Light", "Props/BoxHeart", "Props/BoxShield", "Props/Papers"}) {
    SCOPED_TRACE(path);
    const Json& o = object(dump, path);
    const std::string sprite = o["components"]["SpriteRenderer"]["sprite"];
    ASSERT_EQ(sprite.rfind("props/", 0), 0u);
    const float px = 640 + kPixelsPerUnit * (o["position"][0].get<float>() - camera["position"][0].get<float>());
    const float py = 360 - kPixelsPerUnit * (o["position"][1].get<float>() - camera["position"][1].get<float>());
    const auto [pixels, same] = match(shot, atlas, atlasJson["sprites"][sprite.substr(6)], px, py);
    ASSERT_GT(pixels, 200);
    EXPECT_GT(same, pixels * 8 / 10) << same << " of " << pixels << " pixels as the atlas draws them";
    // A unit to the side, the sprite's pixels are not there.
    const auto [pixels2, same2] = match(shot, atlas, atlasJson["sprites"][sprite.substr(6)], px + kPixelsPerUnit, py);
    EXPECT_LT(same2, pixels2 / 2);
  }
}

}  // namespace
}  // namespace tarvok::testing
