// The test street in the real window under a virtual X server: a screenshot of frame 200 and a
// headless dump of the same frame (both on a fixed frame time) must agree on where the hero
// stands: his sprite's own pixels are found on screen where the dump puts him, and not a unit
// beside it. The camera shows 128 picture pixels per unit (2 per art pixel).

#include <SDL_image.h>
#include <gtest/gtest.h>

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

const Json& object(const Json& dump, const std::string& path) {
  for (const Json& o : dump["objects"])
    if (o["path"] == path) return o;
  throw std::runtime_error("no object " + path);
}

constexpr int kFrame = 260;  // standing after the opening dialogue and the drop
constexpr float kPixelsPerUnit = 128;

class StreetPicture : public WindowTest<140> {
 protected:
  // The share of the sprite's opaque pixels that the screenshot shows when the sprite's pivot
  // sits at picture point (px, py), top-left origin.
  static double match(const RgbaImage& shot, const RgbaImage& atlas, const Json& sprite, bool flip, float px,
                      float py) {
    int opaque = 0, same = 0;
    forEachDrawnPixel(shot, atlas, sprite, flip, px, py, kPixelsPerUnit / 64,
                      [&](const std::uint8_t* s, const std::uint8_t* p) {
                        ++opaque;
                        if (std::abs(p[0] - s[0]) <= 8 && std::abs(p[1] - s[1]) <= 8 && std::abs(p[2] - s[2]) <= 8)
                          ++same;
                      });
    return opaque ? double(same) / opaque : 0;
  }
};

TEST_F(StreetPicture, TheHeroIsDrawnWhereTheDumpSaysHeStands) {
  const std::string frameTime = "0.0166666675";
  const std::string script = dir_.write("opening.txt", kSkipOpening).string();
  const auto dumpFile = dir_.path() / "dump.json";
  const RunResult headless =
      runTarvok({"--headless", "--scene", "TestStreet", "--frames", std::to_string(kFrame), "--frame-time", frameTime,
                 "--input", script, "--dump", dumpFile.string(), "--data-dir", (dir_.path() / "data1").string()});
  ASSERT_EQ(headless.exitCode, 0) << headless.err;

  std::ifstream in(dumpFile);
  const Json dump = Json::parse(in);
  const Json& hero = object(dump, "Hero");
  const Json& camera = object(dump, "Main Camera");
  const std::string spriteName = hero["components"]["SpriteRenderer"]["sprite"];
  const bool flip = hero["components"]["SpriteRenderer"]["flipX"];
  ASSERT_EQ(spriteName.rfind("hero/", 0), 0u) << spriteName;

  std::ifstream atlasFile(fs::path(TARVOK_GENERATED_CONTENT) / "art" / "hero.json");
  const Json atlasJson = Json::parse(atlasFile);
  const Json& sprite = atlasJson["sprites"][spriteName.substr(5)];
  RgbaImage atlas;
  ASSERT_TRUE(atlas.load(fs::path(TARVOK_GENERATED_CONTENT) / "art" / "hero.png"));
  const float px = 640 + kPixelsPerUnit * (hero["position"][0].get<float>() - camera["position"][0].get<float>());
  const float py = 360 - kPixelsPerUnit * (hero["position"][1].get<float>() - camera["position"][1].get<float>());

  // The same frame on each context: the hero where the dump says, and the same picture on both.
  RgbaImage shots[2];
  for (int c = 0; c < 2; ++c) {
    const std::string gl = kGlContexts[c];
    SCOPED_TRACE(gl);
    const auto shotFile = dir_.path() / (gl + ".png");
    const RunResult window = runTarvok(
        {"--scene", "TestStreet", "--frame-time", frameTime, "--input", script, "--screenshot", shotFile.string(),
         "--screenshot-frame", std::to_string(kFrame), "--data-dir", (dir_.path() / ("data-" + gl)).string()},
        windowEnv({"TARVOK_GL=" + gl}));
    ASSERT_EQ(window.exitCode, 0) << window.err;
    RgbaImage& shot = shots[c];
    ASSERT_TRUE(shot.load(shotFile)) << window.err;
    ASSERT_EQ(shot.width(), 1280);
    ASSERT_EQ(shot.height(), 720);
    const double here = match(shot, atlas, sprite, flip, px, py);
    const double beside = match(shot, atlas, sprite, flip, px + kPixelsPerUnit, py);
    EXPECT_GT(here, 0.9) << spriteName << " at picture (" << px << ", " << py << ")";
    EXPECT_LT(beside, 0.3) << "the check tells the hero from the street behind him";
  }
  EXPECT_TRUE(samePicture(shots[0], shots[1], 2)) << "core against ES";
}

}  // namespace
}  // namespace tarvok::testing
