// tarvok in the browser: the page calls main once the player has tapped to start. The game runs
// from the packed content (/content, /generated, /fonts) and keeps its settings and scores in
// /data, which lives in the browser's storage.
//
// Arguments (the page passes them from its address's query): --scene NAME, --frame-time SECONDS
// (a fixed frame time instead of the clock, so that a picture matches a desktop run),
// --screenshot-frame N (saves frame N as /tmp/screenshot.png and tells the page), --seed N,
// --autopilot 1 (the desktop's bot plays, docs/autopilot.md; the page is told when it is done).

#include <emscripten.h>

#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/autopilot.h"
#include "core/game_types.h"
#include "engine/backend/sdl/sdl_backend.h"
#include "engine/backend/sdl/sdl_fonts.h"
#include "engine/backend/web/browser.h"
#include "engine/content/content_loader.h"
#include "engine/host/runtime.h"
#include "engine/setup.h"
#include "engine/store/database.h"
#include "platform/log.h"
#include "platform/registry.h"

using namespace tarvok;
namespace browser = engine::browser;

namespace {

constexpr const char* kDataFolder = "/data";

struct Arguments {
  std::string scene;
  std::optional<float> frameTime;
  long screenshotFrame = -1;
  std::uint64_t seed = 1;
  bool autopilot = false;
};

template <class T>
bool parseNumber(std::string_view text, T& out) {
  if constexpr (std::is_floating_point_v<T>) {
    try {
      std::size_t used = 0;
      out = static_cast<T>(std::stod(std::string(text), &used));
      return used == text.size();
    } catch (const std::exception&) {
      return false;
    }
  } else {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
  }
}

std::optional<std::string> parse(int argc, char** argv, Arguments& a) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (i + 1 >= argc) return "the option " + std::string(name) + " needs a value";
    const std::string_view value = argv[++i];
    if (name == "--scene") {
      a.scene = value;
    } else if (name == "--frame-time") {
      float t = 0;
      if (!parseNumber(value, t) || t < 0.0001f || t > 1.0f) return "--frame-time takes seconds from 0.0001 to 1";
      a.frameTime = t;
    } else if (name == "--screenshot-frame") {
      if (!parseNumber(value, a.screenshotFrame) || a.screenshotFrame < 1)
        return "--screenshot-frame takes a frame number from 1";
    } else if (name == "--seed") {
      if (!parseNumber(value, a.seed)) return "--seed takes a whole number";
    } else if (name == "--autopilot") {
      if (value != "0" && value != "1") return "--autopilot takes 0 or 1";
      a.autopilot = value == "1";
    } else {
      return "unknown option " + std::string(name);
    }
  }
  return std::nullopt;
}

// The running game, made once the browser's storage has been read in.
struct Game {
  Arguments args;
  std::unique_ptr<engine::Backend> backend;
  std::unique_ptr<engine::Runtime> runtime;
  std::optional<runner::Autopilot> autopilot;
  bool started = false;
  bool touch = false;
  long frame = 0;
  // The work of recent frames (the game's step, drawing and presenting), for the page to read.
  double workMs = 0;
  long workFrames = 0;
  std::string dump;

  std::optional<std::string> start() {
    std::string error;
    engine::SdlOptions options;
    options.dataDir = kDataFolder;
    options.gl = engine::GlApi::Es;
    backend = engine::makeSdlBackend(options, error);
    if (!backend) return error;
    engine::RuntimeConfig config;
    config.contentRoot = "/content";
    config.extraContentFolders.push_back("/generated");
    config.dataDir = kDataFolder;
    config.seed = args.seed;
    registerGameTypes(types());
    runtime = std::make_unique<engine::Runtime>(config);
    engine::installEngine(*runtime);
    engine::useSdlFonts();
    backend->attach(*runtime);
    // Every write to the settings or the scores is copied into the browser's storage.
    engine::setDataWrittenListener([] { browser::saveStorage(); });
    touch = browser::touchDevice();
    if (args.autopilot) autopilot.emplace(args.seed);
    if (!args.scene.empty()) return runtime->loadSceneNow(args.scene);
    if (runtime->content().buildList().empty()) return "no scene to start: content/build.json lists none";
    return runtime->loadSceneNow(runtime->content().buildList().front());
  }

  bool step() {
    const double began = emscripten_get_now();
    ++frame;
    runtime->input().beginFrame();
    if (!backend->poll(runtime->input())) return stop();
    if (touch) runtime->input().touchScreen = true;
    if (autopilot) {
      for (const runner::PilotInput& in : autopilot->decide(frame, *runtime)) in.apply(runtime->input());
      if (autopilot->finished()) {
        logInfo("autopilot", "{}", autopilot->doing());
        autopilot.reset();
        browser::announce("autopilot-finished");
      }
    }
    const float clock = backend->frameTime();
    runtime->frame(args.frameTime ? *args.frameTime : clock);
    backend->present();
    workMs += emscripten_get_now() - began;
    ++workFrames;
    if (frame == 1) browser::announce("first-frame");
    if (frame == args.screenshotFrame) {
      if (backend->screenshot("/tmp/screenshot.png"))
        browser::announce("screenshot");
      else
        logError("web", "the picture of frame {} could not be saved", frame);
    }
    if (runtime->app().quitting()) return stop();
    return true;
  }

  bool stop() {
    runtime->shutdown();
    browser::saveStorage();
    browser::announce("stopped");
    return false;
  }
};

Game* game = nullptr;

}  // namespace

// For the page and its tests: the scene's state as JSON (as --dump writes it), the frame count,
// and the mean milliseconds of work per frame since the last call.
extern "C" {
EMSCRIPTEN_KEEPALIVE const char* tarvok_dump() {
  if (!game || !game->runtime) return "";
  game->dump = game->runtime->dump().dump();
  return game->dump.c_str();
}
EMSCRIPTEN_KEEPALIVE double tarvok_frame() { return game ? static_cast<double>(game->frame) : 0; }
EMSCRIPTEN_KEEPALIVE double tarvok_work_ms() {
  if (!game || game->workFrames == 0) return 0;
  const double mean = game->workMs / static_cast<double>(game->workFrames);
  game->workMs = 0;
  game->workFrames = 0;
  return mean;
}
}

int main(int argc, char** argv) {
  game = new Game();
  if (auto error = parse(argc, argv, game->args)) {
    browser::fail(*error);
    return 2;
  }
  browser::mountStorage(kDataFolder);
  // main's own variables are gone once the loop runs: the loop keeps to the game's.
  browser::runMainLoop([]() {
    if (!game->started) {
      if (!browser::storageReady()) return true;  // the saved data is still being read in
      game->started = true;
      try {
        if (auto error = game->start()) {
          browser::fail(*error);
          return false;
        }
      } catch (const engine::FileError& e) {
        browser::fail(e.what());
        return false;
      } catch (const ContentError& e) {
        browser::fail(e.pointer().empty() ? "expected " + e.expected() : e.pointer() + ": expected " + e.expected());
        return false;
      }
    }
    try {
      return game->step();
    } catch (const std::exception& e) {
      browser::fail(std::string("stopped by an internal error: ") + e.what());
      return false;
    }
  });
}
