/*
 * Owns the scenes and systems and drives them frame by frame. Each frame advances the clock, reads
 * input, runs physics steps, starts, ticks, delayed calls and routines, lets systems animate and
 * build the UI, then carries out queued destruction and any scene change before drawing.
 * Components, ticks and calls are kept in lists that may change while they are walked, so removals
 * mostly leave a hole or a flag that is swept later. One runtime exists at a time, and the
 * Application functions at the end reach its state.
 */
#include "engine/host/runtime.h"

#include <algorithm>
#include <limits>

#include "engine/content/content_loader.h"
#include "engine/content/scene_builder.h"
#include "engine/host/host_access.h"
#include "engine/host/log_sink.h"
#include "engine/host/runtime_impl.h"
#include "platform/log.h"

namespace tarvok::engine {

namespace {
Runtime* gCurrent = nullptr;
}

// Closes the holes once they make up a quarter of the list, keeping the order: of 100 slots, 24
// holes are left alone (96 < 100) and 25 are swept. Components move, so it must not run while the
// list is being walked by index.
void Runtime::Impl::compact() {
  if (componentHoles == 0 || componentHoles * 4 < components.size()) return;
  std::size_t out = 0;
  for (Component* c : components) {
    if (!c) continue;
    components[out] = c;
    // The slot has to match the component's new index.
    HostAccess::setSlot(*c, out);
    ++out;
  }
  components.resize(out);
  componentHoles = 0;
}

// Entries stay sorted by serial, and holes keep theirs, which is what makes the binary searches
// valid. A new highest serial is simply appended; a lower one goes into its ordered place.
void TickList::insert(Component& c, std::uint64_t serial) {
  if (entries_.empty() || entries_.back().serial < serial) {
    entries_.push_back({&c, serial});
    return;
  }
  auto it = std::lower_bound(entries_.begin(), entries_.end(), serial,
                             [](const Entry& e, std::uint64_t s) { return e.serial < s; });
  if (it != entries_.end() && it->serial == serial) {
    if (!it->component) --holes_;  // back into its own place
    it->component = &c;
    return;
  }
  // The index is taken before the insertion invalidates the iterator. With serials 3, 7, 9 and the
  // cursor at 2, inserting 5 lands at 1 and the cursor moves to 3, still on 9.
  const auto at = static_cast<std::size_t>(it - entries_.begin());
  entries_.insert(it, {&c, serial});
  // A walk past this place has already called what is now one further on.
  if (walking_ && at <= cursor_) ++cursor_;
}

// Leaves a hole instead of erasing, so the indices of a walk in progress stay true. Removing a
// serial that is absent or already a hole does nothing, which keeps holes_ exact.
void TickList::remove(std::uint64_t serial) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), serial,
                             [](const Entry& e, std::uint64_t s) { return e.serial < s; });
  if (it == entries_.end() || it->serial != serial || !it->component) return;
  it->component = nullptr;
  ++holes_;
  compactIfSparse();
}

void TickList::compactIfSparse() {
  // Each compaction follows at least a quarter as many removals as it walks entries.
  if (walking_ || holes_ == 0 || holes_ * 4 < entries_.size()) return;
  std::erase_if(entries_, [](const Entry& e) { return e.component == nullptr; });
  holes_ = 0;
}

