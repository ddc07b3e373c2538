#pragma once
// The city levels as the autopilot plays them, for the level benchmarks: the bot's inputs are
// recorded once per run of a benchmark by the game itself (`tarvok --headless --autopilot
// --record`, found beside the benchmark's folder) and replayed frame by frame into a runtime of
// the benchmark's own, headless or in a window.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/game_types.h"
#include "enemies/enemy1_controller.h"
#include "engine/backend/backend.h"
#include "engine/host/log_sink.h"
#include "engine/host/runtime.h"
#include "engine/setup.h"
#include "platform/host.h"
#include "platform/registry.h"

namespace tarvok::bench {

namespace fs = std::filesystem;

constexpr float kFrame = 1.0f / 60.0f;
constexpr long kBusyWindow = 120;  // the busiest two seconds

struct RecordedInput {
  enum Kind { Axis, Button, TouchButton } kind;
  std::string name;
  float value = 0;
  bool down = false;
};
using Record = std::map<long, std::vector<RecordedInput>>;

inline fs::path scratch(const std::string& what) {
  return fs::temp_directory_path() / ("tarvok-bench-levels-" + std::to_string(::getpid()) + "-" + what);
}

// The bot's inputs for one level, and the last frame of its run.
inline const Record& record(int level, long& lastFrame) {
  static std::map<int, std::pair<Record, long>> records;
  auto it = records.find(level);
  if (it == records.end()) {
    const fs::path exe = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tarvok";
    const fs::path file = scratch("record-" + std::to_string(level) + ".txt");
    const std::string cmd = "'" + exe.string() + "' --headless --autopilot --scene Level" + std::to_string(level) +
                            " --frames 20000 --record '" + file.string() + "' --data-dir '" +
                            scratch("data-record").string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "cannot record Level%d with %s\n", level, exe.c_str());
      std::exit(1);
    }
    Record r;
    long last = 0;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream words(line);
      long frame = 0;
      std::string kind;
      words >> frame >> kind;
      last = std::max(last, frame);
      if (kind == "quit") continue;
      std::string name, rest;
      words >> std::ws;
      if (words.peek() == '"') {
        words.get();
        std::getline(words, name, '"');
      } else {
        words >> name;
      }
      words >> rest;
      RecordedInput i{kind == "axis"     ? RecordedInput::Axis
                      : kind == "button" ? RecordedInput::Button
                                         : RecordedInput::TouchButton,
                      name};
      if (i.kind == RecordedInput::Axis)
        i.value = std::stof(rest);
      else
        i.down = rest == "down";
      r[frame].push_back(i);
    }
    fs::remove(file);
    fs::remove_all(scratch("data-record"));
    it = records.emplace(level, std::make_pair(std::move(r), last)).first;
  }
  lastFrame = it->second.second;
  return it->second.first;
}

// One city level in a runtime of its own. With a window backend, `attach` runs before the scene
// loads (as the game does) and each step polls the window and shows the picture.
struct Level {
  std::unique_ptr<engine::Runtime> runtime;
  engine::Backend* window = nullptr;
  const Record* inputs = nullptr;
  long frame = 0, last = 0;
  double frameUs = 0, presentUs = 0;

  explicit Level(int level, engine::Backend* windowBackend = nullptr,
                 void (*beforeAttach)(engine::Runtime&) = nullptr) {
    window = windowBackend;
    engine::setStderrLogLevel(LogLevel::Error);
    inputs = &record(level, last);
    registerGameTypes(types());
    engine::RuntimeConfig config;
    config.contentRoot = TARVOK_BENCH_CONTENT;
    config.extraContentFolders.push_back(TARVOK_BENCH_GENERATED);
    config.dataDir = scratch("data");
    runtime = std::make_unique<engine::Runtime>(config);
    engine::installEngine(*runtime);
    if (beforeAttach) beforeAttach(*runtime);
    if (window) window->attach(*runtime);
    if (auto error = runtime->loadSceneNow("Level" + std::to_string(level))) {
      std::fprintf(stderr, "%s\n", error->c_str());
      std::exit(1);
    }
  }
  ~Level() {
    if (window) runtime->shutdown();
    runtime.reset();
    std::error_code ec;
    fs::remove_all(scratch("data"), ec);
  }
  // One frame of the run; false when the window was closed.
  bool step() {
    engine::InputState& in = runtime->input();
    in.beginFrame();
    if (window && !window->poll(in)) return false;
    ++frame;
    if (auto it = inputs->find(frame); it != inputs->end()) {
      for (const RecordedInput& i : it->second) {
        if (i.kind == RecordedInput::Axis) in.actionAxes[i.name] = i.value;
        if (i.kind == RecordedInput::Button) engine::InputState::press(in.actionButtons[i.name], i.down);
        if (i.kind == RecordedInput::TouchButton) engine::InputState::press(in.touchButtons[i.name], i.down);
      }
    }
    if (!window) {
      runtime->frame(kFrame);
      return true;
    }
    // In a window: the frame on the main thread and the showing of it, timed apart.
    const auto t0 = std::chrono::steady_clock::now();
    runtime->frame(kFrame);
    const auto t1 = std::chrono::steady_clock::now();
    window->present();
    const auto t2 = std::chrono::steady_clock::now();
    frameUs += std::chrono::duration<double, std::micro>(t1 - t0).count();
    presentUs += std::chrono::duration<double, std::micro>(t2 - t1).count();
    return true;
  }
  // Living enemies within 8 units of the hero.
  int busy() const {
    SceneObject* hero = findWithTag("Player");
    if (!hero) return 0;
    int n = 0;
    for (Enemy1Controller* e : findAllComponents<Enemy1Controller>())
      if (!e->die && std::fabs(e->transform().position().x - hero->transform().position().x) < 8) ++n;
    return n;
  }
};

// The first frame of the busiest two seconds of a level's run (the most living enemies near the
// hero, summed over the window's frames), found once by playing the run headless.
inline long busiestStart(int level) {
  static std::map<int, long> starts;
  if (auto it = starts.find(level); it != starts.end()) return it->second;
  Level l(level);
  std::vector<int> busy;
  while (l.frame < l.last) {
    l.step();
    busy.push_back(l.busy());
  }
  long best = 0, sum = 0, bestSum = -1;
  for (std::size_t i = 0; i < busy.size(); ++i) {
    sum += busy[i];
    if (i >= static_cast<std::size_t>(kBusyWindow)) sum -= busy[i - kBusyWindow];
    if (sum > bestSum) bestSum = sum, best = static_cast<long>(i) - kBusyWindow + 2;
  }
  return starts[level] = std::max(1L, best);
}

}  // namespace tarvok::bench
