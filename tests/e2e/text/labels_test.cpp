// Text in the real window under a virtual X server: one label per language showing its sample
// line. Every glyph must come from a font (none falls back to the missing-glyph box) and every
// line must leave ink on the picture.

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

#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

namespace fs = std::filesystem;

const char* kLanguages[] = {"English",    "Spanish", "Catalan",  "German",  "Italian", "French",
                            "Portuguese", "Russian", "Japanese", "Chinese", "Korean",  "Turkish"};
constexpr float kRow = 56;  // reference pixels per label row

// Xvfb on a free display for the length of the test.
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
            error = "Xvfb is not installed (it is in tools/setup/packages.txt)";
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

std::string scene() {
  std::string s = R"({"objects": [{"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera",
      "fields": {"backgroundColor": [0, 0, 0, 1]}}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)";
  for (int i = 0; i < 12; ++i) {
    if (i) s += ", ";
    s += R"({"name": ")" + std::string(kLanguages[i]) +
         R"(", "components": [{"type": "RectTransform", "fields": {"anchorMin": [0.5, 1], "anchorMax": [0.5, 1],
        "sizeDelta": [1260, 52], "anchoredPosition": [0, )" +
         std::to_string(-kRow * (i + 0.5f)) + R"(]}}, {"type": "Label", "fields": {"term": "Sample", "language": ")" +
         kLanguages[i] + R"(", "fontSize": 28, "horizontalOverflow": "Overflow", "alignment": "MiddleLeft"}}]})";
  }
  return s + "]}]}";
}

void findLabels(const nlohmann::json& objects, std::map<std::string, nlohmann::json>& out) {
  for (const auto& o : objects) {
    if (o.contains("components") && o["components"].contains("Label")) out[o["name"]] = o["components"]["Label"];
  }
}

TEST(TextInTheWindow, EveryLanguageDrawsItsSampleWithRealGlyphs) {
  VirtualDisplay display;
  std::string error;
  ASSERT_TRUE(display.start(error)) << error;
  TempDir dir;
  dir.write("build.json", R"({"scenes": []})");
  for (const char* file : {"layers.json", "localization/terms.json"}) {
    std::ifstream in(fs::path(TARVOK_SOURCE_CONTENT) / file);
    dir.write(file, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
  const auto sceneFile = dir.write("scenes/labels.json", scene());
  const auto shot = dir.path() / "shot.png", dump = dir.path() / "dump.json";
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string command =
      "env ASAN_OPTIONS='" + std::string(asan ? asan : "") + ":detect_leaks=0' DISPLAY=" + display.display() +
      " LIBGL_ALWAYS_SOFTWARE=1 TARVOK_CONTENT_DIR='" + dir.path().string() + "' XDG_STATE_HOME='" +
      dir.path().string() + "/state' '" + TARVOK_EXECUTABLE + "' --scene-file '" + sceneFile.string() +
      "' --data-dir '" + dir.path().string() + "/data' --screenshot '" + shot.string() +
      "' --screenshot-frame 3 --dump '" + dump.string() + "' 2>'" + dir.path().string() + "/stderr.txt'";
  const int rc = std::system(command.c_str());
  std::ifstream err(dir.path() / "stderr.txt");
  const std::string errText((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  ASSERT_EQ(rc, 0) << errText;

  if (const char* keep = std::getenv("TARVOK_KEEP_SHOT"))
    fs::copy_file(dump, std::string(keep) + ".json", fs::copy_options::overwrite_existing);
  std::ifstream dumpIn(dump);
  const auto state = nlohmann::json::parse(dumpIn);
  std::map<std::string, nlohmann::json> labels;
  findLabels(state["objects"], labels);
  ASSERT_EQ(labels.size(), 12u);

  if (const char* keep = std::getenv("TARVOK_KEEP_SHOT"))
    fs::copy_file(shot, keep, fs::copy_options::overwrite_existing);
  SDL_Surface* loaded = IMG_Load(shot.string().c_str());
  ASSERT_NE(loaded, nullptr) << errText;
  SDL_Surface* pic = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
  SDL_FreeSurface(loaded);
  ASSERT_EQ(pic->w, 1280);
  for (int i = 0; i < 12; ++i) {
    const auto& l = labels[kLanguages[i]];
    EXPECT_EQ(l["missingGlyphs"], 0) << kLanguages[i];
    EXPECT_EQ(l["text"].get<std::string>().empty(), false) << kLanguages[i];
    EXPECT_NE(l["text"], "Sample") << kLanguages[i] << " has no translation";
    // Ink: bright pixels in the label's row (the picture is black elsewhere).
    int ink = 0;
    for (int y = static_cast<int>(kRow * i) + 4; y < static_cast<int>(kRow * (i + 1)) - 4; ++y) {
      const auto* row = static_cast<const std::uint8_t*>(pic->pixels) + y * pic->pitch;
      for (int x = 0; x < pic->w; ++x) ink += row[x * 4] > 128;
    }
    EXPECT_GT(ink, 500) << kLanguages[i] << " drew nothing";
  }
  SDL_FreeSurface(pic);
}

}  // namespace
}  // namespace tarvok::testing