Runtime::Runtime(RuntimeConfig config) : config_(std::move(config)), impl_(std::make_unique<Impl>()) {
  // Tested before gCurrent is touched, so a refused second runtime leaves the first one in place.
  if (gCurrent) throw std::logic_error("only one runtime may exist at a time");
  gCurrent = this;
  app_.runtime_ = this;
  app_.random_.reseed(config_.seed);
  content_ = std::make_unique<ContentLoader>(config_.contentRoot);
  for (const auto& f : config_.extraContentFolders) content_->addSearchFolder(f);
  active_ = std::make_unique<Scene>();
  persistent_ = std::make_unique<Scene>();
  HostAccess::setRuntime(*active_, *this);
  HostAccess::setRuntime(*persistent_, *this);
  HostAccess::setSceneIdentity(*persistent_, "persistent", -1);
  layers_ = {"Default"};
  const auto layerFile = config_.contentRoot / "layers.json";
  std::error_code ec;
  // With the error code form a failed lookup counts as no file and does not throw; "Default" then
  // stays the only layer.
  if (std::filesystem::exists(layerFile, ec)) {
    const Json doc = ContentLoader::readJson(layerFile);
    // contains comes first because reading a missing key from a const object is undefined.
    const Json* names = doc.is_object() && doc.contains("layers") ? &doc["layers"] : nullptr;
    if (!names || !names->is_array()) {
      // The destructor does not run for a constructor that throws, so the pointer is cleared here;
      // otherwise a later runtime would be refused.
      gCurrent = nullptr;
      throw FileError(layerFile, ContentError("an object with a \"layers\" array of names", ""));
    }
    std::vector<std::string> list;
    for (std::size_t i = 0; i < names->size(); ++i) {
      if (!(*names)[i].is_string()) {
        gCurrent = nullptr;
        throw FileError(layerFile, ContentError("a layer name", "/layers/" + std::to_string(i)));
      }
      list.push_back((*names)[i].get<std::string>());
    }
    setLayers(std::move(list));
  }
  try {
    content_->buildList();  // a broken build list is a start-up error, not a mid-game surprise
  } catch (...) {
    gCurrent = nullptr;
    throw;
  }
}

// Scene objects go first, in shutdown, while the systems still exist. gCurrent is cleared after
// the systems, so their destructors can still call current().
Runtime::~Runtime() {
  if (!shutDown_) shutdown();
  systems_.clear();
  gCurrent = nullptr;
}

Runtime& Runtime::current() {
  if (!gCurrent) throw std::logic_error("no runtime exists");
  return *gCurrent;
}

bool Runtime::exists() { return gCurrent != nullptr; }

namespace {
unsigned gLayerTableVersion = 1;
}

unsigned layerTableVersion() { return gLayerTableVersion; }

// The list is never left empty, so layer 0 has an entry.
void Runtime::setLayers(std::vector<std::string> names) {
  layers_ = std::move(names);
  if (layers_.empty()) layers_.push_back("Default");
  ++gLayerTableVersion;  // names resolved in code look again
}

// Returns -1 for an unknown name; where a name occurs twice, the lower index wins.
int Runtime::layerNamed(std::string_view name) const {
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    if (layers_[i] == name) return static_cast<int>(i);
  }
  return -1;
}

// The view points into layers_, so it must not be kept across setLayers. A layer out of range
// gives an empty view.
std::string_view Runtime::layerName(int layer) const {
  if (layer < 0 || static_cast<std::size_t>(layer) >= layers_.size()) return {};
  return layers_[static_cast<std::size_t>(layer)];
}

// --- Scene loading ------------------------------------------------------------------------------

std::optional<std::string> Runtime::loadSceneNow(const std::string& name) {
  std::string error;
  // The switch happens inside this call, unlike requestSceneLoad, which leaves it to endOfFrame.
  if (!switchScene(name, nullptr, error)) return error;
  return std::nullopt;
}

std::optional<std::string> Runtime::loadSceneFileNow(const std::filesystem::path& file) {
  std::string error;
  if (!switchScene("", &file, error)) return error;
  return std::nullopt;
}

// Only the latest request is kept; a second one in the same frame replaces the first.
void Runtime::requestSceneLoad(std::string name) { pendingScene_ = std::move(name); }

