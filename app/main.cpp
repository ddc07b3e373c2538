// tarvok: runs the game in a window, or headless for tests, bots and tooling.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/input_script.h"
#include "app/window.h"
#include "core/game_types.h"
#include "engine/backend/headless/headless_backend.h"
#include "engine/content/content_loader.h"
#include "engine/host/log_sink.h"
#include "engine/host/runtime.h"
#include "engine/setup.h"
#include "engine/backend/sdl/sdl_fonts.h"
#include "platform/log.h"
#include "platform/registry.h"

namespace fs = std::filesystem;
using namespace tarvok;

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct CommandLine {
  bool headless = false;
  std::string scene;
  std::string sceneFile;
  long frames = -1;
  float frameTime = 1.0f / 60.0f;
  std::string input;
  std::string dump;
  long dumpEvery = 0;
  std::uint64_t seed = 1;
  std::string dataDir;
  std::string screenshot;
  long screenshotFrame = -1;
  bool fullscreen = false;
  bool windowed = false;
  std::string gl;
};

int say(int code, const std::string& line) {
  std::fprintf(stderr, "tarvok: %s\n", line.c_str());
  return code;
}

std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

fs::path userFolder(const char* xdgVariable, const char* homeSuffix) {
  if (const char* xdg = std::getenv(xdgVariable); xdg && *xdg) return fs::path(xdg) / "tarvok";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : ".") / homeSuffix / "tarvok";
}

fs::path contentRoot() {
  if (const char* env = std::getenv("TARVOK_CONTENT_DIR"); env && *env) return env;
  if (fs::is_directory(TARVOK_SOURCE_CONTENT)) return TARVOK_SOURCE_CONTENT;
  return fs::current_path() / "content";
}

// The actions of an input map file, sorted; none when it is missing or cannot be read (the
// game then says why when it loads the map).
std::vector<std::string> actionNames(const fs::path& inputMap) {
  std::vector<std::string> names;
  std::ifstream in(inputMap, std::ios::binary);
  if (!in) return names;
  const Json j = Json::parse(in, nullptr, false);
  if (!j.is_object() || !j.contains("actions") || !j["actions"].is_object()) return names;
  for (const auto& [name, value] : j["actions"].items()) names.push_back(name);
  return names;
}

// Writes the dump to a temporary file that replaces the target only when the run ends well.
class DumpWriter {
 public:
  bool open(const std::string& target) {
    if (target.empty()) return true;
    target_ = target;
    temp_ = target + ".partial";
    out_.open(temp_, std::ios::binary | std::ios::trunc);
    return out_.is_open();
  }
  bool active() const { return out_.is_open(); }
  void write(const Json& j) { out_ << j.dump() << '\n'; }
  bool commit() {
    if (!out_.is_open()) return true;
    out_.close();
    std::error_code ec;
    fs::rename(temp_, target_, ec);
    return !ec;
  }
  ~DumpWriter() {
    if (out_.is_open()) {
      out_.close();
      std::error_code ec;
      fs::remove(temp_, ec);
    }
  }

 private:
  std::string target_, temp_;
  std::ofstream out_;
};

}  // namespace

