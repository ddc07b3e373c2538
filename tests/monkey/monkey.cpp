// The monkey: random keyboard, gamepad, pointer and finger input over every scene of the build
// list, headless, looking for crashes, sanitizer reports and memory that grows. CTest runs a short
// one; tools/monkey runs a long one and keeps its report (docs/release.md).
//
//   monkey [--frames-per-scene N | --frames TOTAL] [--seed S] [--scene NAME]... [--reload-every K]
//
// The same seed gives the same input, so a crash at frame N replays with the same command.

#include <fmt/format.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/game_types.h"
#include "engine/backend/headless/headless_backend.h"
#include "engine/backend/sdl/sdl_fonts.h"
#include "engine/content/content_loader.h"
#include "engine/host/log_sink.h"
#include "engine/host/runtime.h"
#include "engine/input/input_system.h"
#include "engine/setup.h"
#include "platform/registry.h"

namespace fs = std::filesystem;
using namespace tarvok;

namespace {

constexpr float kWidth = 1280, kHeight = 720;  // the picture's reference size, in pixels

struct Options {
  long framesPerScene = 3000;
  long totalFrames = -1;  // split evenly over the scenes when set
  std::uint64_t seed = 1;
  long reloadEvery = 1000;
  std::vector<std::string> scenes;
};

// Resident and peak memory of this process, in bytes, from /proc/self/status, and the bytes the
// allocator has handed out and not had back (what grows when something is kept that should not
// be, without the allocator's own slack that RSS holds).
struct Memory {
  double rss = 0, peak = 0, heap = 0;
};
Memory memory() {
  Memory m;
#if defined(__GLIBC__)
  const struct mallinfo2 info = mallinfo2();
  m.heap = static_cast<double>(info.uordblks + info.hblkhd);
#endif
  std::ifstream in("/proc/self/status");
  std::string key;
  double kb = 0;
  std::string unit;
  while (in >> key) {
    if (key == "VmRSS:" && in >> kb >> unit) m.rss = kb * 1024;
    if (key == "VmHWM:" && in >> kb >> unit) m.peak = kb * 1024;
  }
  return m;
}
double mib(double bytes) { return bytes / (1024.0 * 1024.0); }

// Random input of every kind a player has, one frame at a time.
class Monkey {
 public:
  Monkey(std::uint64_t seed, const engine::InputMap& map) : rng_(seed) {
    std::set<std::string> keys = {"escape", "return", "space", "backspace", "tab", "left",       "right",
                                  "up",     "down",   "p",     "x",         "a",   "d",          "w",
                                  "s",      "k",      "j",     "1",         "f11", "left shift", "keypad enter"};
    std::set<std::string> touch = {"TouchHorizontal", "TouchVertical", "TouchSubmit", "TouchCancel"};
    for (const auto* section : {&map.actions, &map.touch}) {
      for (const auto& b : *section) {
        keys.insert(b.keys.begin(), b.keys.end());
        keys.insert(b.negativeKeys.begin(), b.negativeKeys.end());
        if (section == &map.touch) touch.insert(b.name);
      }
    }
    keys_.assign(keys.begin(), keys.end());
    for (const auto& name : touch) {
      // Axes and buttons share one namespace in the map's touch section; try both kinds.
      touchAxes_.push_back(name);
      touchButtons_.push_back(name);
    }
  }

  // Fingers go to the backend before its poll, as a touch screen's events do.
  void fingers(engine::Backend& backend) {
    for (std::size_t i = 0; i < fingers_.size(); ++i) finger(backend, static_cast<std::int64_t>(i), fingers_[i]);
  }

  void frame(engine::InputState& in) {
    // Now and then the window loses focus (another window, a notification on a phone).
    if (chance(0.0005)) in.focusLost = true;
    keyboard(in);
    gamepads(in);
    mouse(in);
    touchRegistry(in);
  }

  // Mostly 60 Hz, sometimes a hitch or a very fast frame.
  float frameTime() {
    if (chance(0.01)) return uniform(0.0005f, 0.3f);
    return 1.0f / 60.0f;
  }