// Loads by name from the build list, or from file when it is given, in which case name is not
// used. It returns false with error set if building or checking fails; nothing of the old scene is
// touched until both have succeeded.
bool Runtime::switchScene(const std::string& name, const std::filesystem::path* file, std::string& error) {
  // Build the new scene completely before the old one goes, so that a broken file leaves the
  // running scene as it was.
  auto next = std::make_unique<Scene>();
  HostAccess::setRuntime(*next, *this);
  Json settings;
  try {
    std::filesystem::path path;
    int buildIndex = -1;
    if (file) {
      path = *file;
    } else {
      buildIndex = content_->buildIndexOf(name);
      if (buildIndex < 0) {
        error = "no scene named \"" + name + "\" in " + (config_.contentRoot / "build.json").string();
        return false;
      }
      path = content_->sceneFile(name);
    }
    HostAccess::BuildScope scope;
    const SceneDescription desc = buildScene(path, *next, *content_);
    for (const auto& s : systems_) {
      try {
        // Systems judge the settings while the old scene is still whole, so settings they refuse
        // stop the load like any other error in the file.
        s->checkSceneSettings(desc.settings);
      } catch (const ContentError& e) {
        throw FileError(path, e.within("settings"));
      }
    }
    // A scene loaded from a path still gets a build index if its own name is in the build list.
    HostAccess::setSceneIdentity(*next, desc.name, buildIndex >= 0 ? buildIndex : content_->buildIndexOf(desc.name));
    settings = desc.settings;
  } catch (const std::exception& e) {
    error = e.what();
    // Objects already built for the failed scene are torn down here, and the running scene stays
    // active.
    for (SceneObject* root : next->rootObjects()) HostAccess::destroyNow(*root, false);
    return false;
  }

  // Tear down the old scene (not the persistent objects). Systems hear of it first, as runtime.h
  // promises, so that physics drops its world without reporting contacts of a dying scene.
  for (auto& s : systems_) s->sceneUnloading();
  HostAccess::destroyAll(*active_);
  active_ = std::move(next);
  // Settings and load time are in place before sceneLoaded, and systems hear of the new scene
  // before its objects are activated.
  sceneSettings_ = std::move(settings);
  app_.sceneLoadTime_ = app_.time_;
  for (auto& s : systems_) s->sceneLoaded();
  HostAccess::activate(active_->rootObjects());
  logInfo("host", "scene \"{}\" loaded", active_->name());
  return true;
}

// --- The frame ----------------------------------------------------------------------------------

void Runtime::frame(float unscaledDeltaTime, bool draw) {
  // Unscaled time counts the raw delta, while time_ advances by the clock's deltaTime. The
  // accumulator carries the time not yet stepped into the next frame.
  const FrameClockResult clock = advanceFrameClock(physicsAccumulator_, unscaledDeltaTime, app_.timeScale_,
                                                   Application::kFixedStep, Application::kMaxFrameTime);
  physicsAccumulator_ = clock.accumulator;
  app_.unscaledDeltaTime_ = unscaledDeltaTime;
  app_.deltaTime_ = clock.deltaTime;
  app_.time_ += clock.deltaTime;
  app_.unscaledTime_ += unscaledDeltaTime;
  ++app_.frameCount_;
  // Set before anything else runs, so that messages from this frame carry its number.
  setLogFrame(app_.frameCount_);

  for (auto& s : systems_) s->readInput(input_, unscaledDeltaTime);
  runPhysics(clock.physicsSteps);
  runStarts();
  runFrameTicks();
  runDelayedCalls(clock.deltaTime);
  runRoutines();
  for (auto& s : systems_) s->animate(clock.deltaTime, unscaledDeltaTime);
  for (auto& s : systems_) s->ui();
  endOfFrame();
  // Without drawing, the frame has still done all its simulation, destruction and scene changes.
  if (!draw) return;
  // Drawn between the last two steps by the share of a step the clock carries over; the stepped
  // placements are back before anything else reads them.
  impl_->motion.placeForDrawing(physicsAccumulator_ / Application::kFixedStep);
  for (auto& s : systems_) s->draw();
  impl_->motion.restoreStepped();
}

