#pragma once
// Time, the global time scale, random numbers, scene loading, opening a web address and quitting.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/math.h"

namespace tarvok {

namespace engine {
class HostAccess;
class Runtime;
}  // namespace engine

// One shared generator. Integer ranges exclude their upper bound, float ranges include both.
class Random {
 public:
  explicit Random(std::uint64_t seed = 1) { reseed(seed); }
  void reseed(std::uint64_t seed);
  std::uint32_t nextU32();
  // [minInclusive, maxExclusive); returns min when the range is empty.
  int range(int minInclusive, int maxExclusive);
  // [min, max], both ends reachable.
  float range(float min, float max);
  // [0, 1], both ends reachable.
  float value();
  // A point inside the unit circle.
  Vec2 insideUnitCircle();
  // The generator's whole state: two runs that agree on these draw the same numbers from here on.
  std::uint64_t state() const { return state_; }
  std::uint64_t stream() const { return inc_; }

 private:
  std::uint64_t state_ = 0;
  std::uint64_t inc_ = 0;
};

class Application {
 public:
  static constexpr float kFixedStep = 0.02f;
  static constexpr float kMaxFrameTime = 0.1f;

  // The last frame's duration times the time scale (clamped to kMaxFrameTime before scaling).
  float deltaTime() const { return deltaTime_; }
  float unscaledDeltaTime() const { return unscaledDeltaTime_; }
  // During physics ticks deltaTime() is the fixed step, as the callbacks expect.
  float fixedDeltaTime() const { return kFixedStep; }
  // Scaled seconds since start-up, unscaled seconds since start-up.
  double time() const { return time_; }
  double unscaledTime() const { return unscaledTime_; }
  // Seconds of wall-clock time since start-up (the headless backend counts its fixed frames).
  double realTime() const { return unscaledTime_; }
  // Scaled seconds since the current scene was loaded.
  float timeSinceSceneLoad() const { return static_cast<float>(time_ - sceneLoadTime_); }
  std::int64_t frameCount() const { return frameCount_; }

  float timeScale() const { return timeScale_; }
  void setTimeScale(float scale) { timeScale_ = scale < 0 ? 0 : scale; }

  Random& random() { return random_; }
  const Random& random() const { return random_; }

  // Scene loading happens at the end of the frame. Unknown names are logged and ignored.
  void loadScene(std::string_view name);
  void loadScene(int buildIndex);
  const std::string& sceneName() const;
  int sceneBuildIndex() const;
  int sceneCount() const;

  void openUrl(std::string_view url);
  void quit();
  bool quitting() const { return quitRequested_; }

 private:
  friend class engine::HostAccess;
  friend class engine::Runtime;
  engine::Runtime* runtime_ = nullptr;
  float deltaTime_ = 0;
  float unscaledDeltaTime_ = 0;
  double time_ = 0;
  double unscaledTime_ = 0;
  double sceneLoadTime_ = 0;
  std::int64_t frameCount_ = 0;
  float timeScale_ = 1;
  bool quitRequested_ = false;
  Random random_;
};

// The running application. Valid while an engine runtime exists.
Application& app();

}  // namespace tarvok
