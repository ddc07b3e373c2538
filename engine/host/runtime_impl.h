#pragma once
// The runtime's bookkeeping: components in creation order, delayed calls, routines and the
// destruction queue. Private to engine/host.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/host/runtime.h"

namespace tarvok {

struct RoutineHandle::State {
  Component* owner = nullptr;
  std::weak_ptr<const void> ownerLife;
  RoutineStep step;
  bool stopped = false;
};

namespace engine {

struct DelayedCall {
  Component* owner = nullptr;
  std::weak_ptr<const void> ownerLife;
  const MethodInfo* method = nullptr;  // found once, when the call was made
  double due = 0;                      // scaled time
  float period = -1;                   // < 0: once
  bool cancelled = false;
};

struct PendingDestroy {
  Ref<SceneObject> object;
  Ref<Component> component;
  double due = 0;  // scaled time; 0 = this frame's end
};

struct Runtime::Impl {
  // Every attached component in creation order; null where one was destroyed (compacted at the
  // end of the frame). The ticking flag (live and started) sits beside the pointer so that the
  // tick loops read one contiguous array and touch only the components they call.
  struct Entry {
    Component* component;
    bool ticking;
  };
  std::vector<Entry> components;
  bool componentsHaveHoles = false;
  std::vector<Ref<Component>> pendingStart;
  std::vector<DelayedCall> delayedCalls;
  std::vector<std::shared_ptr<RoutineHandle::State>> routines;
  std::vector<PendingDestroy> pendingDestroy;
  int buildDepth = 0;
  // Unknown method names already logged, so each is said once.
  std::set<std::string> reportedMethods;

  void addComponent(Component& c, std::size_t& slot) {
    slot = components.size();
    components.push_back({&c, false});
  }
  void removeComponent(std::size_t slot) {
    if (slot < components.size()) {
      components[slot] = {nullptr, false};
      componentsHaveHoles = true;
    }
  }
  void compact();
  void setTicking(std::size_t slot, bool ticking) {
    if (slot < components.size()) components[slot].ticking = ticking;
  }
};

}  // namespace engine
}  // namespace tarvok