// Runs zero or more fixed steps. In each one the components' physics ticks come before the
// systems' physicsStep, so what a tick changes is there for the same step, and beginStep and
// endStep enclose both.
void Runtime::runPhysics(int steps) {
  const float frameDelta = app_.deltaTime_;
  app_.deltaTime_ = Application::kFixedStep;  // what physics ticks read as their frame time
  for (int step = 0; step < steps; ++step) {
    impl_->motion.beginStep();
    impl_->physicsTicks.walk([](Component& c) { HostAccess::callPhysicsTick(c); });
    for (auto& s : systems_) s->physicsStep(Application::kFixedStep);
    impl_->motion.endStep();
    ++physicsSteps_;
  }
  app_.deltaTime_ = frameDelta;
}

void Runtime::runStarts() {
  auto& pending = impl_->pendingStart;
  // onStart may create more components; they start in this same pass.
  for (std::size_t i = 0; i < pending.size(); ++i) {
    Component* c = pending[i].get();
    // A handle may have gone null, or the component may have started or begun to be destroyed
    // since it was queued.
    if (c && HostAccess::live(*c) && !HostAccess::started(*c) && !HostAccess::destroying(*c))
      HostAccess::callOnStart(*c);
  }
  pending.clear();
}

void Runtime::reportUnknownMethod(std::string_view type, std::string_view method) {
  const std::string message = fmt::format("\"{}\" has no method \"{}\" to call later", type, method);
  // Logged once per type and method, so a repeated call does not flood the log; the callback runs
  // every time.
  if (impl_->reportedMethods.insert(message).second) logError("host", "{}", message);
  if (onUnknownMethod) onUnknownMethod(message);
}

void Runtime::runFrameTicks() {
  // Components attached during a tick start next frame: only started components are listed.
  impl_->frameTicks.walk([](Component& c) { HostAccess::callFrameTick(c); });
}

void Runtime::runDelayedCalls(float) {
  auto& calls = impl_->delayedCalls;
  const double now = app_.time_;
  const std::size_t n = calls.size();  // calls added by these calls wait for the next frame
  for (std::size_t i = 0; i < n; ++i) {
    DelayedCall& call = calls[i];
    if (call.cancelled) continue;
    if (call.ownerLife.expired()) {
      call.cancelled = true;
      continue;
    }
    if (call.due > now) continue;
    // Owner and method are copied out, and the entry's due time or flag is settled first, because
    // the called method may add delayed calls and invalidate the reference.
    Component* owner = call.owner;
    const MethodInfo* method = call.method;
    if (call.period >= 0) {
      // At most one call a frame: a period shorter than the frame does not pile up calls.
      call.due += call.period;
      // With period 0.1, due 1.0 and now 1.35, the next due time 1.1 has already passed and
      // becomes 1.45. The tiny minimum pushes a period of zero past now, into a later frame.
      if (call.due <= now) call.due = now + std::max(call.period, 1e-6f);
    } else {
      // A negative period marks a single call; it is only flagged here and erased after the loop,
      // so the indices hold.
      call.cancelled = true;
    }
    method->call(owner);
  }
  std::erase_if(calls, [](const DelayedCall& c) { return c.cancelled; });
}

void Runtime::runRoutines() {
  auto& routines = impl_->routines;
  // Routines added during this pass wait for the next frame.
  const std::size_t n = routines.size();
  for (std::size_t i = 0; i < n; ++i) {
    auto state = routines[i];  // keep it alive through its own step
    if (state->stopped || state->ownerLife.expired()) {
      state->stopped = true;
      continue;
    }
    if (!state->step()) state->stopped = true;
  }
  // Owners may have died after their routine's turn, so expiry is tested again here.
  std::erase_if(routines, [](const auto& r) { return r->stopped || r->ownerLife.expired(); });
}

