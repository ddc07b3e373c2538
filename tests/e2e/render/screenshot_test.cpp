// The real window under a virtual X server: a fixture scene is drawn, saved with --screenshot
// and its pixels are read back at known places. 64 picture pixels make one world unit, the
// camera sits at the origin: world (x, y) is pixel (640 + 64x, 360 - 64y).

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/rgba_image.h"
#include "tests/support/test_runtime.h"
#include "tests/support/window_test.h"

namespace tarvok::testing {
namespace {

namespace fs = std::filesystem;

// A virtual X server on a free display, stopped with the test suite.

struct Rgb {
  int r, g, b;
};

class Picture {
 public:
  bool load(const fs::path& file) { return image_.load(file); }
  int width() const { return image_.width(); }
  int height() const { return image_.height(); }
  Rgb at(int x, int y) const {
    const std::uint8_t* p = image_.at(x, y);
    return {p[0], p[1], p[2]};
  }
  // The pixel at a world point.
  Rgb world(float x, float y) const { return at(int(640 + 64 * x), int(360 - 64 * y)); }
  const RgbaImage& image() const { return image_; }

 private:
  RgbaImage image_;
};

::testing::AssertionResult near(Rgb got, Rgb want, int slack = 3) {
  if (std::abs(got.r - want.r) <= slack && std::abs(got.g - want.g) <= slack && std::abs(got.b - want.b) <= slack)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << "), want (" << want.r
                                       << ", " << want.g << ", " << want.b << ")";
}

std::string readFixture(const char* name) {
  std::ifstream in(fs::path(TARVOK_TEST_FIXTURES) / "art" / name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string sprite(const std::string& name, float x, float y, const std::string& fields) {
  return R"(, {"name": ")" + name + R"(", "position": [)" + std::to_string(x) + ", " + std::to_string(y) +
         R"(, 0], "components": [{"type": "SpriteRenderer", "fields": {)" + fields + "}}]}";
}

// The fixture scene; with a tint shader, the camera runs the full-screen pass through it.
std::string scene(const std::string& tint) {
  std::string camera = R"({"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera", "fields":
      {"orthographicSize": 5.625, "backgroundColor": [0, 0, 0.25, 1]}})";
  if (!tint.empty()) camera += R"(, {"type": "FullScreenPass", "fields": {"material": "materials/tint"}})";
  camera += "]}";
  std::string s = R"({"objects": [)" + camera;
  s += sprite("Plain", -8, 4, R"("sprite": "fixture/red")");
  s += sprite("Arrow", -6, 4, R"("sprite": "fixture/arrow")");
  s += sprite("Flipped", -4, 4, R"("sprite": "fixture/arrow", "flipX": true)");
  s += sprite("Tiled", -1, 4, R"("sprite": "fixture/tile", "drawMode": "Tiled", "size": [2, 0.5])");
  s +=
      R"(, {"name": "Mask", "position": [2, 4, 0], "components": [{"type": "SpriteMask", "fields": {"sprite": "fixture/mask"}}]})";
  s += sprite("Inside", 2, 4, R"("sprite": "fixture/red", "maskInteraction": "VisibleInsideMask")");
  s += sprite("Outside", 2, 4,
              R"("sprite": "fixture/arrow", "maskInteraction": "VisibleOutsideMask", "sortingOrder": 1)");
  s += sprite("Flash", 5, 4, R"("sprite": "fixture/red", "material": "materials/flash_full")");
  s += sprite("NoFlash", 7, 4, R"("sprite": "fixture/red", "material": "materials/flash_none")");
  s += sprite("HalfFlash", 9, 4, R"("sprite": "fixture/red", "material": "materials/flash_half")");
  s += sprite("Grey", 0, 0, R"("sprite": "fixture/grey")");
  s += sprite("Green", 2, 0, R"("sprite": "fixture/arrow")");
  s += "]}";
  return s;
}

class WindowPicture : public WindowTest<90> {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (HasFatalFailure()) return;
    dir_.write("art/fixture.png", readFixture("fixture.png"));
    dir_.write("art/fixture.json", readFixture("fixture.json"));
    dir_.write("build.json", R"({"scenes": []})");
    std::ifstream layers(fs::path(TARVOK_SOURCE_CONTENT) / "layers.json");
    dir_.write("layers.json", std::string((std::istreambuf_iterator<char>(layers)), std::istreambuf_iterator<char>()));
    for (const auto& [name, amount] : {std::pair{"full", 1.0}, {"none", 0.0}, {"half", 0.5}})
      dir_.write(std::string("materials/flash_") + name + ".json",
                 R"({"type": "Material", "fields": {"shader": "flash", "floats": {"_FlashAmount": )" +
                     std::to_string(amount) + "}}}");
  }

