// Each city level in the real window under a virtual X server, at three moments of one run: its
// start, its first arena and its boss fight. The autopilot's run is recorded headless, replayed once
// in the window with a screenshot of each chosen frame (the frames between are not drawn), and each
// picture shows the hero, an enemy (none at the start) and the HUD's portrait where the headless
// dump of that frame puts them. The camera shows 128 picture pixels per unit (2 per art pixel).

#include <gtest/gtest.h>

#include <array>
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

constexpr float kPixelsPerUnit = 128;
constexpr const char* kFrameTime = "0.0166666675";

const Json* object(const Json& dump, const std::string& path) {
  for (const Json& o : dump["objects"])
    if (o["path"] == path) return &o;
  return nullptr;
}

struct Atlas {
  Json sprites;
  RgbaImage image;
  bool load(const std::string& name) {
    std::ifstream in(fs::path(TARVOK_GENERATED_CONTENT) / "art" / (name + ".json"));
    sprites = Json::parse(in)["sprites"];
    return image.load(fs::path(TARVOK_GENERATED_CONTENT) / "art" / (name + ".png"));
  }
};

// The share of a sprite's opaque pixels that the shot shows with its pivot at (px, py), top-left
// origin, drawn at `scale` picture pixels per art pixel.
// A renderer's colour tints its sprite (a hit flashes it red): the expected pixel is the atlas's times
// `tint`.
double match(const RgbaImage& shot, const Atlas& atlas, const Json& sprite, bool flip, float px, float py, float scale,
             const std::array<float, 3>& tint = {1, 1, 1}) {
  int opaque = 0, same = 0;
  forEachDrawnPixel(shot, atlas.image, sprite, flip, px, py, scale, [&](const std::uint8_t* s, const std::uint8_t* p) {
    ++opaque;
    bool close = true;
    for (int c = 0; c < 3; ++c) close = close && std::abs(p[c] - int(std::lround(s[c] * tint[std::size_t(c)]))) <= 10;
    if (close) ++same;
  });
  return opaque > 20 ? double(same) / opaque : 0;
}

// The best match near the place (the window draws what moves up to one physics step behind the
// dump's stepped pose: a few pixels), and the match a unit to the side.
struct Found {
  double best = 0, beside = 0;
};
Found look(const RgbaImage& shot, const Atlas& atlas, const Json& sprite, bool flip, float px, float py,
           const std::array<float, 3>& tint) {
  Found f;
  for (int dx = -14; dx <= 14; dx += 2)
    for (int dy = -4; dy <= 4; dy += 2)
      f.best =
          std::max(f.best, match(shot, atlas, sprite, flip, px + float(dx), py + float(dy), kPixelsPerUnit / 64, tint));
  f.beside = match(shot, atlas, sprite, flip, px + kPixelsPerUnit, py, kPixelsPerUnit / 64, tint);
  return f;
}

struct Figure {
  const Json* object = nullptr;  // the object holding the sprite renderer
  std::string atlas, sprite;
  bool flip = false;
  std::array<float, 3> tint{1, 1, 1};
};
Figure figure(const Json& o) {
  Figure f;
  const Json& r = o["components"]["SpriteRenderer"];
  const std::string name = r["sprite"];
  f.object = &o;
  f.atlas = name.substr(0, name.find('/'));
  f.sprite = name.substr(name.find('/') + 1);
  f.flip = r["flipX"].get<bool>();
  for (std::size_t c = 0; c < 3; ++c) f.tint[c] = r["color"][c].get<float>();
  return f;
}

