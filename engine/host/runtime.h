#pragma once
// The runtime: owns the scenes, runs the frame in the documented order and lets the engine's
// systems (physics, tweens, drawing, UI, audio, input) plug into the stages of a frame.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/host/frame_clock.h"
#include "engine/input/input_state.h"
#include "platform/application.h"
#include "platform/host.h"
#include "platform/registry.h"

namespace tarvok::engine {

class ContentLoader;
class Runtime;

// A part of the engine that takes part in the frame. Every hook is optional.
class System {
 public:
  virtual ~System() = default;
  // Frame step 1, after the backend (or the input script) has filled the input state: input
  // players and the touch registry take the frame's input here.
  virtual void readInput(const InputState& /*input*/, float /*unscaledDeltaTime*/) {}
  // Frame step 2, once per fixed step: after the components' physicsTick. Physics steps its world
  // and dispatches the contacts of that step here.
  virtual void physicsStep(float /*step*/) {}
  // Frame step 6: tweens, animators, typewriters. Scaled and unscaled frame time.
  virtual void animate(float /*deltaTime*/, float /*unscaledDeltaTime*/) {}
  // Frame step 7: the UI event system.
  virtual void ui() {}
  // Frame step 8, after queued destruction: visibility changes and the like.
  virtual void endOfFrame() {}
  // Frame step 9.
  virtual void draw() {}
  // Around scene loads: before the old scene's objects go, after the new one's are created.
  virtual void sceneUnloading() {}
  virtual void sceneLoaded() {}
  // Writes and closes the files the system keeps open (databases), leaving its values in memory:
  // for a host that ends the process at once afterwards (Runtime::closeFiles).
  virtual void closeFiles() {}
  // Checks the "settings" of a scene file before the scene replaces the running one; throws
  // ContentError (with the JSON pointer inside the settings) to refuse the file.
  virtual void checkSceneSettings(const Json& /*settings*/) const {}
  // Extra state for --dump, under "systems"/<name>. Null for nothing.
  virtual const char* dumpName() const { return nullptr; }
  virtual Json dump() const { return nullptr; }
};

struct RuntimeConfig {
  std::filesystem::path contentRoot = "content";
  std::vector<std::filesystem::path> extraContentFolders;  // generated art and sound
  std::filesystem::path dataDir;                           // the settings store lives here
  std::string scoresService;                               // the score service's address; empty: none
  std::uint64_t seed = 1;
};

// A record of what the game asked of the outside world (the headless backend only records).
struct OutsideRequests {
  std::vector<std::string> openedUrls;
  // Hands an address to the system's browser (the window backend sets it; headless runs only
  // record). Returns false when the system refused it.
  std::function<bool(const std::string& url)> urlOpener;
};

// Changes whenever a runtime sets its layer table (LayerName looks its id up again then).
unsigned layerTableVersion();

class Runtime {
 public:
  explicit Runtime(RuntimeConfig config);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The live runtime of this process (exactly one at a time).
  static Runtime& current();
  static bool exists();

  Application& app() { return app_; }
  ContentLoader& content() { return *content_; }
  InputState& input() { return input_; }
  OutsideRequests& outside() { return outside_; }
  const RuntimeConfig& config() const { return config_; }

  // Systems, in the order they were added; each stage calls them in that order.
  template <class T>
  T& addSystem(std::unique_ptr<T> system) {
    T& ref = *system;
    systemsByType_[typeid(T)] = system.get();
    systems_.push_back(std::move(system));
    return ref;
  }
  template <class T>
  T* system() const {
    auto it = systemsByType_.find(typeid(T));
    return it == systemsByType_.end() ? nullptr : static_cast<T*>(it->second);
  }

  // Loads a scene now (start-up, tests). On failure the running scene is kept and the error
  // is returned as one line.
  std::optional<std::string> loadSceneNow(const std::string& name);
  std::optional<std::string> loadSceneFileNow(const std::filesystem::path& file);
  // Requests a load at the end of the frame.
  void requestSceneLoad(std::string name);

  // One frame: physics, start, frame ticks, delayed calls, routines, animation, UI, end of frame,
  // drawing (skipped with `draw` false: nothing the game sees depends on it). The caller has polled
  // input (frame step 1) before.
  void frame(float unscaledDeltaTime, bool draw = true);
  // Quit callbacks on every live component, then the whole world is torn down.
  void shutdown();
  // Every system closes the files it keeps open (the settings, the leaderboards): after it a host
  // may end the process without taking the runtime apart.
  void closeFiles();

  Scene& activeScene() { return *active_; }
  // The "settings" object of the loaded scene file (gravity and the like); null when absent.
  const Json& sceneSettings() const { return sceneSettings_; }
  Scene& persistentScene() { return *persistent_; }
  std::int64_t physicsStepsTaken() const { return physicsSteps_; }

  // The collision layer table.
  void setLayers(std::vector<std::string> names);
  int layerNamed(std::string_view name) const;
  std::string_view layerName(int layer) const;
  const std::vector<std::string>& layers() const { return layers_; }

  // The state of the running world as JSON (the --dump format). Given path prefixes, only the
  // objects whose path begins with one of them, and no state hash (it needs the whole state).
  Json dump(const std::vector<std::string>& objectPathPrefixes = {}) const;

  // A delayed call named a method its component's type did not register: logged once per type
  // and name, and passed to the handler (tests turn it into a failure).
  void reportUnknownMethod(std::string_view type, std::string_view method);
  std::function<void(const std::string& message)> onUnknownMethod;

  // Internal bookkeeping, used by the host objects.
  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  RuntimeConfig config_;
  Application app_;
  InputState input_;
  OutsideRequests outside_;
  std::unique_ptr<ContentLoader> content_;
  std::vector<std::unique_ptr<System>> systems_;
  std::unordered_map<std::type_index, System*> systemsByType_;
  std::unique_ptr<Scene> active_;
  std::unique_ptr<Scene> persistent_;
  std::vector<std::string> layers_;
  std::unique_ptr<Impl> impl_;
  std::int64_t physicsSteps_ = 0;
  float physicsAccumulator_ = 0;
  std::optional<std::string> pendingScene_;
  Json sceneSettings_;
  bool shutDown_ = false;

  friend class HostAccess;
  void runPhysics(int steps);
  void runStarts();
  void runFrameTicks();
  void runDelayedCalls(float dt);
  void runRoutines();
  void endOfFrame();
  bool switchScene(const std::string& name, const std::filesystem::path* file, std::string& error);
};

}  // namespace tarvok::engine