int main(int argc, char** argv) {
  CommandLine cl;
  CLI::App cli("Tarvok: a 2D side-scrolling action game.\nWithout options it opens the game in a window.", "tarvok");
  cli.set_version_flag("--version", std::string("tarvok ") + TARVOK_VERSION);
  cli.add_flag("--headless", cl.headless, "Run without a window, sound device or real clock");
  cli.add_option("--scene", cl.scene, "Start in the scene with this name from content/build.json");
  cli.add_option("--scene-file", cl.sceneFile,
                 "Start in this scene file (anywhere); its templates and assets come from content/")
      ->check(CLI::ExistingFile);
  cli.add_option("--frames", cl.frames, "Run this many frames and stop")->check(CLI::PositiveNumber);
  auto* frameTimeOption = cli.add_option("--frame-time", cl.frameTime,
                                         "Seconds per headless frame (default 1/60); with a window, a fixed frame "
                                         "time instead of the clock, so a screenshot matches a headless run")
                              ->check(CLI::Range(0.0001f, 1.0f));
  cli.add_option("--input", cl.input, "Play this input script (docs/input-script.md)")->check(CLI::ExistingFile);
  cli.add_option("--dump", cl.dump, "Write the scene's state as JSON to this file at the end (docs/dump-format.md)");
  cli.add_option("--dump-every", cl.dumpEvery, "With --dump: write one JSON line every K frames instead")
      ->check(CLI::PositiveNumber);
  cli.add_option("--seed", cl.seed, "Seed of the shared random generator (default 1)");
  cli.add_option("--data-dir", cl.dataDir, "Folder of the settings and scores (default $XDG_DATA_HOME/tarvok)");
  cli.add_option("--screenshot", cl.screenshot, "Save frame --screenshot-frame as this PNG file and exit");
  cli.add_option("--screenshot-frame", cl.screenshotFrame, "Frame to save with --screenshot (default 1)")
      ->check(CLI::PositiveNumber);
  auto* full = cli.add_flag("--fullscreen", cl.fullscreen, "Open the window full screen");
  auto* windowed = cli.add_flag("--windowed", cl.windowed, "Open the game in a window (the default)");
  full->excludes(windowed);
  cli.add_option("--gl", cl.gl,
                 "OpenGL to draw with: core (desktop OpenGL 3.3, the default) or es (OpenGL ES 3.0, as on "
                 "phones); the environment's TARVOK_GL sets it too. When it cannot be made, the other is used")
      ->check(CLI::IsMember({"core", "es"}));
  cli.get_option("--scene")->excludes(cli.get_option("--scene-file"));
  cli.get_option("--dump-every")->needs(cli.get_option("--dump"));
  cli.get_option("--screenshot-frame")->needs(cli.get_option("--screenshot"));

  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForVersion&) {
    std::printf("tarvok %s\n", TARVOK_VERSION);
    return 0;
  } catch (const CLI::Success&) {
    std::printf("%s", cli.help().c_str());
    return 0;
  } catch (const CLI::ParseError& e) {
    std::string message = e.what();
    for (char& c : message) {
      if (c == '\n') c = ' ';
    }
    return say(kExitUsage, message + " (see tarvok --help)");
  }
  if (cl.headless && !cl.screenshot.empty()) return say(kExitUsage, "--screenshot needs the window; drop --headless");

  std::optional<runner::InputScript> script;
  if (!cl.input.empty()) {
    std::string error;
    script = runner::InputScript::load(cl.input, error);
    if (!script) return say(kExitUsage, error);
    // Action names are the game's input map's; content without one names its actions freely.
    const std::vector<std::string> actions = actionNames(contentRoot() / "input_map.json");
    std::string list;
    for (const auto& a : actions) list += (list.empty() ? "" : ", ") + a;
    const auto isAction = [&](std::string_view name) {
      return std::find(actions.begin(), actions.end(), name) != actions.end();
    };
    if (!script->checkNames(actions.empty() ? std::function<bool(std::string_view)>() : isAction, list, error))
      return say(kExitUsage, error);
  }

  const fs::path dataDir = !cl.dataDir.empty() ? fs::path(cl.dataDir)
                                               : fs::path(envOr("TARVOK_DATA_DIR", userFolder("XDG_DATA_HOME", ".local/share").string()));
  {
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    if (ec) return say(kExitFailure, "cannot create the data folder " + dataDir.string() + ": " + ec.message());
  }

  std::unique_ptr<engine::Backend> backend;
  if (cl.headless) {
    backend = std::make_unique<engine::HeadlessBackend>(cl.frameTime);
  } else {
    if (envOr("DISPLAY", "").empty() && envOr("WAYLAND_DISPLAY", "").empty())
      return say(kExitFailure, "no display found (DISPLAY is not set); run with --headless to play without a window");
    std::string error;
    backend = runner::makeWindowBackend({cl.fullscreen, dataDir, cl.gl}, error);
    if (!backend) return say(kExitFailure, error);
  }
  engine::openLogFile(userFolder("XDG_STATE_HOME", ".local/state") / "tarvok.log");
  engine::setStderrLogLevel(cl.headless ? LogLevel::Warning : LogLevel::Info);

  DumpWriter dump;
  try {
    engine::RuntimeConfig config;
    config.contentRoot = contentRoot();
    config.extraContentFolders.push_back(TARVOK_GENERATED_CONTENT);
    config.dataDir = dataDir;
    config.seed = cl.seed;
    registerGameTypes(types());
    engine::Runtime runtime(config);
    engine::installEngine(runtime);
    engine::useSdlFonts();  // fonts need no window: headless text lays out as in the game
    backend->attach(runtime);

    std::optional<std::string> error;
    if (!cl.sceneFile.empty()) {
      error = runtime.loadSceneFileNow(cl.sceneFile);
    } else if (!cl.scene.empty()) {
      error = runtime.loadSceneNow(cl.scene);
    } else if (!runtime.content().buildList().empty()) {
      error = runtime.loadSceneNow(runtime.content().buildList().front());
    } else {
      error = "no scene to start: content/build.json lists none";
    }
    if (error) return say(kExitUsage, *error);
    if (!dump.open(cl.dump)) return say(kExitUsage, "cannot write the dump file " + cl.dump);

    const bool fixedWindowClock = !cl.headless && frameTimeOption->count() > 0;
    const long screenshotFrame = cl.screenshot.empty() ? -1 : (cl.screenshotFrame > 0 ? cl.screenshotFrame : 1);
    for (long frame = 1; cl.frames < 0 || frame <= cl.frames; ++frame) {
      runtime.input().beginFrame();
      if (script) script->deliverFingers(frame, *backend);
      if (!backend->poll(runtime.input())) break;
      std::optional<float> timeScale;
      const bool scriptQuits = script && script->apply(frame, runtime.input(), timeScale);
      if (timeScale) runtime.app().setTimeScale(*timeScale);
      const float clockTime = backend->frameTime();
      runtime.frame(fixedWindowClock ? cl.frameTime : clockTime);
      backend->present();
      if (dump.active() && cl.dumpEvery > 0 && frame % cl.dumpEvery == 0) dump.write(runtime.dump());
      if (frame == screenshotFrame) {
        if (!backend->screenshot(cl.screenshot.c_str())) return say(kExitFailure, "cannot save " + cl.screenshot);
        break;
      }
      if (scriptQuits || runtime.app().quitting()) break;
    }
    if (dump.active() && cl.dumpEvery == 0) dump.write(runtime.dump());
    runtime.shutdown();
    if (!dump.commit()) return say(kExitFailure, "cannot write the dump file " + cl.dump);
  } catch (const engine::FileError& e) {
    return say(kExitUsage, e.what());
  } catch (const ContentError& e) {
    return say(kExitUsage, e.pointer().empty() ? "expected " + e.expected() : e.pointer() + ": expected " + e.expected());
  } catch (const std::exception& e) {
    return say(kExitFailure, std::string("stopped by an internal error: ") + e.what());
  }
  return 0;
}