// A living enemy on screen: a walker's sprite child, or a drone.
const Json* enemyInView(const Json& dump, float cameraX) {
  for (const Json& o : dump["objects"]) {
    if (o.contains("components") && o["components"].contains("Lakitu") && o["activeInHierarchy"].get<bool>() &&
        !o["components"]["Lakitu"]["die"].get<bool>() && std::fabs(o["position"][0].get<float>() - cameraX) < 4.8f)
      return &o;
    const std::string path = o["path"];
    if (path.size() < 7 || path.compare(path.size() - 7, 7, "/Sprite") != 0 || !o["activeInHierarchy"].get<bool>())
      continue;
    const Json* body = object(dump, path.substr(0, path.size() - 7));
    if (!body || !body->contains("components") || !(*body)["components"].contains("Enemy1Controller")) continue;
    if ((*body)["components"]["Enemy1Controller"]["die"].get<bool>()) continue;
    const float x = o["position"][0].get<float>();
    if (std::fabs(x - cameraX) < 4.8f) return &o;
  }
  return nullptr;
}

// The boss, fighting and in the picture.
const Json* bossInView(const Json& dump) {
  for (const Json& o : dump["objects"]) {
    if (!o.contains("components") || !o["components"].contains("Boss")) continue;
    const Json& c = o["components"];
    if (c["Boss"]["active"].get<bool>() && !c["Boss"]["die"].get<bool>() && c["SpriteRenderer"]["visible"].get<bool>())
      return &o;
  }
  return nullptr;
}

class LevelPictures : public WindowTest<141, ::testing::TestWithParam<const char*>> {
 protected:
};

