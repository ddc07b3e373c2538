// The test street in the real window under a virtual X server: a screenshot of frame 200 and a
// headless dump of the same frame (both on a fixed frame time) must agree on where the hero
// stands: his sprite's own pixels are found on screen where the dump puts him, and not a unit
// beside it. The camera shows 128 picture pixels per unit (2 per art pixel).

#include <SDL_image.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/support/run_tarvok.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class VirtualDisplay {
 public:
  bool start(std::string& error) {
    for (int n = 140 + getpid() % 50, tries = 0; tries < 60; ++n, ++tries) {
      if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
      const std::string display = ":" + std::to_string(n);
      std::fflush(nullptr);
      pid_ = fork();
      if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        std::freopen("/dev/null", "w", stderr);
        std::freopen("/dev/null", "w", stdout);
        execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
      }
      for (int wait = 0; wait < 100; ++wait) {
        if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
          display_ = display;
          return true;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
            error = "Xvfb is not installed (it is in tools/setup/packages.txt; ./check installs it)";
            return false;
          }
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      stop();
    }
    error = "no display number was free for Xvfb";
    return false;
  }
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  ~VirtualDisplay() { stop(); }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// An RGBA image in memory, read with SDL_image.
class Rgba {
 public:
  bool load(const fs::path& file) {
    SDL_Surface* raw = IMG_Load(file.string().c_str());
    if (!raw) return false;
    surface_ = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(raw);
    return surface_ != nullptr;
  }
  ~Rgba() {
    if (surface_) SDL_FreeSurface(surface_);
  }
  int width() const { return surface_->w; }
  int height() const { return surface_->h; }
  const std::uint8_t* at(int x, int y) const {
    return static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch + x * 4;
  }

 private:
  SDL_Surface* surface_ = nullptr;
};

const Json& object(const Json& dump, const std::string& path) {
  for (const Json& o : dump["objects"])
    if (o["path"] == path) return o;
  throw std::runtime_error("no object " + path);
}

constexpr int kFrame = 200;
constexpr float kPixelsPerUnit = 128;

class StreetPicture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    display_ = new VirtualDisplay;
    std::string error;
    if (!display_->start(error)) startError_ = error;
  }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(startError_.empty()) << startError_; }

  // The share of the sprite's opaque pixels that the screenshot shows when the sprite's pivot
  // sits at picture point (px, py), top-left origin.
  static double match(const Rgba& shot, const Rgba& atlas, const Json& sprite, bool flip, float px, float py) {
    const int rx = sprite["rect"][0], ry = sprite["rect"][1], rw = sprite["rect"][2], rh = sprite["rect"][3];
    const float pivotX = sprite["pivot"][0].get<float>() * float(rw),
                pivotY = (1 - sprite["pivot"][1].get<float>()) * float(rh);
    const float scale = kPixelsPerUnit / 64;
    int opaque = 0, same = 0;
    for (int v = 0; v < rh; ++v) {
      for (int u = 0; u < rw; ++u) {
        const std::uint8_t* s = atlas.at(rx + u, ry + v);
        if (s[3] < 250) continue;
        const float du = flip ? pivotX - (float(u) + 0.5f) : (float(u) + 0.5f) - pivotX;
        const int x = int(std::floor(px + du * scale)), y = int(std::floor(py + ((float(v) + 0.5f) - pivotY) * scale));
        if (x < 0 || y < 0 || x >= shot.width() || y >= shot.height()) continue;
        ++opaque;
        const std::uint8_t* p = shot.at(x, y);
        if (std::abs(p[0] - s[0]) <= 8 && std::abs(p[1] - s[1]) <= 8 && std::abs(p[2] - s[2]) <= 8) ++same;
      }
    }
    return opaque ? double(same) / opaque : 0;
  }

  TempDir dir_;
  static inline VirtualDisplay* display_ = nullptr;
  static inline std::string startError_;
};

TEST_F(StreetPicture, TheHeroIsDrawnWhereTheDumpSaysHeStands) {
  const std::string frameTime = "0.0166666675";
  const auto dumpFile = dir_.path() / "dump.json";
  const RunResult headless =
      runTarvok({"--headless", "--scene", "TestStreet", "--frames", std::to_string(kFrame), "--frame-time", frameTime,
                 "--dump", dumpFile.string(), "--data-dir", (dir_.path() / "data1").string()});
  ASSERT_EQ(headless.exitCode, 0) << headless.err;

  const auto shotFile = dir_.path() / "shot.png";
  const char* asan = std::getenv("ASAN_OPTIONS");
  const RunResult window =
      runTarvok({"--scene", "TestStreet", "--frame-time", frameTime, "--screenshot", shotFile.string(),
                 "--screenshot-frame", std::to_string(kFrame), "--data-dir", (dir_.path() / "data2").string()},
                {"DISPLAY=" + display_->display(), "LIBGL_ALWAYS_SOFTWARE=1",
                 // The GL driver keeps allocations to the end of the process; the headless run checks leaks.
                 std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"});
  ASSERT_EQ(window.exitCode, 0) << window.err;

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
  Rgba atlas, shot;
  ASSERT_TRUE(atlas.load(fs::path(TARVOK_GENERATED_CONTENT) / "art" / "hero.png"));
  ASSERT_TRUE(shot.load(shotFile)) << window.err;
  ASSERT_EQ(shot.width(), 1280);
  ASSERT_EQ(shot.height(), 720);

  const float px = 640 + kPixelsPerUnit * (hero["position"][0].get<float>() - camera["position"][0].get<float>());
  const float py = 360 - kPixelsPerUnit * (hero["position"][1].get<float>() - camera["position"][1].get<float>());
  const double here = match(shot, atlas, sprite, flip, px, py);
  const double beside = match(shot, atlas, sprite, flip, px + kPixelsPerUnit, py);
  EXPECT_GT(here, 0.9) << spriteName << " at picture (" << px << ", " << py << ")";
  EXPECT_LT(beside, 0.3) << "the check tells the hero from the street behind him";
}

}  // namespace
}  // namespace tarvok::testing