void Runtime::endOfFrame() {
  auto& pending = impl_->pendingDestroy;
  const double now = app_.time_;
  // Destruction may queue more (an onDestroy destroying another object): loop until settled.
  std::vector<PendingDestroy>& due = impl_->dueDestroy;
  for (bool again = true; again;) {
    again = false;
    due.clear();
    for (auto& d : pending) {
      // Due entries are moved out before anything is destroyed, because destruction can add to
      // pending. The erase that follows still reads due from the moved entries, so it must survive
      // a move.
      if (d.due <= now) due.push_back(std::move(d));
    }
    std::erase_if(pending, [&](const PendingDestroy& d) { return d.due <= now; });
    for (auto& d : due) {
      // A handle is null when its target is already gone, for instance after being queued twice.
      // Such entries do not ask for another round, so the loop ends once nothing more is
      // destroyed.
      if (SceneObject* o = d.object.get()) {
        HostAccess::destroyNow(*o);
        again = true;
      } else if (Component* c = d.component.get()) {
        HostAccess::destroyNow(*c);
        again = true;
      }
    }
  }
  due.clear();
  // Also drops entries not yet due whose target was destroyed some other way.
  std::erase_if(pending, [](const PendingDestroy& d) { return !d.object && !d.component; });
  impl_->compact();

  if (pendingScene_) {
    // The request is taken and cleared before the switch, so a scene asked for while this one
    // loads is kept for the next frame.
    const std::string name = std::move(*pendingScene_);
    pendingScene_.reset();
    std::string error;
    // After a failed load the running scene goes on.
    if (!switchScene(name, nullptr, error)) logError("host", "scene \"{}\" not loaded: {}", name, error);
    impl_->compact();
  }
  for (auto& s : systems_) s->endOfFrame();
}

void Runtime::closeFiles() {
  for (auto& s : systems_) s->closeFiles();
}

void Runtime::shutdown() {
  if (shutDown_) return;
  // Set before anything is called, so a shutdown call from a quit handler returns at once.
  shutDown_ = true;
  // Components created by quit handlers lie past n and are not called. The list is compacted only
  // after the walk, which keeps the indices steady.
  const std::size_t n = impl_->components.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = impl_->components[i];
    if (c && HostAccess::live(*c)) HostAccess::callApplicationQuit(*c);
  }
  // As in a scene switch, systems are told before the objects go; the persistent scene goes last.
  for (auto& s : systems_) s->sceneUnloading();
  HostAccess::destroyAll(*active_);
  HostAccess::destroyAll(*persistent_);
  impl_->compact();
}

}  // namespace tarvok::engine

namespace tarvok {

using engine::Runtime;

Application& app() { return Runtime::current().app(); }

void Application::loadScene(std::string_view name) {
  const std::string n(name);
  // An unknown name is reported at the call, where the mistake is; a known one is loaded at the
  // end of the frame.
  if (runtime_->content().buildIndexOf(n) < 0) {
    logError("host", "no scene named \"{}\" to load", n);
    return;
  }
  runtime_->requestSceneLoad(n);
}

void Application::loadScene(int buildIndex) {
  const auto& list = runtime_->content().buildList();
  // The negative test comes first, because the cast would turn -1 into a huge index.
  if (buildIndex < 0 || static_cast<std::size_t>(buildIndex) >= list.size()) {
    logError("host", "no scene with build index {} to load", buildIndex);
    return;
  }
  runtime_->requestSceneLoad(list[static_cast<std::size_t>(buildIndex)]);
}

const std::string& Application::sceneName() const { return runtime_->activeScene().name(); }
int Application::sceneBuildIndex() const { return runtime_->activeScene().buildIndex(); }
int Application::sceneCount() const { return static_cast<int>(runtime_->content().buildList().size()); }

void Application::openUrl(std::string_view url) {
  engine::OutsideRequests& outside = runtime_->outside();
  // The address is recorded whether or not an opener is set; without one, nothing is opened and no
  // warning follows.
  outside.openedUrls.emplace_back(url);
  logInfo("host", "open address {}", url);
  if (outside.urlOpener && !outside.urlOpener(std::string(url))) logWarning("host", "the system did not open {}", url);
}

// Only raises a flag; the current frame runs on to its end.
void Application::quit() { quitRequested_ = true; }

}  // namespace tarvok
