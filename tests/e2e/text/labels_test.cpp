// Text in the real window under a virtual X server: one label per language showing its sample
// line. Every glyph must come from a font (none falls back to the missing-glyph box) and every
// line must leave ink on the picture.

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/support/rgba_image.h"
#include "tests/support/test_runtime.h"
#include "tests/support/virtual_display.h"

namespace tarvok::testing {
namespace {

namespace fs = std::filesystem;

// A name here serves three times: as the object's name in the scene, as the label's language field
// and as the key the test looks the label up by. Its index is the label's row. The count 12 is
// written out in the loops and checks below, so it has to change with the list.
const char* kLanguages[] = {"English",    "Spanish", "Catalan",  "German",  "Italian", "French",
                            "Portuguese", "Russian", "Japanese", "Chinese", "Korean",  "Turkish"};
constexpr float kRow = 56;  // reference pixels per label row

// Xvfb on a free display for the length of the test.

std::string scene() {
  std::string s = R"({"objects": [{"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera",
      "fields": {"backgroundColor": [0, 0, 0, 1]}}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)";
  for (int i = 0; i < 12; ++i) {
    // JSON allows no trailing comma, so the separator goes before each label but the first.
    if (i) s += ", ";
    // The anchor is the top edge's middle, so y counts down as a negative offset to the row's
    // middle: -28 for row 0, -644 for row 11. A height of 52 in a row of 56 leaves a small gap
    // between neighbours.
    s += R"({"name": ")" + std::string(kLanguages[i]) +
         R"(", "components": [{"type": "RectTransform", "fields": {"anchorMin": [0.5, 1], "anchorMax": [0.5, 1],
        "sizeDelta": [1260, 52], "anchoredPosition": [0, )" +
         std::to_string(-kRow * (i + 0.5f)) + R"(]}}, {"type": "Label", "fields": {"term": "Sample", "language": ")" +
         kLanguages[i] + R"(", "fontSize": 28, "horizontalOverflow": "Overflow", "alignment": "MiddleLeft"}}]})";
  }
  return s + "]}]}";
}

// Looks only at the list it is given and does not go down into children. Two labels of one name
// would share an entry and make the count fall short.
void findLabels(const nlohmann::json& objects, std::map<std::string, nlohmann::json>& out) {
  for (const auto& o : objects) {
    if (o.contains("components") && o["components"].contains("Label")) out[o["name"]] = o["components"]["Label"];
  }
}

TEST(TextInTheWindow, EveryLanguageDrawsItsSampleWithRealGlyphs) {
  VirtualDisplay display(190);
  std::string error;
  ASSERT_TRUE(display.start(error)) << error;
  TempDir dir;
  dir.write("build.json", R"({"scenes": []})");
  for (const char* file : {"layers.json", "localization/terms.json"}) {
    std::ifstream in(fs::path(TARVOK_SOURCE_CONTENT) / file);
    dir.write(file, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
  const auto sceneFile = dir.write("scenes/labels.json", scene());
  // Each context draws every line; the two pictures agree.
  RgbaImage pictures[2];
  for (int c = 0; c < 2; ++c) {
    const std::string gl = kGlContexts[c];
    SCOPED_TRACE(gl);
    const auto shot = dir.path() / (gl + ".png"), dump = dir.path() / (gl + ".json");
    // Null when the variable is unset, and a std::string must not be built from null. The caller's
    // options are kept, with detect_leaks=0 last so that it wins over an earlier setting.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string command =
        "env ASAN_OPTIONS='" + std::string(asan ? asan : "") + ":detect_leaks=0' DISPLAY=" + display.display() +
        " LIBGL_ALWAYS_SOFTWARE=1 TARVOK_GL=" + gl + " TARVOK_CONTENT_DIR='" + dir.path().string() +
        "' XDG_STATE_HOME='" + dir.path().string() + "/state' '" + TARVOK_EXECUTABLE + "' --scene-file '" +
        sceneFile.string() + "' --data-dir '" + dir.path().string() + "/data' --screenshot '" + shot.string() +
        "' --screenshot-frame 3 --dump '" + dump.string() + "' 2>'" + dir.path().string() + "/stderr.txt'";
    const int rc = std::system(command.c_str());
    // Read before the exit code is checked, so that a failed run shows its own messages.
    std::ifstream err(dir.path() / "stderr.txt");
    const std::string errText((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    ASSERT_EQ(rc, 0) << errText;

    // Copied before the checks that follow, so a run that fails them still leaves its dump. The
    // variable is a path prefix, and the context's name keeps the two passes apart.
    if (const char* keep = std::getenv("TARVOK_KEEP_SHOT"))
      fs::copy_file(dump, std::string(keep) + "_" + gl + ".json", fs::copy_options::overwrite_existing);
    std::ifstream dumpIn(dump);
    const auto state = nlohmann::json::parse(dumpIn);
    std::map<std::string, nlohmann::json> labels;
    findLabels(state["objects"], labels);
    // Must hold before the lookups below, since operator[] on the map would quietly add a null
    // entry for a missing name.
    ASSERT_EQ(labels.size(), 12u);

    if (const char* keep = std::getenv("TARVOK_KEEP_SHOT"))
      fs::copy_file(shot, std::string(keep) + "_" + gl + ".png", fs::copy_options::overwrite_existing);
    RgbaImage& pic = pictures[c];
    ASSERT_TRUE(pic.load(shot)) << errText;
    // At this width one picture pixel is one reference pixel, so the rows can be found without
    // scaling.
    ASSERT_EQ(pic.width(), 1280);
    for (int i = 0; i < 12; ++i) {
      const auto& l = labels[kLanguages[i]];
      EXPECT_EQ(l["missingGlyphs"], 0) << kLanguages[i];
      EXPECT_EQ(l["text"].get<std::string>().empty(), false) << kLanguages[i];
      EXPECT_NE(l["text"], "Sample") << kLanguages[i] << " has no translation";
      // Ink: bright pixels in the label's row (the picture is black elsewhere).
      int ink = 0;
      // Four pixels are left out at either edge to keep a neighbour's ink from counting: row 1
      // spans 56 to 111 and is read from 60 to 107.
      for (int y = static_cast<int>(kRow * i) + 4; y < static_cast<int>(kRow * (i + 1)) - 4; ++y) {
        for (int x = 0; x < pic.width(); ++x) ink += pic.at(x, y)[0] > 128;
      }
      EXPECT_GT(ink, 500) << kLanguages[i] << " drew nothing";
    }
  }
  EXPECT_TRUE(samePicture(pictures[0], pictures[1], 2)) << "core against ES";
}

}  // namespace
}  // namespace tarvok::testing