 private:
  bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
  template <class T>
  const T& pick(const std::vector<T>& v) {
    return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng_)];
  }
  // An axis value: often at the ends or at rest, where thresholds sit.
  float axisValue(bool trigger) {
    if (chance(0.3))
      return trigger ? (chance(0.5) ? 0.0f : 1.0f) : static_cast<float>(pick(std::vector<int>{-1, 0, 1}));
    return uniform(trigger ? 0.0f : -1.0f, 1.0f);
  }
  // A point in the picture, sometimes just outside it.
  Vec2 point() {
    if (chance(0.05)) return {uniform(-200, kWidth + 200), uniform(-200, kHeight + 200)};
    return {uniform(0, kWidth), uniform(0, kHeight)};
  }

  void keyboard(engine::InputState& in) {
    // Presses and releases a few keys a second; mashing sometimes presses several at once.
    const int presses = chance(0.02) ? 4 : (chance(0.2) ? 1 : 0);
    for (int i = 0; i < presses; ++i) {
      engine::ButtonState& k = in.keys[pick(keys_)];
      engine::InputState::press(k, !k.held);
    }
  }

  void gamepads(engine::InputState& in) {
    static const std::vector<std::string> buttons = {"a",
                                                     "b",
                                                     "x",
                                                     "y",
                                                     "back",
                                                     "guide",
                                                     "start",
                                                     "leftstick",
                                                     "rightstick",
                                                     "leftshoulder",
                                                     "rightshoulder",
                                                     "dpup",
                                                     "dpdown",
                                                     "dpleft",
                                                     "dpright"};
    static const std::vector<std::string> axes = {"leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger"};
    if (chance(in.gamepads.empty() ? 0.01 : 0.001)) {
      // Plugged in or pulled out; now and then a second pad joins.
      if (!in.gamepads.empty() && chance(0.7)) {
        in.gamepads.erase(in.gamepads.begin());
      } else {
        const int id = nextPad_++;
        in.gamepads[id].name = "Monkey Pad " + std::to_string(id);
      }
    }
    for (auto& [id, pad] : in.gamepads) {
      if (chance(0.15)) {
        engine::ButtonState& b = pad.buttons[pick(buttons)];
        engine::InputState::press(b, !b.held);
      }
      if (chance(0.1)) {
        const std::string& axis = pick(axes);
        pad.axes[axis] = axisValue(axis.find("trigger") != std::string::npos);
      }
    }
  }

  // A mouse: moves, clicks and drags anywhere.
  void mouse(engine::InputState& in) {
    if (chance(0.05)) pointer(in, engine::PointerEvent::Kind::Move, point());
    if (chance(0.03))
      pointer(in, in.pointerHeld ? engine::PointerEvent::Kind::Up : engine::PointerEvent::Kind::Down, point());
  }

  // A finger: taps and swipes, down, a few moves near where it went down, up. Two fingers may be
  // down at once (a thumb on the joystick, another on a button).
  struct Finger {
    int frames = 0;  // left until it goes up; 0 while it is not down
    Vec2 at{0, 0};
  };
  void finger(engine::Backend& backend, std::int64_t id, Finger& f) {
    auto send = [&](engine::PointerEvent::Kind kind) { backend.injectFinger({kind, id, f.at}); };
    if (f.frames == 0) {
      if (!chance(0.02)) return;
      f.at = point();
      f.frames = std::uniform_int_distribution<int>(1, 90)(rng_);
      send(engine::PointerEvent::Kind::Down);
      return;
    }
    if (--f.frames == 0) {
      send(engine::PointerEvent::Kind::Up);
      return;
    }
    f.at = {std::clamp(f.at.x + uniform(-25, 25), -50.0f, kWidth + 50),
            std::clamp(f.at.y + uniform(-25, 25), -50.0f, kHeight + 50)};
    send(engine::PointerEvent::Kind::Move);
  }

  // The values the on-screen controls write into the touch registry.
  void touchRegistry(engine::InputState& in) {
    if (chance(0.05)) in.touchAxes[pick(touchAxes_)] = axisValue(false);
    if (chance(0.05)) {
      engine::ButtonState& b = in.touchButtons[pick(touchButtons_)];
      engine::InputState::press(b, !b.held);
    }
  }

  void pointer(engine::InputState& in, engine::PointerEvent::Kind kind, Vec2 at) {
    in.pointerEvents.push_back({kind, at});
    in.pointerPosition = at;
    if (kind == engine::PointerEvent::Kind::Down) in.pointerHeld = true;
    if (kind == engine::PointerEvent::Kind::Up) in.pointerHeld = false;
  }

  std::mt19937_64 rng_;
  std::vector<std::string> keys_, touchAxes_, touchButtons_;
  int nextPad_ = 1;
  std::vector<Finger> fingers_ = std::vector<Finger>(2);
};