  // Runs the game on the scene with that OpenGL context ("core" or "es") and loads its
  // screenshot of frame 3; the run's log goes to errText.
  void shoot(const std::string& gl, const std::string& tint, float alpha, Picture& out, const std::string& env = "") {
    if (!tint.empty())
      dir_.write("materials/tint.json", R"({"type": "Material", "fields": {"shader": ")" + tint +
                                            R"(", "floats": {"_Alpha": )" + std::to_string(alpha) + "}}}");
    const auto sceneFile = dir_.write("scenes/fixture.json", scene(tint));
    const auto shot = dir_.path() / "shot.png";
    fs::remove(shot);
    // The GL driver and the desktop bus keep allocations to the end of the process: leaks are
    // checked by the headless tests, not in the windowed child.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions = std::string(asan ? asan : "") + ":detect_leaks=0";
    const std::string command = "env ASAN_OPTIONS='" + asanOptions + "' DISPLAY=" + display_->display() +
                                " LIBGL_ALWAYS_SOFTWARE=1 TARVOK_GL=" + gl + " " + env + " TARVOK_CONTENT_DIR='" +
                                dir_.path().string() + "' XDG_STATE_HOME='" + dir_.path().string() + "/state' '" +
                                TARVOK_EXECUTABLE + "' --scene-file '" + sceneFile.string() + "' --data-dir '" +
                                dir_.path().string() + "/data' --screenshot '" + shot.string() +
                                "' --screenshot-frame 3 2>'" + dir_.path().string() + "/stderr.txt'";
    const int rc = std::system(command.c_str());
    std::ifstream err(dir_.path() / "stderr.txt");
    errText.assign((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    ASSERT_EQ(rc, 0) << errText;
    ASSERT_TRUE(out.load(shot)) << "no screenshot: " << errText;
    ASSERT_EQ(out.width(), 1280);
    ASSERT_EQ(out.height(), 720);
  }

  std::string errText;
};

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kCyan{0, 255, 255}, kDark{64, 0, 64},
    kWhite{255, 255, 255}, kGrey{128, 128, 128}, kBackground{0, 0, 64};

// Both contexts: each draws every case right, ES is what was asked for, and the two pictures agree.
TEST_F(WindowPicture, SpritesFlipsTilesMasksAndFlash) {
  Picture pictures[2];
  for (int i = 0; i < 2; ++i) {
    const std::string gl = kGlContexts[i];
    SCOPED_TRACE(gl);
    Picture& p = pictures[i];
    shoot(gl, "", 0, p);
    if (HasFatalFailure()) return;
    // The context really is the one asked for: its version string says so.
    const auto drawing = errText.find("drawing with OpenGL ES");
    EXPECT_EQ(drawing != std::string::npos, gl == "es") << errText;
    EXPECT_EQ(errText.find("asked for"), std::string::npos) << "no fallback: " << errText;
    EXPECT_TRUE(near(p.world(-8, 4), kRed)) << "plain";
    EXPECT_TRUE(near(p.world(-6.25f, 4), kGreen)) << "arrow, left half";
    EXPECT_TRUE(near(p.world(-5.75f, 4), kBlue)) << "arrow, right half";
    EXPECT_TRUE(near(p.world(-4.25f, 4), kBlue)) << "flipped, left half";
    EXPECT_TRUE(near(p.world(-3.75f, 4), kGreen)) << "flipped, right half";
    // Four half-unit tiles across two units, each cyan then dark.
    for (float x0 : {-2.f, -1.5f, -1.f, -0.5f}) {
      EXPECT_TRUE(near(p.world(x0 + 0.125f, 4), kCyan)) << "tile at " << x0;
      EXPECT_TRUE(near(p.world(x0 + 0.375f, 4), kDark)) << "tile at " << x0;
    }
    EXPECT_TRUE(near(p.world(0.2f, 4), kBackground)) << "past the tiled size";
    // The mask's opaque half shows the inside sprite, the rest shows the outside one.
    EXPECT_TRUE(near(p.world(1.75f, 4), kRed)) << "inside the mask";
    EXPECT_TRUE(near(p.world(2.25f, 4), kBlue)) << "outside the mask";
    EXPECT_TRUE(near(p.world(5, 4), kWhite)) << "flash 1";
    EXPECT_TRUE(near(p.world(7, 4), kRed)) << "flash 0";
    EXPECT_TRUE(near(p.world(9, 4), {255, 128, 128})) << "flash 0.5";
    EXPECT_TRUE(near(p.world(0, 0), kGrey));
    EXPECT_TRUE(near(p.world(0, -4), kBackground));
  }
  EXPECT_TRUE(samePicture(pictures[0].image(), pictures[1].image(), 2)) << "core against ES";
}

