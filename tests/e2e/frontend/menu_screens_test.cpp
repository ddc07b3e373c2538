// The Menu scene in the real window under a virtual X server, in three scripts (Latin, Cyrillic,
// CJK): the main screen after the title intro, the world map and the settings screen. Every label
// on the screen must be drawn from real glyphs (none missing) and leave ink where it stands.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/store/store.h"
#include "tests/support/rgba_image.h"
#include "tests/support/test_runtime.h"
#include "tests/support/window_test.h"

namespace tarvok::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct Shot {
  const char* name;
  const char* script;  // input script
  int frame;
  const char* expectLabel;  // a label that must be on this screen
};
const Shot kShots[] = {
    {"title", "", 200, "Canvas/MainScreen/Play/Text"},
    {"map", "200 key return down\n201 key return up\n", 400, "Canvas/WorldMapScreen/LevelPlate/LevelText"},
    {"settings", "200 key down down\n201 key down up\n210 key return down\n211 key return up\n", 250,
     "Canvas/SettingsScreen/Heading"},
};
struct Language {
  const char* name;
  int index;
  const char* playWord;  // "Play" in that language
};
void PrintTo(const Language& l, std::ostream* os) { *os << l.name; }
const Language kLanguages[] = {{"Spanish", 1, "Jugar"}, {"Russian", 7, "Играть"}, {"Japanese", 8, "プレイ"}};

class MenuScreens : public WindowTest<230, ::testing::TestWithParam<Language>> {};

const Json* findObject(const Json& dump, const std::string& path) {
  for (const Json& o : dump["objects"])
    if (o["path"] == path) return &o;
  return nullptr;
}

// The label's rectangle in picture pixels (origin bottom left): its own size, or its parent's
// when it stretches over it.
bool labelRect(const Json& dump, const Json& o, float& x0, float& y0, float& x1, float& y1) {
  const Json& r = o["components"]["RectTransform"];
  float w = r["sizeDelta"][0], h = r["sizeDelta"][1];
  if (r["anchorMin"][0] == 0 && r["anchorMax"][0] == 1) {
    const std::string path = o["path"];
    const Json* parent = findObject(dump, path.substr(0, path.rfind('/')));
    if (!parent) return false;
    w += parent->at("components")["RectTransform"]["sizeDelta"][0].get<float>();
    h += parent->at("components")["RectTransform"]["sizeDelta"][1].get<float>();
  }
  const float px = r["pivot"][0], py = r["pivot"][1];
  const float cx = o["position"][0], cy = o["position"][1];
  x0 = cx - w * px;
  x1 = cx + w * (1 - px);
  y0 = cy - h * py;
  y1 = cy + h * (1 - py);
  return true;
}

TEST_P(MenuScreens, EveryLabelHasInkAndNoMissingGlyph) {
  const Language& lang = GetParam();
  TempDir dir;
  {
    fs::create_directories(dir.path() / "data");
    auto store = engine::openSettingsStore(dir.path() / "data" / "settings.db");
    store->setInt("language", lang.index);
  }
  for (const Shot& shot : kShots) {
    SCOPED_TRACE(std::string(lang.name) + " " + shot.name);
    const auto script = dir.write(std::string(shot.name) + ".txt", std::string("# ") + shot.name + "\n" + shot.script);
    const auto png = dir.path() / (std::string(shot.name) + ".png");
    const auto dump = dir.path() / (std::string(shot.name) + ".json");
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string command =
        "env ASAN_OPTIONS='" + std::string(asan ? asan : "") + ":detect_leaks=0' DISPLAY=" + display_->display() +
        " LIBGL_ALWAYS_SOFTWARE=1 XDG_STATE_HOME='" + dir.path().string() + "/state' '" + TARVOK_EXECUTABLE +
        "' --scene Menu --data-dir '" + dir.path().string() + "/data' --input '" + script.string() +
        "' --frame-time 0.0166667 --screenshot '" + png.string() + "' --screenshot-frame " +
        std::to_string(shot.frame) + " --dump '" + dump.string() + "' 2>'" + dir.path().string() + "/stderr.txt'";
    const int rc = std::system(command.c_str());
    std::ifstream err(dir.path() / "stderr.txt");
    const std::string errText((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    ASSERT_EQ(rc, 0) << errText;
    if (const char* keep = std::getenv("TARVOK_KEEP_SHOT"))
      fs::copy_file(png, std::string(keep) + "_" + lang.name + "_" + shot.name + ".png",
                    fs::copy_options::overwrite_existing);

    std::ifstream in(dump);
    const Json state = Json::parse(in);
    RgbaImage pic;
    ASSERT_TRUE(pic.load(png)) << errText;
    ASSERT_EQ(pic.width(), 1280);
    ASSERT_EQ(pic.height(), 720);
    ASSERT_NE(findObject(state, shot.expectLabel), nullptr);
    int labels = 0;
    for (const Json& o : state["objects"]) {
      if (!o["activeInHierarchy"].get<bool>() || !o["components"].contains("Label")) continue;
      const Json& l = o["components"]["Label"];
      const std::string text = l["text"];
      if (text.empty()) continue;
      const std::string path = o["path"];
      ++labels;
      EXPECT_EQ(l["missingGlyphs"], 0) << path << ": " << text;
      float x0, y0, x1, y1;
      ASSERT_TRUE(labelRect(state, o, x0, y0, x1, y1)) << path;
      // Light text on the dark panels and buttons: count bright pixels inside the rect, clear of
      // the frames around it.
      int ink = 0;
      for (int y = std::max(0, int(720 - y1) + 10); y < std::min(720, int(720 - y0) - 10); ++y) {
        for (int x = std::max(0, int(x0) + 28); x < std::min(1280, int(x1) - 28); ++x) {
          const std::uint8_t* p = pic.at(x, y);
          ink += p[0] > 190 && p[1] > 150;
        }
      }
      EXPECT_GT(ink, 25) << path << " (\"" << text << "\") drew nothing";
    }
    EXPECT_GE(labels, 3);
  }
  // The language really is the chosen one.
  std::ifstream in(dir.path() / "title.json");
  const Json title = Json::parse(in);
  EXPECT_EQ(findObject(title, "Canvas/MainScreen/Play/Text")->at("components")["Label"]["text"], lang.playWord);
}

INSTANTIATE_TEST_SUITE_P(ThreeScripts, MenuScreens, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<Language>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tarvok::testing
