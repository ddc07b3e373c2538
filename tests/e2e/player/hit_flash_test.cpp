// A hit in the real window: an enemy-side blow springs up on the hero at second 1, and the
// picture a few frames later shows his own pixels flashed red (his colour multiplied by red on
// its way back to white), where a picture just before the hit shows them as the atlas draws them.
// A headless run of the same scene with the same frame time says when the hit lands, which
// sprite he shows and where he stands.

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

constexpr float kPixelsPerUnit = 128;  // the camera shows 2 picture pixels per art pixel
const std::string kFrameTime = "0.0166666675";

const Json& object(const Json& dump, const std::string& path) {
  for (const Json& o : dump["objects"])
    if (o["path"] == path) return o;
  throw std::runtime_error("no object " + path);
}

struct Tally {
  int pixels = 0;   // opaque sprite pixels on screen with colour to tell (green or blue in the art)
  int asDrawn = 0;  // the screenshot shows the art's own colour
  int flashed = 0;  // red kept, green and blue cut to well under half
};

class HitFlash : public WindowTest<150> {
 protected:
  static fs::path scene() { return fs::path(TARVOK_TEST_FIXTURES) / "fight" / "hit_flash.json"; }

  // The hero's sprite in the screenshot, pixel by pixel against the atlas.
  static Tally compare(const RgbaImage& shot, const RgbaImage& atlas, const Json& sprite, bool flip, float px,
                       float py) {
    Tally t;
    forEachDrawnPixel(shot, atlas, sprite, flip, px, py, kPixelsPerUnit / 64,
                      [&](const std::uint8_t* s, const std::uint8_t* p) {
                        if (std::max(s[1], s[2]) < 70) return;
                        ++t.pixels;
                        if (std::abs(p[0] - s[0]) <= 10 && std::abs(p[1] - s[1]) <= 10 && std::abs(p[2] - s[2]) <= 10)
                          ++t.asDrawn;
                        if (std::abs(p[0] - s[0]) <= 12 && p[1] <= s[1] * 0.45 + 6 && p[2] <= s[2] * 0.45 + 6)
                          ++t.flashed;
                      });
    return t;
  }

  // The screenshot of a frame and the hero's sprite in it.
  Tally pictureAt(int frame, const std::vector<Json>& dumps) {
    const auto shotFile = dir_.path() / ("shot" + std::to_string(frame) + ".png");
    const RunResult window = runTarvok({"--scene-file", scene().string(), "--frame-time", kFrameTime, "--screenshot",
                                        shotFile.string(), "--screenshot-frame", std::to_string(frame), "--data-dir",
                                        (dir_.path() / ("data" + std::to_string(frame))).string()},
                                       windowEnv());
    EXPECT_EQ(window.exitCode, 0) << window.err;
    const Json& dump = dumps[std::size_t(frame - 1)];
    const Json& hero = object(dump, "Hero");
    const Json& camera = object(dump, "Main Camera");
    const std::string spriteName = hero["components"]["SpriteRenderer"]["sprite"];
    EXPECT_EQ(spriteName.rfind("hero/", 0), 0u) << spriteName;
    std::ifstream atlasFile(fs::path(TARVOK_GENERATED_CONTENT) / "art" / "hero.json");
    const Json atlasJson = Json::parse(atlasFile);
    RgbaImage atlas, shot;
    EXPECT_TRUE(atlas.load(fs::path(TARVOK_GENERATED_CONTENT) / "art" / "hero.png"));
    if (!shot.load(shotFile)) {
      ADD_FAILURE() << "no screenshot: " << window.err;
      return {};
    }
    const float px = 640 + kPixelsPerUnit * (hero["position"][0].get<float>() - camera["position"][0].get<float>());
    const float py = 360 - kPixelsPerUnit * (hero["position"][1].get<float>() - camera["position"][1].get<float>());
    // The window draws moving bodies between their last two physics poses, so the hero knocked
    // back may stand up to a step of his flight from where the dump (the stepped pose) puts him:
    // the best match a few pixels around it counts.
    Tally best;
    for (int dy = -8; dy <= 8; dy += 2) {
      for (int dx = -24; dx <= 24; dx += 2) {
        const Tally t =
            compare(shot, atlas, atlasJson["sprites"][spriteName.substr(5)],
                    hero["components"]["SpriteRenderer"]["flipX"].get<bool>(), px + float(dx), py + float(dy));
        if (t.asDrawn + t.flashed > best.asDrawn + best.flashed) best = t;
      }
    }
    return best;
  }
};

TEST_F(HitFlash, TheHitFlashesTheHerosOwnPixelsRed) {
  const auto dumpFile = dir_.path() / "dump.jsonl";
  const RunResult headless =
      runTarvok({"--headless", "--scene-file", scene().string(), "--frames", "90", "--frame-time", kFrameTime, "--dump",
                 dumpFile.string(), "--dump-every", "1", "--data-dir", (dir_.path() / "data").string()});
  ASSERT_EQ(headless.exitCode, 0) << headless.err;
  std::vector<Json> dumps;
  std::ifstream in(dumpFile);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) dumps.push_back(Json::parse(line));
  ASSERT_EQ(dumps.size(), 90u);
  int hit = -1;
  for (const Json& d : dumps) {
    if (d["assets"]["assets/lives"]["value"] == 2) {
      hit = d["frame"];
      break;
    }
  }
  ASSERT_GT(hit, 50) << "the blow springs up at second 1";

  const Tally before = pictureAt(hit - 3, dumps);
  ASSERT_GT(before.pixels, 100);
  EXPECT_GT(before.asDrawn, before.pixels * 9 / 10) << "his own colours before the hit";
  EXPECT_LT(before.flashed, before.pixels / 10);

  const Tally after = pictureAt(hit + 2, dumps);
  ASSERT_GT(after.pixels, 100);
  EXPECT_GT(after.flashed, after.pixels * 9 / 10) << "red over his own pixels";
  EXPECT_LT(after.asDrawn, after.pixels / 10);
}

}  // namespace
}  // namespace tarvok::testing