TEST_P(LevelPictures, TheHeroAnEnemyAndTheHudAreDrawnWhereTheDumpPutsThem) {
  const std::string level = GetParam();
  // The bot's whole run, recorded, with a dump every half second.
  const fs::path record = dir_.path() / "run.txt", dumps = dir_.path() / "run.jsonl";
  const RunResult bot = runTarvok({"--headless", "--autopilot", "--scene", level, "--frames", "8500", "--frame-time",
                                   kFrameTime, "--record", record.string(), "--dump", dumps.string(), "--dump-every",
                                   "30", "--data-dir", (dir_.path() / "data").string()});
  ASSERT_EQ(bot.exitCode, 0) << bot.err;

  // The moments: standing in the street after the drop, the first arena holding the camera with an
  // enemy close, and the boss's fight with the HUD back in its place.
  std::vector<Json> frames;
  {
    std::ifstream in(dumps);
    std::string line;
    while (std::getline(in, line))
      if (!line.empty()) frames.push_back(Json::parse(line));
  }
  const auto portraitAt = [&](std::size_t i) {
    return (*object(frames[i], "LevelFrame/GameplayCanvas/Left/Portrait"))["position"];
  };
  int start = -1, arena = -1, boss = -1;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Json& hero = *object(frames[i], "Hero");
    const Json& pc = hero["components"]["PlayerController"];
    const bool landed = hero["components"]["BoxCollider"]["enabled"].get<bool>();
    const Json& camera = *object(frames[i], "Main Camera");
    const float camX = camera["position"][0].get<float>();
    // Drawn as his sprite: not flashing from a hit.
    const bool hit = pc["damaged"].get<bool>() || (pc["immune"].get<bool>() && !pc["paused"].get<bool>());
    if (start < 0 && landed && pc["floor"].get<bool>()) start = int(i) + 4;
    if (start < 0 || int(i) <= start || hit) continue;
    if (arena < 0 && camera["components"]["CameraController"]["blockedCamera"].get<bool>() &&
        enemyInView(frames[i], camX))
      arena = int(i);
    if (arena >= 0 && boss < 0 && bossInView(frames[i]) && portraitAt(i) == portraitAt(std::size_t(start)))
      boss = int(i);
  }
  ASSERT_GE(start, 0);
  ASSERT_LT(start, int(frames.size()));
  ASSERT_GE(arena, 0) << "an arena held the camera with an enemy in view";
  ASSERT_GE(boss, 0) << "the boss fought in the picture";

  // One run in the window takes the three pictures.
  const std::vector<int> moments{start, arena, boss};
  std::string shotFrames;
  for (const int m : moments)
    shotFrames += (shotFrames.empty() ? "" : ",") + std::to_string(frames[std::size_t(m)]["frame"].get<int>());
  const RunResult window = runTarvok({"--scene", level, "--frame-time", kFrameTime, "--input", record.string(),
                                      "--screenshot", (dir_.path() / "shot{frame}.png").string(), "--screenshot-frame",
                                      shotFrames, "--data-dir", (dir_.path() / "window").string()},
                                     windowEnv({"TARVOK_FRAME_CAP=0"}));
  ASSERT_EQ(window.exitCode, 0) << window.err;

  Atlas hud;
  ASSERT_TRUE(hud.load("hud"));
  for (const int moment : moments) {
    const Json& dump = frames[std::size_t(moment)];
    const int frame = dump["frame"].get<int>();
    SCOPED_TRACE(level + " at frame " + std::to_string(frame));
    const fs::path shotFile = dir_.path() / ("shot" + std::to_string(frame) + ".png");
    RgbaImage shot;
    ASSERT_TRUE(shot.load(shotFile));
    const Json& camera = *object(dump, "Main Camera");
    const auto onScreen = [&](const Json& o, float& px, float& py) {
      px = 640 + kPixelsPerUnit * (o["position"][0].get<float>() - camera["position"][0].get<float>());
      py = 360 - kPixelsPerUnit * (o["position"][1].get<float>() - camera["position"][1].get<float>());
    };

    // The hero; inside a shield's bubble (translucent, over all of him) he is not compared, only
    // found there with his bubble.
    const bool shielded = (*object(dump, "Hero"))["components"]["PlayerController"]["haveShield"].get<bool>();
    std::vector<const Json*> figures;
    if (shielded)
      EXPECT_TRUE((*object(dump, "Hero/Shield"))["activeInHierarchy"].get<bool>());
    else
      figures.push_back(object(dump, "Hero"));
    if (moment == arena) figures.push_back(enemyInView(dump, camera["position"][0].get<float>()));
    if (moment == boss) figures.push_back(bossInView(dump));
    for (const Json* o : figures) {
      ASSERT_TRUE(o);
      const Figure f = figure(*o);
      Atlas atlas;
      ASSERT_TRUE(atlas.load(f.atlas));
      float px = 0, py = 0;
      onScreen(*o, px, py);
      const Found found = look(shot, atlas, atlas.sprites[f.sprite], f.flip, px, py, f.tint);
      EXPECT_GT(found.best, 0.8) << (*o)["path"] << " " << f.sprite << " at (" << px << ", " << py << ")";
      EXPECT_LT(found.beside, 0.4) << "the check tells " << (*o)["path"] << " from what stands behind";
    }

    // The HUD's portrait fills its box from the top left corner of the picture (canvas pixels,
    // bottom-left origin in the dump; the sprite keeps its aspect, centred in the box).
    const Json& portrait = *object(dump, "LevelFrame/GameplayCanvas/Left/Portrait");
    const std::string name = portrait["components"]["Image"]["sprite"];
    const Json& sprite = hud.sprites[name.substr(name.find('/') + 1)];
    const float box = portrait["components"]["RectTransform"]["sizeDelta"][0].get<float>();
    const float scale = box / std::max(sprite["rect"][2].get<float>(), sprite["rect"][3].get<float>());
    const float left = portrait["position"][0].get<float>(), top = 720 - portrait["position"][1].get<float>();
    const float px = left + box / 2 + (sprite["pivot"][0].get<float>() - 0.5f) * sprite["rect"][2].get<float>() * scale;
    const float py = top + box / 2 + (0.5f - sprite["pivot"][1].get<float>()) * sprite["rect"][3].get<float>() * scale;
    EXPECT_GT(match(shot, hud, sprite, false, px, py, scale), 0.8) << "the portrait " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(CityLevels, LevelPictures, ::testing::Values("Level1", "Level2", "Level3"));

}  // namespace
}  // namespace tarvok::testing