// Log lines by text (the first 160 characters), counted; a run of a million frames keeps only
// the distinct lines.
class LogTally {
 public:
  void take(const engine::LogCapture& capture) {
    for (const auto& line : capture.lines()) {
      ++total_;
      // Numbers (pad ids, times, counts) differ from line to line; the kind of line does not.
      std::string key;
      for (char c : line.substr(0, 160)) {
        const bool digit = c >= '0' && c <= '9';
        if (!digit || key.empty() || key.back() != '#') key += digit ? '#' : c;
      }
      if (auto it = counts_.find(key); it != counts_.end()) {
        ++it->second;
      } else if (counts_.size() < 100) {
        counts_.emplace(key, 1);
      } else {
        ++other_;
      }
    }
  }
  void print() const {
    std::printf("monkey: %ld log lines, %zu distinct%s\n", total_, counts_.size(),
                other_ ? (", " + std::to_string(other_) + " more of other kinds").c_str() : "");
    for (const auto& [line, n] : counts_) std::printf("  %8ld x %s\n", n, line.c_str());
  }

 private:
  std::map<std::string, long> counts_;
  long total_ = 0, other_ = 0;
};

int usage(const char* what) {
  std::fprintf(stderr,
               "monkey: %s\nusage: monkey [--frames-per-scene N | --frames TOTAL] [--seed S] [--scene NAME]... "
               "[--reload-every K]\n",
               what);
  return 2;
}