TEST_F(WindowPicture, EachTintLeavesThePictureAtZeroShowsItsLookAtOneAndHalfOfItBetween) {
  const char* tints[] = {"tint/dialog", "tint/die", "tint/win", "tint/newlevel"};
  std::map<std::string, Picture> full;  // "<context> <tint>" at 1
  // At 0 and 0.5 on core only: the sprite test compares the plain pictures of both contexts,
  // and each tint's look at 1 is checked on both and compared below.
  Picture base;
  shoot("core", "", 0, base);
  if (HasFatalFailure()) return;
  for (const std::string gl : kGlContexts) {
    SCOPED_TRACE(gl);
    const std::pair<float, float> places[] = {{-8, 4}, {-6.25f, 4}, {0, 0}, {0, -4}, {5, 4}, {1.75f, 0}};
    for (const char* tint : tints) {
      Picture off;
      if (gl == "core") {
        shoot(gl, tint, 0, off);
        if (HasFatalFailure()) return;
        // At 0 a tint changes nothing: the world is drawn straight to the window, as without it.
        EXPECT_TRUE(samePicture(off.image(), base.image(), 0)) << tint << " at 0";
      }
      Picture& on = full[gl + " " + tint];
      shoot(gl, tint, 1, on);
      if (HasFatalFailure()) return;
      if (gl == "core") {
        Picture half;
        shoot(gl, tint, 0.5f, half);
        if (HasFatalFailure()) return;
        for (const auto& [x, y] : places) {
          const Rgb a = off.world(x, y), b = on.world(x, y);
          const Rgb mid{(a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2};
          EXPECT_TRUE(near(half.world(x, y), mid, 3)) << tint << " at 0.5, " << x;
        }
      }
      const Rgb grey = on.world(0, 0), red = on.world(-8, 4), green = on.world(1.75f, 0);
      const std::string t = tint;
      SCOPED_TRACE(t);
      if (t == "tint/dialog") {
        EXPECT_LT(grey.r, 90);              // darker
        EXPECT_LT(red.r - red.g, 255 / 2);  // and less colourful
        EXPECT_GT(red.r, red.g);
      } else if (t == "tint/die") {
        EXPECT_GT(grey.r, grey.g + 60);  // a red cast even on grey
        EXPECT_GT(green.r, green.g);     // green drained toward red
      } else if (t == "tint/win") {
        EXPECT_GT(grey.r, 180);  // brighter and warm
        EXPECT_GT(grey.r, grey.g);
        EXPECT_GT(grey.g, grey.b + 50);
      } else {
        EXPECT_GT(grey.r, 170);           // bright
        EXPECT_TRUE(near(red, kRed, 6));  // and fully saturated colours stay so
        EXPECT_TRUE(near(green, kGreen, 6));
      }
    }
  }
  for (const std::string tint : tints)
    EXPECT_TRUE(samePicture(full["core " + tint].image(), full["es " + tint].image(), 2))
        << tint << ", core against ES";
}

// Without an EGL library no ES context can be made: one warning names what was asked, why it
// failed and what is used instead, and the game draws on the desktop context.
TEST_F(WindowPicture, AnEsContextThatCannotBeMadeFallsBackToCore) {
  Picture p;
  shoot("es", "", 0, p, "SDL_VIDEO_EGL_DRIVER=/nonexistent/libEGL.so.1");
  if (HasFatalFailure()) return;
  int lines = 0;
  std::istringstream in(errText);
  for (std::string line; std::getline(in, line);) {
    if (line.find("asked for") == std::string::npos) continue;
    ++lines;
    EXPECT_NE(line.find("asked for OpenGL ES 3.0"), std::string::npos) << line;
    EXPECT_NE(line.find("found OpenGL 3.3 core"), std::string::npos) << line;
  }
  EXPECT_EQ(lines, 1) << errText;
  EXPECT_EQ(errText.find("drawing with OpenGL ES"), std::string::npos) << errText;
  EXPECT_TRUE(near(p.world(-8, 4), kRed));
}

}  // namespace
}  // namespace tarvok::testing