bool number(const char* text, long& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!end || *end || v < 1) return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    long n = 0;
    if (!value) return usage(("a value is missing after " + a).c_str());
    ++i;
    if (a == "--frames-per-scene" && number(value, n)) {
      opt.framesPerScene = n;
    } else if (a == "--frames" && number(value, n)) {
      opt.totalFrames = n;
    } else if (a == "--seed" && number(value, n)) {
      opt.seed = static_cast<std::uint64_t>(n);
    } else if (a == "--reload-every" && number(value, n)) {
      opt.reloadEvery = n;
    } else if (a == "--scene") {
      opt.scenes.emplace_back(value);
    } else {
      return usage(("unknown option or bad value: " + a + " " + value).c_str());
    }
  }

  // A fresh data folder: settings and scores written by the run go nowhere else.
  char dataTemplate[] = "/tmp/tarvok-monkey-XXXXXX";
  if (!mkdtemp(dataTemplate)) return usage("cannot make a temporary data folder");
  const fs::path dataDir = dataTemplate;
  ::setenv("TARVOK_CONFIG_DIR", (dataDir / "config").c_str(), 1);  // no developer's own controls
  engine::muteStderrLog(true);
  registerGameTypes(types());
  engine::useSdlFonts();

  engine::RuntimeConfig config;
  config.contentRoot = TARVOK_SOURCE_CONTENT;
  config.extraContentFolders.push_back(TARVOK_GENERATED_CONTENT);
  config.dataDir = dataDir;
  config.seed = opt.seed;
  auto makeRuntime = [&] {
    auto rt = std::make_unique<engine::Runtime>(config);
    engine::installEngine(*rt);
    return rt;
  };

  LogTally tally;
  int status = 0;
  const auto started = std::chrono::steady_clock::now();
  Memory first, firstReload, last, beforeHash;
  long framesRun = 0;
  std::vector<std::pair<long, Memory>> samples;  // at every tenth of the run
  {
    engine::LogCapture startLog;
    auto runtime = makeRuntime();
    tally.take(startLog);
    std::vector<std::string> scenes = opt.scenes;
    if (scenes.empty()) scenes = runtime->content().buildList();
    if (scenes.empty()) return usage("the build list names no scene");
    const long perScene =
        opt.totalFrames > 0 ? std::max(1L, opt.totalFrames / static_cast<long>(scenes.size())) : opt.framesPerScene;
    std::printf("monkey: seed %llu, %ld frames in each of %zu scenes, reloaded every %ld frames\n",
                static_cast<unsigned long long>(opt.seed), perScene, scenes.size(), opt.reloadEvery);
    Monkey monkey(opt.seed, runtime->system<engine::InputSystem>()->map());
    engine::HeadlessBackend backend;  // turns the fingers into pointer events, one pointer each

    for (const auto& scene : scenes) {
      long loads = 0, restarts = 0;
      std::set<std::string> visited;
      auto load = [&]() -> bool {
        engine::LogCapture log;
        const auto error = runtime->loadSceneNow(scene);
        tally.take(log);
        if (error) {
          std::printf("monkey: %s does not load: %s\n", scene.c_str(), error->c_str());
          return false;
        }
        ++loads;
        return true;
      };
      if (!load()) {
        status = 1;
        continue;
      }
      try {
        for (long frame = 1; frame <= perScene; ++frame) {
          engine::LogCapture log;
          engine::InputState& in = runtime->input();
          in.beginFrame();
          monkey.fingers(backend);
          backend.poll(in);
          monkey.frame(in);
          runtime->frame(monkey.frameTime());
          ++framesRun;
          visited.insert(runtime->activeScene().name());
          if (framesRun == 1) first = memory();
          if (framesRun % std::max(1L, perScene * static_cast<long>(scenes.size()) / 10) == 0)
            samples.emplace_back(framesRun, memory());
          tally.take(log);
          if (runtime->app().quitting()) {
            // The game asked to quit (a menu's quit button): start it again, as a player would.
            engine::LogCapture quitLog;
            runtime->shutdown();
            runtime.reset();  // one runtime at a time
            runtime = makeRuntime();
            tally.take(quitLog);
            ++restarts;
            if (!load()) break;
          } else if (frame % opt.reloadEvery == 0 && frame < perScene) {
            if (!load()) break;
            if (firstReload.rss == 0) firstReload = memory();
          }
        }
      } catch (const std::exception& e) {
        std::printf("monkey: stopped by an exception in %s: %s\n", scene.c_str(), e.what());
        status = 1;
      }
      beforeHash = memory();  // the hash's dump lays out every label, which opens their fonts
      std::string seen;
      for (const auto& s : visited) seen += (seen.empty() ? "" : ", ") + s;
      std::printf("monkey: %s: %ld loads, %ld restarts after a quit; scenes seen: %s; state hash %s\n", scene.c_str(),
                  loads, restarts, seen.c_str(), runtime->dump()["hash"].get<std::string>().c_str());
    }
    last = memory();
    engine::LogCapture endLog;
    runtime->shutdown();
    runtime.reset();
    tally.take(endLog);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  tally.print();
  std::printf(
      "monkey: RSS %.1f MiB after the first frame, %.1f MiB after the first reload, %.1f MiB after the last frame, "
      "%.1f MiB at the end, peak %.1f MiB\n",
      mib(first.rss), mib(firstReload.rss), mib(beforeHash.rss), mib(last.rss), mib(last.peak));
  std::printf(
      "monkey: heap in use %.1f MiB after the first frame, %.1f MiB after the first reload, %.1f MiB after the "
      "last frame, %.1f MiB at the end\n",
      mib(first.heap), mib(firstReload.heap), mib(beforeHash.heap), mib(last.heap));
  std::string series;
  for (const auto& [frame, m] : samples) series += fmt::format(" {}:{:.1f}/{:.1f}", frame, mib(m.rss), mib(m.heap));
  std::printf("monkey: RSS/heap in use in MiB by frame:%s\n", series.c_str());
  std::printf("monkey: %ld frames in %.1f s (%.0f frames a second)%s\n", framesRun, seconds,
              seconds > 0 ? static_cast<double>(framesRun) / seconds : 0.0, status ? "; FAILED" : "");
  std::error_code ec;
  fs::remove_all(dataDir, ec);
  return status;
}
